return {name = "p a/init"}

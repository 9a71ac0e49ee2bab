return {name = "m"}

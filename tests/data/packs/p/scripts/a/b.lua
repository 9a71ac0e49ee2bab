return {name = "p a/b", args = {...}}

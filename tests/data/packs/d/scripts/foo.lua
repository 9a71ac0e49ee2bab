return "d foo"

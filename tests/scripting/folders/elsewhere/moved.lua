return "elsewhere"

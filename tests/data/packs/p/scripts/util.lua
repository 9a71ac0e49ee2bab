return "p util"

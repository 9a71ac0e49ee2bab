return "d util"

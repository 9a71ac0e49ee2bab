return "program util"

-- The call of the Nimb power tool.
return require("standin").module("tools.power", {"enableULP"})

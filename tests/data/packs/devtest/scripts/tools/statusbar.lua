-- The call of the Tarn continuous-operation status item.
return require("standin").module("tools.statusbar", {"resetContinuous"})

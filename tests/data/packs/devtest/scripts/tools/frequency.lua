-- The calls of the frequency adjustment tool.
return require("standin").module("tools.frequency", {"addSteerPP15", "setSteerPP15", "latch", "enableAnalogTuning"})

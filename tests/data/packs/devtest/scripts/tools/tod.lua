-- The time-of-day calls of the Tarn tools and of the time-of-day tool.
return require("standin").module("tools.tod",
  {"setTimeOfDay", "addTimeOfDay", "setLeap", "syncFront", "syncRear", "slew"})

-- The calls of the disciplining tool and its controls.
return require("standin").module("tools.disciplining",
  {"enableAutoSync", "setPpsWidthNanos", "syncNow", "setPpsTau0", "setDiscThreshold0", "setCableDelayNanos",
   "setDisciplineMode"})

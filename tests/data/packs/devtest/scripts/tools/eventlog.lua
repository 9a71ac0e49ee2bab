-- The event-log calls of the Tarn tools. The log is a fixed text: refreshing
-- puts it into the session variable "device.eventLog", exporting writes it
-- to the file named.
local EVENT_LOG = "60000 00:00:00 Power on\n60000 00:00:05 Oscillator locked\n60001 12:30:00 Leap second scheduled\n"

return require("standin").module("tools.eventlog",
  {"refreshEventLog", "clearEventLog", "saveEventLog", "exportEventLog", "setDateAndTime"},
  {
    refreshEventLog = function()
      Session.Vars()["device.eventLog"] = EVENT_LOG
    end,
    exportEventLog = function(path)
      local file = assert(io.open(path, "w"))
      file:write(EVENT_LOG)
      file:close()
    end,
  })

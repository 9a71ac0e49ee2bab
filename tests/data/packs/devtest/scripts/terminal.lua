-- The terminal's calls: new() gives the object the status item and the file
-- sending call. Both hand their arguments to the device meta command of the
-- same name and return what it gives; a failure (nil and the reason, also
-- when the session's device has no such command) is raised, so that the
-- task ends failed and the session log shows why.
local function metaCmd(name, ...)
  local result, reason = device:metaCmd(name, ...)
  if result == nil and reason ~= nil then
    error(tostring(reason), 0)
  end
  return result
end

return require("standin").objects("terminal", {"setSerial", "sendFile"}, {
  setSerial = function(...)
    return metaCmd("setSerial", ...)
  end,
  sendFile = function(...)
    return metaCmd("sendFile", ...)
  end,
})

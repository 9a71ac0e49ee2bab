-- The terminal's calls: new() gives the object the status item and the file
-- sending call. Both hand their arguments to the device meta command of the
-- same name and return what it gives (nil and the reason when the session's
-- device has no such command).
return require("standin").objects("terminal", {"setSerial", "sendFile"}, {
  setSerial = function(...)
    return device:metaCmd("setSerial", ...)
  end,
  sendFile = function(...)
    return device:metaCmd("sendFile", ...)
  end,
})

-- The configuration calls of the Tarn tools.
return require("standin").module("tools.config", {"setSerial", "storeConfig"})

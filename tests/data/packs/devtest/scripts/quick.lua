-- The quick commands of the "bartest" status bar.
return require("standin").module("quick", {"ping", "quoted", "online"})

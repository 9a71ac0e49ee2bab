-- The Tessel3 alarms item's call: new() gives the object.
return require("standin").objects("tessel3", {"resetAlarms"})

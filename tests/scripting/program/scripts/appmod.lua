-- A module of the program's folder: its own globals stay its own, and its
-- plain require calls use no pack.
leaked = true
local name, path = ...
return {pack = _ENV["_REQUIRE.PACK"], path = _ENV["_REQUIRE.PACKPATH"], util = require("util"), name = name,
        file = path}

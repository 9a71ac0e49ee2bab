-- A module of the pack that loads a sibling by its plain name.
return {util = require("util"), pack = _ENV["_REQUIRE.PACK"], path = _ENV["_REQUIRE.PACKPATH"]}

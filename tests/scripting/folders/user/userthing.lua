return {pack = _ENV["_REQUIRE.PACK"], path = _ENV["_REQUIRE.PACKPATH"]}

// The Lua vector type, its cases run in Lua as one table.
#include "LuaTestState.h"

namespace {

// Each case is a function and what it must give: `is` the tostring of its
// result, or `fails` the exact error text, or `reason` a text its error must
// hold. The chunk returns one line per mismatch.
const char* kVectorCases = R"lua(
local integer = 'not a numeric type that fits exactly an integer (number maybe has significant decimals)'
local function kind(v) local mt = debug.getmetatable(v) return mt and mt.__type and mt.__type.name end
local cases = {
  {'tostring 5', function() return tostring(vector(5)) end, is = '5[]'},
  {'tostring 1.5 mV', function() return tostring(vector(1.5, 'mV')) end, is = '1.5[mV]'},
  {'tostring 1/3', function() return tostring(vector(1/3)) end, is = '0.333333333333333[]'},
  {'tostring large', function() return tostring(vector(-1.25e300, 'm*s^-2')) end, is = '-1.25e+300[m*s^-2]'},
  {'units none', function() return vector(5).units end, is = 'nil'},
  {'units mV', function() return vector(5, 'mV').units end, is = 'mV'},
  {'units compound', function() return vector(5, '[m/s^2]').units end, is = 'm*s^-2'},
  {'scalar', function() return math.type(vector(5, 'mV').scalar) .. ' ' .. vector(5, 'mV').scalar end,
   is = 'float 5.0'},
  {'bracketed units', function() return vector(2, '[mV]') + vector(3, 'mV') end, is = '5[mV]'},
  {'new', function() return vector.new(4, 'V') end, is = '4[V]'},
  {'new with colon', function() return vector:new(4, 'V') end, is = '4[V]'},
  {'type name', function() return kind(vector(1)) end, is = 'OsVector'},
  {'add number', function() return vector(5) + 2 end, is = '7[]'},
  {'number add', function() return 2 + vector(5) end, is = '7[]'},
  {'add prefixes', function() return vector(1, 'km') + vector(500, 'm') end, is = '1500[m]'},
  {'add units', function() return vector(5, 'V') + 2 end, fails = 'lua: error: Incompatible units: [V] + []'},
  {'add mismatch', function() return vector(1, 'V') + vector(1, 's') end,
   fails = 'lua: error: Incompatible units: [V] + [s]'},
  {'sub units', function() return 0 - vector(5, 'V') end, fails = 'lua: error: Incompatible units: [] + [V]'},
  {'sub', function() return vector(5, 'V') - vector(2, 'V') end, is = '3[V]'},
  {'mul', function() return vector(5, 'V') * 2 end, is = '10[V]'},
  {'mul units', function() return vector(2, 'V') * vector(3, 'A') end, is = '6[A*V]'},
  {'mul cancelling', function() return vector(2, 'kHz') * vector(3, 'ms') end, is = '6[]'},
  {'div', function() return vector(6, 'V') / vector(2, 'V') end, is = '3[]'},
  {'div type', function() return kind(vector(6, 'V') / vector(2, 'V')) end, is = 'OsVector'},
  {'div zero', function() return vector(1, 'V') / vector(0, 'V') end, fails = 'lua: error: Divide by zero'},
  {'mod', function() return vector(7, 'm') % 2 end, is = '1[m]'},
  {'mod mismatch', function() return vector(7, 'm') % vector(2, 's') end,
   fails = 'lua: error: Incompatible units: [m] + [s]'},
  {'mod zero', function() return vector(7, 'm') % 0 end, fails = 'lua: error: Divide by zero'},
  {'mod left number', function() return 7 % vector(2) end, reason = 'expected OsVector'},
  {'pow', function() return vector(2, 'm') ^ 2 end, is = '4[m^2]'},
  {'pow unitless', function() return vector(2) ^ 3 end, is = '8[]'},
  {'pow float', function() return vector(2, 'm') ^ 2.0 end, reason = integer},
  {'pow half', function() return vector(2, 'm') ^ 0.5 end, reason = integer},
  {'pow huge', function() return vector(2) ^ (1 << 40) end, reason = integer},
  {'pow range', function() return vector(2, 'm') ^ 9 end, fails = 'lua: error: Out of range'},
  {'pow zero', function() return vector(0, 'm') ^ -1 end, fails = 'lua: error: Exponent error'},
  {'pow left number', function() return 2 ^ vector(2) end, reason = 'expected OsVector'},
  {'add string', function() return vector(1, 'V') + 'x' end, fails = 'lua: error: Expected number or vector'},
  {'string add', function() return 'x' + vector(1, 'V') end, fails = 'lua: error: Expected number or vector'},
  {'mul string', function() return vector(1, 'V') * 'x' end, fails = 'lua: error: Type mismatch'},
  {'sub table', function() return vector(1) - {} end, fails = 'lua: error: Type mismatch'},
  {'div string', function() return vector(1) / 'x' end, fails = 'lua: error: Type mismatch'},
  {'mod string', function() return vector(1) % 'x' end, fails = 'lua: error: Type mismatch'},
  {'add nan', function() return vector(1) + (0/0) end, fails = 'lua: error: NaN'},
  {'convert', function() return vector(1, 'km'):convert('m') end, is = '1000[m]'},
  {'convert units', function() return vector(1, 'km'):convert('s') end,
   fails = 'lua: error: Incompatible units: [km] + [s]'},
  {'convert none', function() return vector(1, 'km'):convert('') end, is = '1[]'},
  {'convert absent', function() return vector(1, 'km'):convert() end, is = '1[]'},
  {'convert bad', function() return vector(1, 'km'):convert('[q') end, fails = "lua: error: Invalid units '[q'"},
  {'convert number', function() return vector(1, 'km'):convert(5) end, reason = 'not a string'},
  {'convert dot', function() local v = vector(1) return v.convert(5, 'm') end, reason = 'expected OsVector'},
  {'reduce', function() return vector(2500000, 'Hz'):reduce() end, is = '2.5[MHz]'},
  {'reduce zero', function() return vector(0, 'V'):reduce() end, is = '0[V]'},
  {'invalid units', function() return vector(1, 'x') end, fails = "lua: error: Invalid units 'x'"},
  {'invalid bracketed', function() return vector(1, '[m^8]') end, fails = "lua: error: Invalid units '[m^8]'"},
  {'string magnitude', function() return vector('5') end, reason = 'not a numeric type'},
  {'no magnitude', function() return vector() end, reason = 'not a numeric type'},
  {'number units', function() return vector(5, 3) end, is = '5[]'},
  {'integer magnitude', function() return math.type(vector(5).scalar) end, is = 'float'},
  {'nan magnitude', function() return vector(0/0) end, fails = 'lua: error: NaN'},
  {'nan with units', function() return vector(0/0, 'V') end, fails = 'lua: error: NaN'},
  {'nan new', function() return vector.new(-(0/0), 'mV') end, fails = 'lua: error: NaN'},
  {'identity', function() return vector(1) == vector(1) end, is = 'false'},
  {'same', function() local v = vector(1) return v == v end, is = 'true'},
  {'write scalar', function() vector(1).scalar = 2 end, fails = 'sol: cannot write to a readonly property'},
  {'write units', function() vector(1).units = 'V' end, fails = 'sol: cannot write to a readonly property'},
  {'write field', function() vector(1).extra = 1 end, fails = 'sol: cannot write to a readonly property'},
  {'read field', function() return vector(1).extra end, is = 'nil'},
  {'negate', function() return -vector(1) end, reason = 'attempt to perform arithmetic on a OsVector value'},
  {'compare', function() return vector(1) < vector(2) end, reason = 'attempt to compare two OsVector values'},
  {'length', function() return #vector(1) end, reason = 'attempt to get length of a OsVector value'},
  {'concat', function() return vector(1) .. 'x' end, reason = 'attempt to concatenate a OsVector value'},
}
local failures = {}
for _, c in ipairs(cases) do
  local ok, result = pcall(c[2])
  local got = ok and tostring(result) or result
  local good
  if c.is then good = ok and got == c.is
  elseif c.fails then good = not ok and got == c.fails
  else good = not ok and type(got) == 'string' and got:find(c.reason, 1, true) ~= nil end
  if not good then
    failures[#failures + 1] = c[1] .. ': ' .. (ok and 'gave ' or 'failed ') .. tostring(got)
  end
end
return table.concat(failures, '\n')
)lua";

TEST(LuaVector, TheCasesInLua)
{
    LuaTestState lua;
    EXPECT_EQ(lua.results(kVectorCases), "");
}

TEST(LuaVector, VectorsAreCollectedAndTheStateStaysUsable)
{
    LuaTestState lua;
    // Many failures in a row, then arithmetic that still works; every
    // vector is released (the sanitizer build checks the references).
    EXPECT_EQ(lua.results("local n = 0 for i = 1, 2000 do "
                          "  if not pcall(function() return vector(i, 'V') + vector(i, 's') end) then n = n + 1 end "
                          "end collectgarbage() return n, tostring(vector(1, 'V') * 3)"),
              "2000,3[V]");
}

TEST(LuaVector, TheConstructorTableIsAGlobal)
{
    LuaTestState lua;
    EXPECT_EQ(lua.results("return type(vector), type(vector.new), type(getmetatable(vector).__call)"),
              "table,function,function");
}

} // namespace

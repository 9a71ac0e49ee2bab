-- The device test pack's stand-in for the tool modules of a real pack. Every
-- function records its call: a print line "standin: <module>.<function>(<arguments>)"
-- and the same text appended, on a line of its own, to the session variable
-- "standin.calls". The session variable "standin.delayMs" makes each call
-- sleep that long first; "standin.fail" naming a function ("setLeap" or
-- "tools.tod.setLeap") makes it raise an error. Beyond that a function does
-- only what its callers rely on; every value is invented.
local standin = {}

-- An argument as the call was given it: texts quoted, numbers without a
-- fraction that they do not have.
local function argumentText(value)
  if type(value) == "string" then
    return string.format("%q", value)
  elseif type(value) == "number" then
    return string.format("%.14g", value)
  end
  return tostring(value)
end

function standin.record(module, name, ...)
  local vars = Session.Vars()
  local delay = tonumber(vars["standin.delayMs"])
  if delay and delay > 0 then
    sleep(delay)
  end
  local arguments = table.pack(...)
  local texts = {}
  for i = 1, arguments.n do
    texts[i] = argumentText(arguments[i])
  end
  local call = module .. "." .. name .. "(" .. table.concat(texts, ", ") .. ")"
  print("standin: " .. call)
  local calls = vars["standin.calls"]
  if type(calls) == "string" and calls ~= "" then
    vars["standin.calls"] = calls .. "\n" .. call
  else
    vars["standin.calls"] = call
  end
  local fail = vars["standin.fail"]
  if fail == name or fail == module .. "." .. name then
    error("standin: " .. module .. "." .. name .. " failed as asked", 0)
  end
end

-- A module of plain functions: each records its call, then runs its effect
-- (effects[name], when there is one) with the same arguments and returns
-- what that returns.
function standin.module(module, names, effects)
  local functions = {}
  for _, name in ipairs(names) do
    functions[name] = function(...)
      standin.record(module, name, ...)
      local effect = effects and effects[name]
      if effect then
        return effect(...)
      end
    end
  end
  return functions
end

-- A module whose new() makes an object with those functions as methods
-- (called with ":"); the object itself is not recorded.
function standin.objects(module, names, effects)
  local functions = standin.module(module, names, effects)
  return {
    new = function()
      local object = {}
      for name, fn in pairs(functions) do
        object[name] = function(_, ...)
          return fn(...)
        end
      end
      return object
    end,
  }
end

return standin

-- The quick command of the T3 status bar: a module whose function never
-- returns, as a pack's command with a fault in its loop would. Only an
-- abort ends it.
local spin = {}

function spin.forever()
  local turns = 0
  while true do
    turns = turns + 1
  end
end

return spin

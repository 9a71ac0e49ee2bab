-- Configuration tool of the ABC family.
local M = {}
function M.name() return "abc" end
return M

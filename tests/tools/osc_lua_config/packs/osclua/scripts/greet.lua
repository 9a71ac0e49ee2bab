-- A module of the pack, which reads the pack's own database segment.
local M = {}
function M.hello(name)
    return "hello " .. name .. " from " .. tdb.query("osclua", "osclua.where", {})
end
return M

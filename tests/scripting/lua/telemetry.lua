-- What a file session's telemetry holds, one fact a line: the types of its
-- length and start, the start, the series names in id order, then each
-- series' id, name and points as x|y pairs.
local t = telemetry
print('length ' .. math.type(t:getLength()))
print('start ' .. math.type(t:getStart()) .. ' ' .. t:getStart())
local names = t:series()
print('series ' .. table.concat(names, ','))
for _, name in ipairs(names) do
    local s = t:getSeries(name)
    local rows = {}
    for i = 1, #s.points do
        rows[i] = string.format('%.17g|%.17g', s.points.x[i], s.points.y[i])
    end
    print('points ' .. s.id .. ' ' .. name .. ' ' .. table.concat(rows, ' '))
end

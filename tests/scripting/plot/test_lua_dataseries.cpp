// The Lua type DataSeries: its constructor forms, appending, the points
// table, the read-only and writable members and its errors.

#include "PlotScene.h"

namespace {

// Renders a DataSeries' points as "(x,y) (x,y)" in Lua's own number text.
constexpr char kPoints[] = "local function pts(d) local p = d:getPoints() local t = {} "
                           "for i = 1, #p.x do t[i] = '(' .. p.x[i] .. ',' .. p.y[i] .. ')' end "
                           "return table.concat(t, ' ') end\n";

QString withPoints(const char* code) { return QString::fromUtf8(kPoints) + QString::fromUtf8(code); }

using DataSeriesType = SessionState;

TEST_F(DataSeriesType, ConstructorFormsAndMembers)
{
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return tostring(DataSeries())", "<DataSeries name: '', points: 0>"},
        {"local d = DataSeries() return d.name .. '|' .. d.startDate .. '|' .. #d .. '|' .. d.titleX .. '|' .. "
         "d.titleY",
         "|0|0||"},
        {"local d = DataSeries{name = 'a', points = {x = {1, 2, 3}, y = {10, 20}}} return #d .. ' ' .. pts(d)",
         "2 (1.0,10.0) (2.0,20.0)"},
        {"return tostring(#DataSeries{points = {x = {1, 2}}})", "0"},
        {"return tostring(#DataSeries{points = {y = {1, 2}}})", "0"},
        {"return pts(DataSeries{3, 4, 5})", "(0.0,3.0) (1.0,4.0) (2.0,5.0)"},
        {"return pts(DataSeries{points = {3, 4, 5}})", "(0.0,3.0) (1.0,4.0) (2.0,5.0)"},
        {"return pts(DataSeries.new{3, 4}) .. '|' .. pts(DataSeries:new{3, 4})",
         "(0.0,3.0) (1.0,4.0)|(0.0,3.0) (1.0,4.0)"},
        {"return tostring(DataSeries{name = 'run 1', 7, 8})", "<DataSeries name: 'run 1', points: 2>"},
        {"return tostring(DataSeries(5))", "<DataSeries name: '', points: 0>"},
        // Fields of the wrong type are ignored.
        {"local d = DataSeries{name = 5, titleX = 'x', titleY = true, startDate = '7'} "
         "return d.name .. '|' .. d.titleX .. '|' .. d.titleY .. '|' .. d.startDate",
         "|x||0"},
        {"return tostring(DataSeries{startDate = 1.5e9}.startDate)", "0"},
        {"local s = DataSeries{startDate = 1500000000}.startDate return math.type(s) .. ' ' .. s",
         "integer 1500000000"},
        {"local u = DataSeries{units = vector(3, 'mV')}.units return u.scalar .. ' ' .. u.units", "1.0 mV"},
        {"local u = DataSeries{units = 'mV'}.units return u.scalar .. ' ' .. tostring(u.units)", "1.0 nil"},
        {"return getmetatable(DataSeries()).__type.name", "LuaDataSeries"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(run(withPoints(c.code))), c.expected) << c.code;
}

TEST_F(DataSeriesType, AppendContinuesTheXOrTakesItsOwn)
{
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"local d = DataSeries{5, 6} d:append{7, 8} return pts(d)", "(0.0,5.0) (1.0,6.0) (2.0,7.0) (3.0,8.0)"},
        {"local d = DataSeries() d:append{7, 8} return pts(d)", "(0.0,7.0) (1.0,8.0)"},
        {"local d = DataSeries{x = 1, 5, 6} d:append{x = {10}, y = {1}} return pts(d)",
         "(0.0,5.0) (1.0,6.0) (10.0,1.0)"},
        {"local d = DataSeries{points = {x = {4.5}, y = {1}}} d:append{2} return pts(d)", "(4.5,1.0) (5.5,2.0)"},
        {"local d = DataSeries() d:append{x = {1, 2, 3}, y = {4}} d:append{} return pts(d)", "(1.0,4.0)"},
        {"local d = DataSeries{1, 2, 3} d:appendPoint(1, 9) return pts(d)", "(0.0,1.0) (1.0,2.0) (2.0,3.0) (1.0,9.0)"},
        {"local d = DataSeries() d:append(d:getPoints()) d:append(DataSeries{1, 2}:getPoints()) return pts(d)",
         "(0.0,1.0) (1.0,2.0)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(run(withPoints(c.code))), c.expected) << c.code;
}

TEST_F(DataSeriesType, GetPointsGivesFloatArraysWithTheSharedMetatable)
{
    EXPECT_EQ(textOf(run(QStringLiteral(
                  "local p = DataSeries{points = {x = {1, 2}, y = {10, 20}}}:getPoints() "
                  "return math.type(p.x[1]) .. ' ' .. math.type(p.y[2]) .. ' ' .. #p .. ' ' .. tostring(p) .. ' ' .. "
                  "tostring(getmetatable(p) == DataSeries.points_mt) .. ' ' .. p.x[2] .. ' ' .. p.y[1]"))),
              "float float 2 <points: 2> true 2.0 10.0");
    // The points metatable counts x; without x, 0.
    EXPECT_EQ(textOf(run(QStringLiteral("local p = DataSeries{1, 2, 3}:getPoints() p.y = nil local a = #p "
                                        "p.x = nil return a .. ' ' .. #p .. ' ' .. tostring(p)"))),
              "3 0 <points: 0>");
    // Looked up when called: a replaced points_mt is the one given out.
    EXPECT_EQ(textOf(run(QStringLiteral("local mine = {} DataSeries.points_mt = mine "
                                        "return tostring(getmetatable(DataSeries{1}:getPoints()) == mine)"))),
              "true");
}

TEST_F(DataSeriesType, OnlyTheTitlesCanBeWritten)
{
    EXPECT_EQ(textOf(run(QStringLiteral("local d = DataSeries{titleX = 'a'} d.titleX = 'time' d.titleY = 'volt' "
                                        "return d.titleX .. '|' .. d.titleY"))),
              "time|volt");
    for (const char* write : {"d.name = 'x'", "d.startDate = 5", "d.units = 1", "d.other = 1", "d[1] = 1"}) {
        const QString code = QStringLiteral("local d = DataSeries() return select(2, pcall(function() %1 end))")
                                 .arg(QString::fromUtf8(write));
        EXPECT_EQ(textOf(run(code)), "sol: cannot write to a readonly property") << write;
    }
    const std::string message = errorOf(run(QStringLiteral("DataSeries().titleX = 5")));
    EXPECT_NE(message.find("not a string"), std::string::npos) << message;
}

TEST_F(DataSeriesType, ANonNumberCoordinateKeepsNothingOfTheCall)
{
    const char* failing[] = {
        "DataSeries{1, 'a'}",
        "DataSeries{points = {x = {1, 2}, y = {3, {}}}}",
        "DataSeries{points = {x = {1, 'b'}, y = {3, 4}}}",
        "DataSeries{points = {1, '2'}}",
        "local d = DataSeries{1} d:append{2, 'x'}",
        "local d = DataSeries{1} d:append{x = {2, 3}, y = {4, false}}",
        "local d = DataSeries{1} d:appendPoint(2, '3')",
        "local d = DataSeries{1} d:appendPoint('2', 3)",
    };
    for (const char* code : failing) {
        const std::string message = errorOf(run(QString::fromUtf8(code)));
        EXPECT_NE(message.find("not a numeric type"), std::string::npos) << code << ": " << message;
    }
    EXPECT_EQ(textOf(run(withPoints("local d = DataSeries{1} local ok = pcall(d.append, d, {2, 3, 'x'}) "
                                    "local ok2 = pcall(d.appendPoint, d, 4, nil) "
                                    "return tostring(ok) .. tostring(ok2) .. ' ' .. pts(d)"))),
              "falsefalse (0.0,1.0)");
    const std::string message = errorOf(run(QStringLiteral("DataSeries():append(5)")));
    EXPECT_NE(message.find("value is not a table"), std::string::npos) << message;
}

} // namespace

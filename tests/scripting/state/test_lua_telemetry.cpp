// The module Telemetry: its objects, the parameters sub-module and series
// snapshots, run as tasks of session 1 whose GUI steps cross to this thread.
//
// A script that needs the program to change something half-way (new
// samples, a new capture, a closed session) calls step(): it sets the notes
// of session 2's telemetry, whose change signal runs the next queued action
// here, inside the blocking GUI step, so the change is complete when the
// script goes on.

#include "StateFixture.h"

#include "scripting/LuaSessionState.h"

#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"

#include <QDateTime>
#include <QSignalSpy>

#include <cstring>
#include <functional>

namespace {

constexpr qint64 kStartSeconds = 1700000000;

constexpr char kStep[] =
    "local stepCount = 0\n"
    "local function step() stepCount = stepCount + 1 Telemetry(2):setNotes('step ' .. stepCount) end\n";

kest::Unit unitOf(const char* text)
{
    kest::Unit u;
    EXPECT_TRUE(kest::Unit::parse(text, int(std::strlen(text)), u)) << text;
    return u;
}

QString withStep(const char* code) { return QString::fromUtf8(kStep) + QString::fromUtf8(code); }

class TelemetryModule : public SessionState
{
protected:
    TelemetryModule()
    {
        addSession(2);
        auto* trigger = new Telemetry;
        host.getSession(2)->setTelemetry(trigger);
        QObject::connect(trigger, &Telemetry::notesChanged, [this] {
            ASSERT_FALSE(steps.isEmpty()) << "the script stepped once too often";
            steps.takeFirst()();
        });
    }

    // A telemetry as a capture leaves it: parameters Zeta (with series 1),
    // Alpha (series 2, no value yet), mode, and two named dup; a series 3
    // with the empty name. Series ids follow neither the names' order nor
    // their reverse.
    Telemetry* makeTelemetry(double zetaOffset = 0)
    {
        auto* t = new Telemetry;
        const QDateTime start = QDateTime::fromSecsSinceEpoch(kStartSeconds, Qt::UTC);
        t->setStartTime(start);
        t->setSampleMark(start.addMSecs(90500));
        t->setPath(QStringLiteral("/data/run.otdb"));
        t->setNotes(QStringLiteral("bench run"));
        t->addParameter(1, "Zeta", 4, false, 1.0, unitOf("[mV]"), QString());
        t->addParameter(2, "Alpha", 3, false, 1.0, kest::Unit(), QString());
        t->addParameter(3, "mode", 0, false, 1.0, kest::Unit(), QString());
        t->addParameter(4, "dup", 3, false, 1.0, kest::Unit(), QString());
        t->addParameter(5, "dup", 3, false, 1.0, kest::Unit(), QString());
        t->findParameter(1)->setHistoricValue(kest::Value::fromDouble(12.5));
        t->findParameter(3)->setHistoricValue(kest::Value::makeString("lock"));
        t->findParameter(4)->setHistoricValue(kest::Value(1));
        t->findParameter(5)->setHistoricValue(kest::Value(2));
        t->addSeries(1, 1, unitOf("[mV]"), {{0, 1 + zetaOffset}, {1, 2 + zetaOffset}, {2, 2 + zetaOffset}});
        t->addSeries(2, 2, kest::Unit(), {{0.5, 7}});
        t->insertSeries(new TelemetrySeries(nullptr, 3, QString(), kest::Unit(), {{4, 9}}));
        t->findSeries(1)->setAxisTitleY(QStringLiteral("Tuning"));
        return t;
    }

    Telemetry* installTelemetry(int sessionId = 1)
    {
        Telemetry* t = makeTelemetry();
        host.getSession(sessionId)->setTelemetry(t);
        return t;
    }

    // A sample of parameter 1 as a capture hands it to its series.
    static void sample(Telemetry* t, double x, double y)
    {
        emit t->findParameter(1)->sampled(x, QtValue(kest::Value::fromDouble(y)));
    }

    // Runs code and returns its text result, or its error message.
    std::string result(const QString& code)
    {
        const kest::Value value = run(code);
        return value.isError() ? value.errorMessage() : textOf(value);
    }

    struct Case {
        const char* code;
        // A result's whole text, or a text within the error message.
        const char* expected;
    };

    template <std::size_t N>
    void expectCases(const Case (&cases)[N])
    {
        for (const Case& c : cases) {
            const kest::Value value = run(withStep(c.code));
            if (value.isError())
                EXPECT_NE(std::string(value.errorMessage()).find(c.expected), std::string::npos)
                    << c.code << "\n  raised: " << value.errorMessage();
            else
                EXPECT_EQ(textOf(value), c.expected) << c.code;
        }
    }

    QList<std::function<void()>> steps;
};

TEST_F(TelemetryModule, TheConstructorTakesTheSessionOfItsArgument)
{
    const Case cases[] = {
        {"return tostring(Telemetry().sid)", "1"},
        {"return tostring(telemetry.sid) .. ',' .. tostring(telemetry.params.sid)", "1,1"},
        {"return tostring(Telemetry(3).sid) .. ',' .. tostring(Telemetry(3).params.sid)", "3,3"},
        {"return tostring(Telemetry.new(3).sid) .. tostring(Telemetry:new(4).sid)", "34"},
        // Objects of other modules: any table with an integer sid.
        {"return tostring(Telemetry({sid = 7}).sid)", "7"},
        {"return tostring(Telemetry(Console(6)).sid)", "6"},
        {"return tostring(Telemetry(Telemetry(5)).sid)", "5"},
        {"return tostring(Telemetry(setmetatable({}, {__index = {sid = 8}})).sid)", "8"},
        {"Telemetry('x')", "lua: error: Expected Session"},
        {"Telemetry(1.5)", "lua: error: Expected Session"},
        {"Telemetry(nil)", "lua: error: Expected Session"},
        {"Telemetry({sid = 'a'})", "lua: error: Expected Session"},
        {"Telemetry({})", "lua: error: Expected Session"},
        {"Telemetry(true)", "lua: error: Expected Session"},
        {"package.loaded.Telemetry = nil Telemetry()", "lua: error: Telemetry library not loaded"},
        {"rawset(Telemetry, 'mt', nil) Telemetry()", "lua: error: Telemetry library not loaded"},
        // Writes to the module and its objects are dropped.
        {"Telemetry.extra = 1 local t = Telemetry() t.extra = 2 "
         "return tostring(rawget(Telemetry, 'extra')) .. tostring(rawget(t, 'extra'))",
         "nilnil"},
        // Without the parameters sub-module an object goes without params.
        {"rawset(Telemetry, 'Params', nil) return tostring(Telemetry().params)", "nil"},
        {"rawset(Telemetry.Params, 'mt', nil) return tostring(Telemetry().params)", "nil"},
    };
    expectCases(cases);
}

TEST_F(TelemetryModule, ASessionWithoutTelemetryGivesEmptyValues)
{
    const int before = host.lookups.load();
    EXPECT_EQ(result(withStep("local t = Telemetry() t:setNotes('ignored') "
                              "local p = {} for k, v in pairs(t.params) do p[#p + 1] = k end "
                              "return math.type(t:getLength()) .. ':' .. tostring(t:getLength()) .. ','"
                              " .. math.type(t:getStart()) .. ':' .. t:getStart() .. ','"
                              " .. '[' .. t:getPath() .. '][' .. t:getNotes() .. '],'"
                              " .. #t:series() .. ',' .. #t.params() .. ',' .. #p .. ','"
                              " .. tostring(t.params.Zeta) .. ',' .. tostring(t:getSeries(1)) .. ','"
                              " .. tostring(t:getSeries('Zeta'))")),
              "float:0.0,integer:0,[][],0,0,0,nil,nil,nil");
    EXPECT_GT(host.lookups.load(), before) << "every call looks the session up";
}

TEST_F(TelemetryModule, AClosedSessionRaisesInvalidSessionId)
{
    const Case cases[] = {
        {"Telemetry(5):getLength()", "lua: error: Invalid session id: 5"},
        {"Telemetry(5):getStart()", "lua: error: Invalid session id: 5"},
        {"Telemetry(5):getPath()", "lua: error: Invalid session id: 5"},
        {"Telemetry(5):getNotes()", "lua: error: Invalid session id: 5"},
        {"Telemetry(5):setNotes('x')", "lua: error: Invalid session id: 5"},
        {"Telemetry(5):series()", "lua: error: Invalid session id: 5"},
        {"Telemetry(5):getSeries(1)", "lua: error: Invalid session id: 5"},
        {"Telemetry(5):getSeries('Zeta')", "lua: error: Invalid session id: 5"},
        {"Telemetry(0):getLength()", "lua: error: Invalid session id: 0"},
        {"Telemetry(-2):getSeries(1)", "lua: error: Invalid session id: -2"},
        {"Telemetry(5).params()", "lua: error: Invalid session id: 5"},
        {"return Telemetry(5).params.Zeta", "lua: error: Invalid session id: 5"},
        {"return Telemetry(0).params.Zeta", "lua: error: Invalid session id: 0"},
        // Keys of the wrong type give nil before any lookup.
        {"return tostring(Telemetry(5):getSeries(1.0)) .. tostring(Telemetry(5):getSeries(nil))"
         " .. tostring(Telemetry(5):getSeries()) .. tostring(Telemetry(5):getSeries(true))",
         "nilnilnilnil"},
        {"return tostring(Telemetry(5).params[1]) .. tostring(Telemetry(5).params[true])", "nilnil"},
        // pairs never fails on the id.
        {"local n = 0 for k in pairs(Telemetry(5).params) do n = n + 1 end "
         "for k in pairs(Telemetry(0).params) do n = n + 1 end return 'steps ' .. n",
         "steps 0"},
        {"Telemetry.api.getLength()", "lua: error: Colon operator required"},
        {"telemetry.getNotes(5)", "lua: error: Colon operator required"},
        {"Telemetry.api.getSeries(5, 1)", "lua: error: Colon operator required"},
        {"Telemetry():setNotes(5)", "(not a string)"},
    };
    expectCases(cases);
}

TEST_F(TelemetryModule, GettersReadTheTelemetryTheSessionHoldsNow)
{
    Telemetry* first = installTelemetry();
    steps.append([this] {
        Telemetry* next = makeTelemetry();
        next->setNotes(QStringLiteral("second capture"));
        next->setStartTime(QDateTime::fromSecsSinceEpoch(kStartSeconds + 600, Qt::UTC));
        host.getSession(1)->setTelemetry(next);
    });
    EXPECT_EQ(result(withStep("local t = Telemetry() "
                              "local a = math.type(t:getLength()) .. ':' .. t:getLength() .. ','"
                              " .. math.type(t:getStart()) .. ':' .. t:getStart() .. ',' .. t:getPath() .. ','"
                              " .. t:getNotes() .. ',' .. table.concat(t:series(), '|') .. ',' .. #t:series() "
                              "step() return a .. ';' .. t:getNotes() .. ',' .. t:getStart()")),
              "float:90.0,integer:1700000000,/data/run.otdb,bench run,Zeta|Alpha|,3;second capture,1700000600");
    (void)first; // deleted by the session when it was replaced
}

TEST_F(TelemetryModule, SetNotesSignalsOnlyAChange)
{
    Telemetry* t = installTelemetry();
    QSignalSpy changed(t, &Telemetry::notesChanged);
    EXPECT_EQ(result(QStringLiteral("telemetry:setNotes('bench run') return telemetry:getNotes()")), "bench run");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(result(QStringLiteral("telemetry:setNotes('door open, \\u{e9}t\\u{e9}') return telemetry:getNotes()")),
              "door open, \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(t->notes(), QStringLiteral("door open, \u00e9t\u00e9"));
}

TEST_F(TelemetryModule, GetSeriesFindsBySeriesIdOrName)
{
    installTelemetry();
    const Case cases[] = {
        {"return telemetry:getSeries(1).name", "Zeta"},
        {"return telemetry:getSeries('Alpha').id .. ''", "2"},
        {"return '[' .. telemetry:getSeries(0).name .. ']' .. telemetry:getSeries(0).id", "[]3"},
        {"return '[' .. telemetry:getSeries('').name .. ']'", "[]"},
        {"return tostring(telemetry:getSeries(99)) .. tostring(telemetry:getSeries('Nope'))"
         " .. tostring(telemetry:getSeries('zeta'))",
         "nilnilnil"},
        {"return tostring(telemetry:getSeries(1.0)) .. tostring(telemetry:getSeries(nil))"
         " .. tostring(telemetry:getSeries({})) .. tostring(telemetry:getSeries(false))",
         "nilnilnilnil"},
        {"return tostring(telemetry:getSeries(math.maxinteger)) .. tostring(telemetry:getSeries(math.mininteger))",
         "nilnil"},
        // Only a boolean third argument counts: anything else copies.
        {"return #telemetry:getSeries(1, 'no').points .. #telemetry:getSeries(1, nil).points"
         " .. #telemetry:getSeries(1, true).points .. #telemetry:getSeries(1, false).points",
         "3330"},
    };
    expectCases(cases);
}

TEST_F(TelemetryModule, ASnapshotCopiesTheSeries)
{
    Telemetry* t = installTelemetry();
    steps.append([t] { sample(t, 3, 8); });
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const kest::Value fields =
        run(withStep("local s = telemetry:getSeries('Zeta') "
                     "local mt = getmetatable(Telemetry.Series) "
                     "local xs, ys = {}, {} for i = 1, #s.points do xs[i] = s.points.x[i] ys[i] = s.points.y[i] end "
                     "local text = table.concat({s.sid, type(s.telemetry), math.type(s.id) .. s.id, s.name, "
                     "  math.type(s.startDate) .. s.startDate, s.titleX, s.titleY, s.minX, s.maxX, "
                     "  s.units.scalar .. s.units.units, #s.points, tostring(s.points), "
                     "  table.concat(xs, ' '), table.concat(ys, ' '), "
                     "  tostring(getmetatable(s) == mt.mt), tostring(getmetatable(s.points) == mt.points_mt)}, ',') "
                     "step() "
                     "return {text = text, after = #s.points .. ':' .. s.maxX, refreshDate = s.refreshDate}"));
    ASSERT_TRUE(fields.isMap()) << fields.errorMessage();
    EXPECT_EQ(textOf(fields.get(kest::Value::makeString("text"))),
              "1,userdata,integer1,Zeta,integer1700000000,[s],Tuning,0.0,2.0,1.0mV,3,<points: 3>,"
              "0.0 1.0 2.0,1.0 2.0 2.0,true,true");
    // The live series moved on; the snapshot did not.
    EXPECT_EQ(textOf(fields.get(kest::Value::makeString("after"))), "3:2.0");
    const qint64 refreshDate = fields.get(kest::Value::makeString("refreshDate")).toInt64(0);
    EXPECT_GE(refreshDate, before);
    EXPECT_LE(refreshDate, QDateTime::currentSecsSinceEpoch());
}

TEST_F(TelemetryModule, CopiedPointsCountAgainstTheStateMemoryLimit)
{
    Telemetry* t = installTelemetry();
    QList<QPointF> many;
    for (int i = 0; i < 300000; ++i)
        many.append(QPointF(i, i % 7));
    t->findSeries(2)->appendPoints(many);
    const std::size_t saved = luaMemoryLimit();
    setLuaMemoryLimit(std::size_t(4) << 20);
    const std::string text = result(QStringLiteral(
        "local ok, e = pcall(telemetry.getSeries, telemetry, 2) local light = telemetry:getSeries(2, false) "
        "return tostring(ok) .. ':' .. tostring(e) .. ':' .. light.maxX .. ':' .. #light.points"));
    setLuaMemoryLimit(saved);
    EXPECT_EQ(text, "false:not enough memory:299999.0:0");
    EXPECT_EQ(result(QStringLiteral("return #telemetry:getSeries(2).points .. ''")), "300000");
}

TEST_F(TelemetryModule, RefreshAppendsAndRewritesTheLastKnownPoint)
{
    Telemetry* t = installTelemetry();
    // A flat run moves its last point (2 -> 3), then a new value is appended.
    steps.append([t] {
        sample(t, 3, 2);
        sample(t, 4, 5);
        t->findSeries(1)->setAxisTitleX(QStringLiteral("time [s]"));
    });
    steps.append([t] { sample(t, 6, 5); });
    EXPECT_EQ(
        result(withStep("local s = telemetry:getSeries(1) local t0 = os.time() s.refreshDate = 0 "
                        "local function pts() local a = {} for i = 1, #s.points do "
                        "  a[i] = s.points.x[i] .. '/' .. s.points.y[i] end return table.concat(a, ' ') end "
                        "step() s:refresh() "
                        "local r = pts() .. ',' .. s.titleX .. ',' .. s.maxX .. ',' .. tostring(s.refreshDate >= t0) "
                        "step() s:refresh() "
                        "return r .. ';' .. pts() .. ',' .. tostring(s.points)")),
        "0.0/1.0 1.0/2.0 3.0/2.0 4.0/5.0,time [s],4.0,true;"
        "0.0/1.0 1.0/2.0 3.0/2.0 4.0/5.0 6.0/5.0,<points: 5>");
}

TEST_F(TelemetryModule, RefreshWritesFromTheShorterArrayOnAndKeepsEntriesBeyondTheSeries)
{
    installTelemetry();
    EXPECT_EQ(result(QStringLiteral(
                  "local s = telemetry:getSeries(1) "
                  // y lost its last entry: both arrays are written from entry 2 on.
                  "s.points.y[3] = nil s.points.x[2] = -1 s:refresh() "
                  "local a = table.concat(s.points.x, ' ') .. '|' .. table.concat(s.points.y, ' ') "
                  // Entries past the series stay as they are.
                  "s.points.x[4] = 40 s.points.y[4] = 50 s:refresh() "
                  "return a .. ';' .. table.concat(s.points.x, ' ') .. '|' .. table.concat(s.points.y, ' ')")),
              "0.0 1.0 2.0|1.0 2.0 2.0;0.0 1.0 2.0 40|1.0 2.0 2.0 50");
}

TEST_F(TelemetryModule, ALightSnapshotStaysWithoutPoints)
{
    Telemetry* t = installTelemetry();
    steps.append([t] {
        sample(t, 3, 4);
        t->findSeries(1)->setAxisTitleY(QStringLiteral("Tuning voltage"));
    });
    EXPECT_EQ(result(withStep("local s = telemetry:getSeries('Zeta', false) local t0 = os.time() "
                              "local a = #s.points .. ',' .. tostring(s.points) .. ',' .. #s.points.x .. #s.points.y"
                              " .. ',' .. s.maxX .. ',' .. tostring(s.telemetry ~= nil) "
                              "s.refreshDate = 0 step() s:refresh() "
                              "return a .. ';' .. #s.points .. ',' .. tostring(s.points) .. ',' .. s.titleY .. ','"
                              " .. s.minX .. '-' .. s.maxX .. ',' .. tostring(s.refreshDate >= t0)")),
              "0,<points: 0>,00,2.0,true;0,<points: 0>,Tuning voltage,0.0-3.0,true");
}

TEST_F(TelemetryModule, RefreshIgnoresANewCaptureAndAClosedSession)
{
    installTelemetry();
    addSession(3);
    host.getSession(3)->setTelemetry(makeTelemetry());
    // A new capture whose series 1 has the same id and name but other points.
    steps.append([this] { host.getSession(1)->setTelemetry(makeTelemetry(100)); });
    steps.append([this] { host.removeSession(3); });
    const char* state = "local function state(s) return table.concat({s.refreshDate, s.titleY, s.minX, s.maxX, "
                        "  table.concat(s.points.x, ' '), table.concat(s.points.y, ' ')}, ',') end ";
    EXPECT_EQ(result(withStep((std::string(state) +
                               "local s = telemetry:getSeries(1) local before = state(s) "
                               "local other = Telemetry(3):getSeries(1) local otherBefore = state(other) "
                               "step() s:refresh() "
                               "local fresh = telemetry:getSeries(1) "
                               "step() other:refresh() "
                               "return tostring(before == state(s)) .. tostring(otherBefore == state(other))"
                               " .. ',' .. fresh.points.y[1] .. ',' .. tostring(fresh.telemetry ~= s.telemetry)")
                                  .c_str())),
              "truetrue,101.0,true");
}

TEST_F(TelemetryModule, RefreshReadsOnlyWhatTheTableHolds)
{
    installTelemetry();
    const Case cases[] = {
        {"local s = telemetry:getSeries(1) s.telemetry = nil s.maxX = -1 s:refresh() return s.maxX .. ''", "-1"},
        {"local s = telemetry:getSeries(1) s.telemetry = 'x' s.maxX = -1 s:refresh() return s.maxX .. ''", "-1"},
        {"local s = telemetry:getSeries(1) s.sid = 0 s.maxX = -1 s:refresh() return s.maxX .. ''", "-1"},
        {"local s = telemetry:getSeries(1) s.id = 2 s:refresh() return s.maxX .. ',' .. s.name", "0.5,Zeta"},
        {"local s = telemetry:getSeries(1) s.points = 5 s:refresh() return s.maxX .. ''", "2.0"},
        {"local s = telemetry:getSeries(1) s.refresh()", "lua: error: Colon operator required"},
        {"local s = telemetry:getSeries(1) getmetatable(s.points).__len(5)", "lua: error: Colon operator required"},
        {"local s = telemetry:getSeries(1) getmetatable(s.points).__tostring(5)",
         "lua: error: Colon operator required"},
        {"local s = telemetry:getSeries(1) return getmetatable(s.points).__len({}) .. ''", "0"},
        {"local s = telemetry:getSeries(1) s.extra = 1 return tostring(rawget(s, 'extra'))", "nil"},
    };
    expectCases(cases);
}

TEST_F(TelemetryModule, ParametersReadLikeATable)
{
    installTelemetry();
    const Case cases[] = {
        {"local p = telemetry.params return math.type(p.Zeta) .. p.Zeta .. ',' .. p.mode .. ',' .. p.dup",
         "float12.5,lock,2.0"},
        {"local p = telemetry.params return tostring(p.Alpha) .. tostring(p.nope) .. tostring(p.zeta)"
         " .. tostring(p[1]) .. tostring(p[2.5]) .. tostring(p[true])",
         "nilnilnilnilnilnil"},
        {"return telemetry.params.sid .. ',' .. Telemetry(4).params.sid", "1,4"},
        {"return table.concat(telemetry.params(), ',')", "Zeta,Alpha,mode,dup,dup"},
        {"return #telemetry.params(1, 2, 3) .. ''", "5"},
        {"local a = {} for k, v in pairs(telemetry.params) do a[#a + 1] = k .. '=' .. tostring(v) "
         "  if #a > 20 then error('endless') end end "
         "return table.concat(a, ',')",
         "Zeta=12.5,Alpha=nil,mode=lock,dup=1.0,dup=2.0"},
        {"telemetry.params.Zeta = 3 return tostring(rawget(telemetry.params, 'Zeta'))", "nil"},
        {"getmetatable(telemetry.params).__call(5)", "bad argument #1"},
    };
    expectCases(cases);
}

TEST_F(TelemetryModule, PairsVisitsEveryParameterOnceAndEnds)
{
    Telemetry* t = installTelemetry();
    // A parameter added during the loop is visited when its id comes later.
    steps.append([t] { t->addParameter(9, "late", 3, false, 1.0, kest::Unit(), QString()); });
    // A guard: a loop that found its place by the name alone would go round
    // the two dup parameters for ever.
    EXPECT_EQ(result(withStep("local a = {} for k in pairs(telemetry.params) do a[#a + 1] = k "
                              "  if #a == 2 then step() end if #a > 20 then error('endless') end end "
                              "return table.concat(a, ',')")),
              "Zeta,Alpha,mode,dup,dup,late");
    // A loop begun by hand at a name continues after its first holder.
    EXPECT_EQ(result(QStringLiteral("local f, o = pairs(telemetry.params) local k, v = f(o, 'mode') "
                                    "local k2 = f(o, k) local k3 = f(o, 'unknown') "
                                    "return k .. '=' .. v .. ',' .. k2 .. ',' .. tostring(k3)")),
              "dup=1.0,dup,nil");
}

TEST_F(TelemetryModule, TheParamsConstructorTakesIntegersOnly)
{
    const Case cases[] = {
        {"return Telemetry.Params().sid .. ',' .. Telemetry.Params(3).sid .. ',' .. Telemetry.Params.new(4).sid"
         " .. ',' .. Telemetry.Params:new(5).sid",
         "1,3,4,5"},
        {"return tostring(getmetatable(Telemetry.Params(3)) == Telemetry.Params.mt)", "true"},
        {"Telemetry.Params(2.0)", "lua: error: Expected integer"},
        {"Telemetry.Params('3')", "lua: error: Expected integer"},
        {"Telemetry.Params({sid = 3})", "lua: error: Expected integer"},
        {"Telemetry.Params(nil)", "lua: error: Expected integer"},
        {"rawset(Telemetry.Params, 'mt', nil) Telemetry.Params(1)", "lua: error: Telemetry.Params library not loaded"},
        {"rawset(Telemetry, 'Params', nil) local p = package.loaded.Telemetry return tostring(p.Params)", "nil"},
        {"local P = Telemetry.Params package.loaded.Telemetry = nil P(1)", "lua: error: Telemetry library not loaded"},
        {"local P = Telemetry.Params rawset(Telemetry, 'Params', 5) P(1)",
         "lua: error: Telemetry.Params library not loaded"},
    };
    expectCases(cases);
}

TEST_F(TelemetryModule, GetSeriesNeedsTheSeriesMetatables)
{
    installTelemetry();
    const Case cases[] = {
        {"getmetatable(Telemetry.Series).points_mt = nil telemetry:getSeries(1)",
         "lua: error: Telemetry.Series library not loaded"},
        {"getmetatable(Telemetry.Series).mt = nil telemetry:getSeries(1)",
         "lua: error: Telemetry.Series library not loaded"},
        {"setmetatable(Telemetry.Series, nil) telemetry:getSeries(1)",
         "lua: error: Telemetry.Series library not loaded"},
        {"rawset(Telemetry, 'Series', nil) telemetry:getSeries(1)", "lua: error: Telemetry.Series library not loaded"},
        {"package.loaded.Telemetry = nil telemetry:getSeries(1)", "lua: error: Telemetry library not loaded"},
        // A wrong key is nil before the module is looked at.
        {"rawset(Telemetry, 'Series', nil) return tostring(telemetry:getSeries(1.5))", "nil"},
        {"Telemetry.Series.x = 1 return tostring(rawget(Telemetry.Series, 'x')) .. tostring(next(Telemetry.Series))",
         "nilnil"},
    };
    expectCases(cases);
}

} // namespace

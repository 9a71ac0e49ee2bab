// Session:plot and Session:clearPlot into the chart receivers of a session's
// scene: converted DataSeries that keep following their source, plain
// tables, live series named by snapshots, and what is refused.

#include "PlotScene.h"

#include "scripting/TelemetrySerials.h"
#include "session/Telemetry.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTimeZone>

namespace {

using Plot = PlotScene;

TEST_F(Plot, ADataSeriesIsShownAndKeepsFollowing)
{
    const kest::Value result =
        run(QStringLiteral("local ds = DataSeries{name = 'fit', titleX = 'time', titleY = 'volt', startDate = 1000, "
                           "units = vector(1, 'mV'), points = {x = {1, 2}, y = {10, 20}}} "
                           "local posted = session:plot('chart', ds) "
                           "ds:appendPoint(3, 30) ds:append{x = {4, 2.5}, y = {40, 99}} ds:appendPoint(1.5, 7) "
                           "ds.titleY = 'millivolt' ds.titleX = 'time' "
                           "session:getTitle() " // a GUI step: what was queued before it has arrived
                           "return tostring(posted) .. ' ' .. #ds"));
    EXPECT_EQ(textOf(result), "true 6");
    TelemetrySeries* shown = chart->data();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->parent(), chart) << "the mailbox owns what the script made";
    EXPECT_EQ(shown->name(), QStringLiteral("fit"));
    EXPECT_EQ(shown->id(), 0);
    EXPECT_EQ(shown->nativeUnits(), QStringLiteral("[mV]"));
    EXPECT_EQ(shown->startDate(), QDateTime::fromSecsSinceEpoch(1000, QTimeZone::utc()));
    // Points behind the series' last x are dropped there, kept in the script.
    EXPECT_EQ(pointsText(shown->points()), "(1,10) (2,20) (3,30) (4,40)");
    EXPECT_EQ(shown->axisTitleX(), QStringLiteral("time"));
    EXPECT_EQ(shown->axisTitleY(), QStringLiteral("millivolt"));
    EXPECT_EQ(chartr->data(), nullptr);
}

TEST_F(Plot, WithoutAStartDateTheSeriesStartsAtTheEpoch)
{
    EXPECT_TRUE(run(QStringLiteral("return session:plot('chartr', DataSeries{1, 2})")).toBool(false));
    ASSERT_NE(chartr->data(), nullptr);
    EXPECT_EQ(chartr->data()->startDate(), QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()));
    EXPECT_EQ(pointsText(chartr->data()->points()), "(0,1) (1,2)");
    EXPECT_EQ(chart->data(), nullptr);
}

TEST_F(Plot, PlottingAgainReplacesAndDestroysTheOwnedCurve)
{
    ASSERT_TRUE(run(QStringLiteral("return session:plot('chart', DataSeries{1, 2, 3})")).toBool(false));
    QPointer<TelemetrySeries> first = chart->data();
    ASSERT_TRUE(first);
    QSignalSpy changed(chart, &DataMailbox::dataChanged);
    ASSERT_TRUE(run(QStringLiteral("return session:plot('chart', {points = {x = {5, 6}, y = {1, 2}}})")).toBool(false));
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(chart->data(), nullptr);
    EXPECT_EQ(pointsText(chart->data()->points()), "(5,1) (6,2)");
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(Plot, WhatNoReceiverTakesIsRefused)
{
    EXPECT_EQ(
        textOf(run(QStringLiteral(
            "return tostring(session:plot('nobody', DataSeries{1, 2})) .. tostring(session:plot('Chart', {1, 2}))"))),
        "falsefalse");
    EXPECT_EQ(chart->data(), nullptr);
    EXPECT_EQ(chartr->data(), nullptr);
    // A session without a scene has no receivers either.
    addSession(2);
    EXPECT_FALSE(run(QStringLiteral("return Session(2):plot('chart', DataSeries{1, 2})")).toBool(true));
    EXPECT_EQ(chart->data(), nullptr);
}

TEST_F(Plot, APlainTableNeedsTwoPointsADataSeriesDoesNot)
{
    // A task's own lookups (its result line) are counted apart.
    int before = host.lookups;
    run(QStringLiteral("return 'x'"));
    const int taskLookups = host.lookups - before;
    before = host.lookups;
    EXPECT_EQ(textOf(run(QStringLiteral("return tostring(session:plot('chart', {5})) .. "
                                        "tostring(Session(99):plot('chart', {points = {x = {1}, y = {2}}})) .. "
                                        "tostring(Session(99):plot('chart', {}))"))),
              "falsefalsefalse");
    EXPECT_EQ(host.lookups - before, taskLookups) << "no GUI step for a table of fewer than two points";
    EXPECT_EQ(chart->data(), nullptr);

    EXPECT_TRUE(run(QStringLiteral("return session:plot('chart', DataSeries{5})")).toBool(false));
    ASSERT_NE(chart->data(), nullptr);
    EXPECT_EQ(pointsText(chart->data()->points()), "(0,5)");

    // The table's own errors come first.
    const std::string message = errorOf(run(QStringLiteral("session:plot('chart', {1, 'x'})")));
    EXPECT_NE(message.find("not a numeric type"), std::string::npos) << message;
}

TEST_F(Plot, WrongDataAndWrongSessionsRaise)
{
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"session:plot('chart', 5)", "lua: error: Invalid data"},
        {"session:plot('chart', 'ds')", "lua: error: Invalid data"},
        {"session:plot('chart', nil)", "lua: error: Invalid data"},
        {"session:plot('chart')", "lua: error: Invalid data"},
        {"session:plot('chart', true)", "lua: error: Invalid data"},
        {"session:plot('chart', print)", "lua: error: Invalid data"},
        {"session:plot('chart', vector(1))", "lua: error: Invalid data"},
        {"Session(0):plot('chart', 5)", "lua: error: Invalid session id: 0"},
        {"Session(-3):plot('chart', {1})", "lua: error: Invalid session id: -3"},
        {"Session(99):plot('chart', DataSeries{1, 2})", "lua: error: Invalid session id: 99"},
        {"Session(99):plot('chart', {1, 2})", "lua: error: Invalid session id: 99"},
        {"Session(99):clearPlot('chart')", "lua: error: Invalid session id: 99"},
        {"Session(0):clearPlot('chart')", "lua: error: Invalid session id: 0"},
        {"session.plot('chart', DataSeries{1, 2})", "lua: error: Colon operator required"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(run(QString::fromUtf8(c.code))), c.message) << c.code;
    const std::string message = errorOf(run(QStringLiteral("session:plot(5, DataSeries{1, 2})")));
    EXPECT_NE(message.find("not a string"), std::string::npos) << message;
    EXPECT_EQ(chart->data(), nullptr);
}

TEST_F(Plot, ClearPlotEmptiesTheReceiverOfItsTagOnly)
{
    ASSERT_TRUE(run(QStringLiteral("return session:plot('chart', DataSeries{1, 2}) and "
                                   "session:plot('chartr', DataSeries{3, 4})"))
                    .toBool(false));
    QPointer<TelemetrySeries> left = chart->data();
    ASSERT_TRUE(left && chartr->data());
    EXPECT_TRUE(run(QStringLiteral("session:clearPlot('nobody') return true")).toBool(false));
    EXPECT_TRUE(left);
    EXPECT_TRUE(run(QStringLiteral("session:clearPlot('chart') return true")).toBool(false));
    flushDeletes();
    EXPECT_EQ(chart->data(), nullptr);
    EXPECT_TRUE(left.isNull());
    EXPECT_NE(chartr->data(), nullptr);
}

// Snapshots are built by hand here: sid, id and the telemetry's serial.
class PlotSnapshot : public PlotScene
{
protected:
    PlotSnapshot()
    {
        telemetry = new Telemetry;
        const int parameter = telemetry->addParameter(0, "Volt", 3, false, 1, {}, {});
        seriesId = telemetry->addSeries(parameter, 0, {}, {QPointF(1, 5), QPointF(2, 6)});
        session->setTelemetry(telemetry);
    }

    std::string snapshotCall(int sid, int id, quint64 serial, const char* tag = "chart")
    {
        return "return Session():plot('" + std::string(tag) + "', snapshot(" + std::to_string(sid) + ", " +
               std::to_string(id) + ", " + std::to_string(serial) + "))";
    }

    Telemetry* telemetry = nullptr;
    int seriesId = 0;
};

TEST_F(PlotSnapshot, TheLiveSeriesIsShownAndStaysItsTelemetrys)
{
    const quint64 serial = telemetryserials::serialOf(telemetry);
    EXPECT_TRUE(runWithSnapshots(snapshotCall(1, seriesId, serial)).toBool(false));
    TelemetrySeries* live = telemetry->findSeries(seriesId);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(chart->data(), live);
    EXPECT_EQ(live->parent(), telemetry);

    // Replacing it with a curve of the script leaves the live series alone.
    EXPECT_TRUE(run(QStringLiteral("return session:plot('chart', DataSeries{1, 2})")).toBool(false));
    flushDeletes();
    EXPECT_EQ(telemetry->findSeries(seriesId), live);
    EXPECT_NE(chart->data(), live);

    // The source session may differ from the target.
    Session* other = host.addSession(2);
    auto* otherTelemetry = new Telemetry;
    const int parameter = otherTelemetry->addParameter(0, "Temp", 3, false, 1, {}, {});
    const int otherSeries = otherTelemetry->addSeries(parameter, 0, {}, {QPointF(3, 1)});
    other->setTelemetry(otherTelemetry);
    EXPECT_TRUE(runWithSnapshots(snapshotCall(2, otherSeries, telemetryserials::serialOf(otherTelemetry), "chartr"))
                    .toBool(false));
    EXPECT_EQ(chartr->data(), otherTelemetry->findSeries(otherSeries));
}

TEST_F(PlotSnapshot, ASnapshotOfWhatIsGoneClearsTheReceiver)
{
    const quint64 serial = telemetryserials::serialOf(telemetry);
    Telemetry unrelated;
    const quint64 unrelatedSerial = telemetryserials::serialOf(&unrelated);
    const struct {
        int sid;
        int id;
        quint64 serial;
    } gone[] = {
        {1, seriesId + 100, serial},    // no such series
        {1, seriesId, unrelatedSerial}, // another telemetry
        {1, seriesId, 0},               // no telemetry at all
        {7, seriesId, serial},          // no such source session
    };
    for (const auto& g : gone) {
        ASSERT_TRUE(runWithSnapshots(snapshotCall(1, seriesId, serial)).toBool(false));
        ASSERT_NE(chart->data(), nullptr);
        EXPECT_TRUE(runWithSnapshots(snapshotCall(g.sid, g.id, g.serial)).toBool(false)) << g.sid << " " << g.id;
        EXPECT_EQ(chart->data(), nullptr) << g.sid << " " << g.id;
    }

    // A new capture replaces the telemetry: the old snapshot names nothing,
    // even though the new one has a series of that id.
    ASSERT_TRUE(runWithSnapshots(snapshotCall(1, seriesId, serial)).toBool(false));
    auto* capture = new Telemetry;
    const int parameter = capture->addParameter(0, "Volt", 3, false, 1, {}, {});
    ASSERT_EQ(capture->addSeries(parameter, seriesId, {}, {QPointF(9, 9)}), seriesId);
    session->setTelemetry(capture);
    EXPECT_EQ(chart->data(), nullptr) << "the shown series went with its telemetry";
    ASSERT_TRUE(run(QStringLiteral("return session:plot('chart', DataSeries{1, 2})")).toBool(false));
    EXPECT_TRUE(runWithSnapshots(snapshotCall(1, seriesId, serial)).toBool(false));
    EXPECT_EQ(chart->data(), nullptr);
    // Without a receiver of the tag, nothing took the empty post.
    EXPECT_FALSE(runWithSnapshots(snapshotCall(1, seriesId, serial, "nobody")).toBool(true));
}

TEST_F(PlotSnapshot, OnlyTablesWithTheSnapshotFieldsAreSnapshots)
{
    // sid or id 0, or no telemetry userdata: a plain table of points.
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"local s = snapshot(1, 1, 1) s.sid = 0 return tostring(Session():plot('chart', s))", "false"},
        {"local s = snapshot(1, 1, 1) s.id = 0 return tostring(Session():plot('chart', s))", "false"},
        {"local s = snapshot(1, 1, 1) s.telemetry = 3 return tostring(Session():plot('chart', s))", "false"},
        {"local s = snapshot(1, 1, 1) s.sid = 1.0 return tostring(Session():plot('chart', s))", "false"},
        {"local s = snapshot(1, 1, 1) s[1] = 4 s[2] = 5 s.telemetry = nil "
         "return tostring(Session():plot('chart', s))",
         "true"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(runWithSnapshots(c.code)), c.expected) << c.code;
    ASSERT_NE(chart->data(), nullptr);
    EXPECT_EQ(pointsText(chart->data()->points()), "(0,4) (1,5)");
}

TEST_F(PlotSnapshot, ASnapshotOfTelemetryGetSeriesShowsTheLiveSeries)
{
    const QString code = QStringLiteral("local s = telemetry:getSeries(%1, false) "
                                        "return tostring(session:plot('chartr', s)) .. ' ' .. #s.points.x")
                             .arg(seriesId);
    EXPECT_EQ(textOf(run(code)), "true 0");
    EXPECT_EQ(chartr->data(), telemetry->findSeries(seriesId));
    EXPECT_EQ(chartr->data()->parent(), telemetry);
}

} // namespace

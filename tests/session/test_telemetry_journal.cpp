// The journal feed: what a session's telemetry tells the journal file.

#include "session/Session.h"
#include "session/Telemetry.h"
#include "session/TelemetryJournal.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"
#include "tests/session/LiveTelemetry.h"

#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// A session whose telemetry is live over a port with three sampled
// parameters A, B and C (plus the script's own, which are not sampled).
struct JournalFeed : ::testing::Test {
    LiveTelemetry live;
    Session session{1};
    Telemetry* telemetry = nullptr;

    void start(bool sampled = true)
    {
        if (sampled) {
            live.script.extraParameters = {LiveTelemetry::quantity("C", "1[V]", "1[V]", true),
                                           LiveTelemetry::quantity("A", "1[mV]", "1[V]", true),
                                           LiveTelemetry::quantity("B", "1", "1", true)};
        }
        ASSERT_TRUE(live.connectPort());
        telemetry = live.create();
        ASSERT_NE(telemetry, nullptr);
        session.setTelemetry(telemetry);
        ASSERT_TRUE(QTest::qWaitFor([this] { return telemetry->sampleCount() == 1; }, 10000));
    }
    int seriesOf(const char* name) const { return telemetry->findParameterByName(name)->seriesId(); }
    void TearDown() override
    {
        if (telemetry != nullptr && session.telemetry() == telemetry)
            telemetry->stopCapture();
    }
};

TEST_F(JournalFeed, EverySampleGivesOnePointPerSeriesInParameterOrder)
{
    ASSERT_NO_FATAL_FAILURE(start());
    QSignalSpy points(session.telemetryJournal(), &TelemetryJournal::pointsAdded);
    live.sendResult(1000, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                    {number("5[mV]"), number("6"), number("7[V]")});
    ASSERT_EQ(points.count(), 1);
    const auto ids = points.first().at(0).value<QList<int>>();
    const auto xy = points.first().at(1).value<QList<QPointF>>();
    // The port lists its parameters by name, so the ids run A, B, C.
    EXPECT_EQ(ids, (QList<int>{seriesOf("A"), seriesOf("B"), seriesOf("C")}));
    EXPECT_EQ(xy, (QList<QPointF>{QPointF(1, 5), QPointF(1, 6), QPointF(1, 7)}));
}

TEST_F(JournalFeed, NothingWithoutSeries)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    QSignalSpy points(session.telemetryJournal(), &TelemetryJournal::pointsAdded);
    live.sendResult(1000, {QStringLiteral("Freq")}, {number("5[Hz]")});
    live.sendResult(2000);
    EXPECT_EQ(points.count(), 0);
}

TEST_F(JournalFeed, ALaterSeriesIsAnnouncedOnceAndFollowed)
{
    ASSERT_NO_FATAL_FAILURE(start());
    TelemetryJournal* journal = session.telemetryJournal();
    QSignalSpy added(journal, &TelemetryJournal::seriesAdded);
    QSignalSpy changed(journal, &TelemetryJournal::seriesPropertyChanged);
    kest::Unit volt;
    ASSERT_TRUE(kest::Unit::parse("[V]", 3, volt));
    const int p = telemetry->addParameter(0, "late", 4, true, 1, volt, QStringLiteral("%g.3[V]"));
    const int id = telemetry->addSeries(p, 0, volt, {QPointF(0, 2), QPointF(1, 4)});
    ASSERT_EQ(added.count(), 1);
    const QList<QVariant> args = added.first();
    EXPECT_EQ(args.at(0).toInt(), id);
    EXPECT_EQ(args.at(1).toString(), QStringLiteral("late"));
    EXPECT_EQ(args.at(2).toInt(), 4);
    EXPECT_EQ(args.at(3).toString(), QStringLiteral("[V]"));
    const auto properties = args.at(4).value<QMap<QString, QVariant>>();
    EXPECT_EQ(properties, (QMap<QString, QVariant>{{QStringLiteral("displayUnits"), QStringLiteral("[V]")},
                                                   {QStringLiteral("format"), QStringLiteral("%g.3[V]")}}));
    EXPECT_EQ(args.at(5).value<QList<QPointF>>(), (QList<QPointF>{QPointF(0, 2), QPointF(1, 4)}));

    telemetry->findSeries(id)->setAxisTitleY(QStringLiteral("Level"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toInt(), id);
    EXPECT_EQ(changed.first().at(1).toString(), QStringLiteral("axisTitleY"));
    EXPECT_EQ(changed.first().at(2).toString(), QStringLiteral("Level"));
    // Series that were there when the journal connected are followed too.
    telemetry->findSeries(seriesOf("A"))->setDisplayFormat(QStringLiteral("%f"));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.last().at(1).toString(), QStringLiteral("format"));
    EXPECT_EQ(added.count(), 1);
}

TEST_F(JournalFeed, ALinkedParameterReportsItsNewestPoint)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(telemetry->addLinkedParameter(telemetry->findParameterByName("A"), "linkA"));
    QSignalSpy points(session.telemetryJournal(), &TelemetryJournal::pointsAdded);
    live.sendResult(1000, {QStringLiteral("A")}, {number("5[mV]")});
    live.sendResult(2000, {QStringLiteral("A")}, {number("8[mV]")});
    ASSERT_EQ(points.count(), 2);
    const auto ids = points.last().at(0).value<QList<int>>();
    const auto xy = points.last().at(1).value<QList<QPointF>>();
    const int linked = seriesOf("linkA");
    ASSERT_TRUE(ids.contains(linked));
    EXPECT_EQ(xy.at(ids.indexOf(linked)), QPointF(2, 8));
}

TEST_F(JournalFeed, NotesStartTimeAndRecordAreForwarded)
{
    ASSERT_NO_FATAL_FAILURE(start());
    TelemetryJournal* journal = session.telemetryJournal();
    QSignalSpy property(journal, &TelemetryJournal::telemetryPropertyChanged);
    QSignalSpy record(journal, &TelemetryJournal::deviceInfoChanged);
    telemetry->setNotes(QStringLiteral("calm"));
    telemetry->setStartTime(telemetry->startTime().addSecs(-1));
    telemetry->onDeviceInfoChanged(QtValue(kest::Value::makeMap()));
    ASSERT_EQ(property.count(), 2);
    EXPECT_EQ(property.at(0).at(0).toString(), QStringLiteral("notes"));
    EXPECT_EQ(property.at(0).at(1).toString(), QStringLiteral("calm"));
    EXPECT_EQ(property.at(1).at(0).toString(), QStringLiteral("startTime"));
    EXPECT_EQ(property.at(1).at(1).toDateTime(), telemetry->startTime());
    EXPECT_EQ(record.count(), 1);
}

TEST_F(JournalFeed, ADestroyedTelemetryIsNoLongerFollowed)
{
    ASSERT_NO_FATAL_FAILURE(start());
    TelemetryJournal* journal = session.telemetryJournal();
    EXPECT_EQ(journal->telemetry(), telemetry);
    telemetry->stopCapture();
    QSignalSpy points(journal, &TelemetryJournal::pointsAdded);
    session.setTelemetry(nullptr);
    telemetry = nullptr;
    EXPECT_EQ(journal->telemetry(), nullptr);
    live.sendResult(1000);
    EXPECT_EQ(points.count(), 0);
}

} // namespace

// The telemetry's parameters, series, links, clones and path, and how a
// parameter keeps and shows its value.

#include "platform/PathCompare.h"
#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"
#include "tests/session/LiveTelemetry.h"

#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

kest::Unit unit(const char* text)
{
    kest::Unit u;
    EXPECT_TRUE(kest::Unit::parse(text, int(strlen(text)), u)) << text;
    return u;
}

TEST(TelemetryIds, AnAskedIdMovesTheNextOneAndATakenIdIsRefused)
{
    Telemetry telemetry;
    EXPECT_EQ(telemetry.addParameter(0, "a", 3, false, 1, {}, {}), 1);
    EXPECT_EQ(telemetry.addParameter(0, "b", 3, false, 1, {}, {}), 2);
    EXPECT_EQ(telemetry.nextParameterId(), 3);
    QSignalSpy added(&telemetry, &Telemetry::parameterAdded);
    EXPECT_EQ(telemetry.addParameter(7, "c", 3, false, 1, {}, {}), 7);
    EXPECT_EQ(telemetry.nextParameterId(), 8);
    EXPECT_EQ(telemetry.addParameter(7, "d", 3, false, 1, {}, {}), 0);
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(telemetry.parameterIds(), (QList<int>{1, 2, 7}));
    EXPECT_EQ(telemetry.findParameterByName("d"), nullptr);
    EXPECT_EQ(telemetry.findParameter(7)->name(), QByteArray("c"));
}

TEST(TelemetryIds, SeriesIdsAreRefusedWhenTakenOrTheParameterHasOne)
{
    Telemetry telemetry;
    const int a = telemetry.addParameter(0, "a", 4, false, 1, unit("[V]"), {});
    const int b = telemetry.addParameter(0, "b", 3, false, 1, {}, {});
    EXPECT_EQ(telemetry.addSeries(a, 5, unit("[V]"), {}), 5);
    EXPECT_EQ(telemetry.addSeries(a, 0, unit("[V]"), {}), 0); // has one
    EXPECT_EQ(telemetry.addSeries(b, 5, {}, {}), 0);          // id taken
    EXPECT_EQ(telemetry.addSeries(99, 0, {}, {}), 0);         // no parameter
    EXPECT_EQ(telemetry.addSeries(b, 0, {}, {}), 6);
    EXPECT_EQ(telemetry.findSeriesByName(QStringLiteral("b"))->id(), 6);

    auto* ready = new TelemetrySeries(nullptr, 6, QStringLiteral("x"), {});
    EXPECT_EQ(telemetry.insertSeries(ready), 0);
    EXPECT_EQ(ready->parent(), nullptr);
    delete ready;
    auto* fresh = new TelemetrySeries(nullptr, 0, QStringLiteral("y"), {});
    EXPECT_EQ(telemetry.insertSeries(fresh), 7);
    EXPECT_EQ(fresh->parent(), &telemetry);
}

// A source telemetry 10 s older than the target, with a parameter "speed"
// whose series holds y = 100 + x at x = 0 .. 20.
struct LinkSource {
    Telemetry source;
    TelemetryParameter* speed = nullptr;
    LinkSource()
    {
        QList<QPointF> points;
        for (int x = 0; x <= 20; ++x)
            points.append(QPointF(x, 100 + x));
        const int id = source.addParameter(0, "speed", 3, false, 1, {}, QStringLiteral("%g.3"));
        source.addSeries(id, 0, {}, points);
        speed = source.findParameter(id);
    }
};

TEST(TelemetryLinks, NamesMustBeIdentifiersAndBecomeUnique)
{
    LinkSource s;
    Telemetry target;
    target.setStartTime(s.source.startTime());
    struct Case {
        QByteArray name;
        bool accepted;
        QByteArray stored;
    };
    const Case cases[] = {
        {"1speed", false, {}}, {"sp-eed", false, {}},      {"_x", false, {}},          {"", true, "speed"},
        {"", true, "speed_1"}, {"speed", true, "speed_2"}, {"Rate_2", true, "Rate_2"},
    };
    for (const Case& c : cases) {
        const int before = int(target.parameterIds().size());
        EXPECT_EQ(target.addLinkedParameter(s.speed, c.name), c.accepted) << c.name.constData();
        if (!c.accepted) {
            EXPECT_EQ(target.parameterIds().size(), before);
            continue;
        }
        const TelemetryParameter* linked = target.findParameter(target.parameterIds().last());
        EXPECT_EQ(linked->name(), c.stored);
        EXPECT_TRUE(linked->readonly());
        EXPECT_EQ(linked->displayFormat(), QStringLiteral("%g.3"));
        EXPECT_NE(target.findSeriesByName(QString::fromUtf8(c.stored)), nullptr);
    }
    EXPECT_FALSE(target.addLinkedParameter(nullptr, "x"));
}

TEST(TelemetryLinks, TheSuffixStopsAtAThousand)
{
    LinkSource s;
    Telemetry target;
    for (int i = 0; i <= 1000; ++i)
        ASSERT_TRUE(target.addLinkedParameter(s.speed, "v")) << i;
    EXPECT_NE(target.findParameterByName("v_1000"), nullptr);
    EXPECT_FALSE(target.addLinkedParameter(s.speed, "v"));
}

TEST(TelemetryLinks, TheHistoryIsCopiedOverTheTargetsSpan)
{
    LinkSource s;
    Telemetry target;
    target.setStartTime(s.source.startTime().addSecs(10));
    // The target's own series spans x = 0 .. 5, so source x 10 .. 15.
    const int own = target.addParameter(0, "own", 3, false, 1, {}, {});
    target.addSeries(own, 0, {}, {QPointF(0, 1), QPointF(5, 1)});
    QSignalSpy added(&target, &Telemetry::seriesAdded);
    ASSERT_TRUE(target.addLinkedParameter(s.speed, "link"));
    ASSERT_EQ(added.count(), 1);
    const TelemetrySeries* series = target.findSeriesByName(QStringLiteral("link"));
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->startDate(), target.startTime());
    QList<QPointF> expected;
    for (int x = 0; x <= 5; ++x)
        expected.append(QPointF(x, 110 + x));
    EXPECT_EQ(series->points(), expected);
    EXPECT_EQ(target.findParameterByName("link")->seriesId(), series->id());

    // A target younger than all the source's points, and with no span of
    // its own, gets the source's last value at its start.
    Telemetry later;
    later.setStartTime(s.source.startTime().addSecs(60));
    ASSERT_TRUE(later.addLinkedParameter(s.speed, {}));
    EXPECT_EQ(later.findSeriesByName(QStringLiteral("speed"))->points(), (QList<QPointF>{QPointF(-40, 120)}));
}

TEST(TelemetryParameterValue, ScaledDisplayAndUnitlessEquality)
{
    LiveTelemetry live;
    ASSERT_TRUE(live.connectPort());
    std::unique_ptr<Telemetry> telemetry(live.start());
    ASSERT_NE(telemetry, nullptr);
    const int id = telemetry->addParameter(0, "volt", 4, true, 0.001, unit("[V]"), QStringLiteral("%g.7[V]"));
    TelemetryParameter* volt = telemetry->findParameter(id);
    EXPECT_FALSE(volt->currentValue().isValid());
    EXPECT_EQ(volt->valueFormatted(), QString());

    QSignalSpy changed(volt, &TelemetryParameter::currentValueChanged);
    QSignalSpy updated(volt, &TelemetryParameter::valueUpdated);
    volt->update(number("1500[mV]"));
    EXPECT_EQ(volt->currentValue(), QVariant(1500.0));
    EXPECT_EQ(volt->valueFormatted(), QStringLiteral("1.5[V]"));
    volt->update(number("1500[mV]"));
    volt->update(kest::Value(int32_t(1500)));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(updated.count(), 3);
    // The value goes on as it came, unit and all.
    EXPECT_TRUE(updated.first().first().value<QtValue>().value().isVector());
}

TEST(TelemetryParameterValue, FalseIsAValue)
{
    LiveTelemetry live;
    ASSERT_TRUE(live.connectPort());
    std::unique_ptr<Telemetry> telemetry(live.start());
    ASSERT_NE(telemetry, nullptr);
    TelemetryParameter* flag = telemetry->findParameter(telemetry->addParameter(0, "flag", 1, true, 1, {}, {}));
    flag->update(kest::Value(false));
    EXPECT_TRUE(flag->currentValue().isValid());
    EXPECT_EQ(flag->currentValue(), QVariant(false));
    EXPECT_EQ(flag->valueFormatted(), QStringLiteral("false"));
    TelemetryParameter* text = telemetry->findParameter(telemetry->addParameter(0, "text", 6, true, 1, {}, {}));
    text->update(QtValue::fromString(QStringLiteral("ok")));
    EXPECT_EQ(text->valueFormatted(), QStringLiteral("ok"));
}

TEST(TelemetryParameterValue, AStoppedTelemetryTakesNoValues)
{
    Telemetry telemetry;
    TelemetryParameter* p = telemetry.findParameter(telemetry.addParameter(0, "p", 3, false, 1, {}, {}));
    QSignalSpy updated(p, &TelemetryParameter::valueUpdated);
    p->update(kest::Value(int32_t(5)));
    EXPECT_FALSE(p->currentValue().isValid());
    EXPECT_EQ(updated.count(), 0);
    // The history of a stopped capture can still be shown.
    p->setHistoricValue(kest::Value(int32_t(5)));
    EXPECT_EQ(p->currentValue(), QVariant(5.0));
}

TEST(TelemetryClone, CopiesEverythingAndCapturesNothing)
{
    LiveTelemetry live;
    live.script.extraParameters = {LiveTelemetry::quantity("Volt", "1[mV]", "1[V]", true)};
    ASSERT_TRUE(live.connectPort());
    std::unique_ptr<Telemetry> telemetry(live.start());
    ASSERT_NE(telemetry, nullptr);
    live.sendResult(1000, {QStringLiteral("Volt")}, {number("3[mV]")});
    telemetry->setNotes(QStringLiteral("n"));

    std::unique_ptr<Telemetry> copy(telemetry->clone());
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_FALSE(copy->capturing());
    EXPECT_EQ(copy->parameterIds(), telemetry->parameterIds());
    EXPECT_EQ(copy->seriesIds(), telemetry->seriesIds());
    EXPECT_EQ(copy->notes(), QStringLiteral("n"));
    EXPECT_EQ(copy->startTime(), telemetry->startTime());
    for (const int id : copy->parameterIds()) {
        const TelemetryParameter* p = copy->findParameter(id);
        EXPECT_EQ(p->parent(), copy.get());
        EXPECT_TRUE(p->readonly());
        EXPECT_EQ(p->currentValue(), telemetry->findParameter(id)->currentValue());
        EXPECT_EQ(copy->findParameterByName(p->name()), p);
    }
    const int seriesId = copy->findParameterByName("Volt")->seriesId();
    EXPECT_EQ(copy->findSeries(seriesId)->points(), telemetry->findSeries(seriesId)->points());
    EXPECT_EQ(copy->findSeries(seriesId)->parent(), copy.get());

    // Later samples of the original do not reach the clone.
    live.sendResult(2000, {QStringLiteral("Volt")}, {number("4[mV]")});
    EXPECT_EQ(telemetry->findSeries(seriesId)->points().size(), 3);
    EXPECT_EQ(copy->findSeries(seriesId)->points().size(), 2);
}

TEST(TelemetryPath, RedundantSeparatorsAreTheSameFile)
{
    Telemetry telemetry;
    QSignalSpy changed(&telemetry, &Telemetry::pathChanged);
    telemetry.setPath(QStringLiteral("/data/run/a.otdb"));
    telemetry.setPath(QStringLiteral("/data//run/./a.otdb"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(telemetry.path(), QStringLiteral("/data/run/a.otdb"));

    // Letter case: another file where the file system tells case apart.
    telemetry.setPath(QStringLiteral("/data/run/A.otdb"));
    const bool caseMatters = platform::pathCaseSensitivity() == Qt::CaseSensitive;
    EXPECT_EQ(changed.count(), caseMatters ? 2 : 1);
    EXPECT_EQ(telemetry.path(), caseMatters ? QStringLiteral("/data/run/A.otdb") : QStringLiteral("/data/run/a.otdb"));
}

TEST(TelemetryHistory, HistoricValuesOnlyOnceStopped)
{
    Telemetry telemetry;
    const int id = telemetry.addParameter(0, "p", 4, false, 1, unit("[V]"), {});
    telemetry.addSeries(id, 0, unit("[V]"), {QPointF(0, 1), QPointF(2, 3)});
    telemetry.setSeriesHistoricX(1.5);
    EXPECT_EQ(telemetry.findParameter(id)->currentValue(), QVariant(1.0));
    telemetry.setSeriesHistoricX(-1);
    EXPECT_EQ(telemetry.findParameter(id)->currentValue(), QVariant(1.0));
    telemetry.setSeriesHistoricX(2);
    EXPECT_EQ(telemetry.findParameter(id)->currentValue(), QVariant(3.0));
}

TEST(TelemetryHistory, HistoricValuesAreIgnoredDuringCapture)
{
    LiveTelemetry live;
    live.script.extraParameters = {LiveTelemetry::quantity("Volt", "1[mV]", "1[V]", true)};
    ASSERT_TRUE(live.connectPort());
    std::unique_ptr<Telemetry> telemetry(live.start());
    ASSERT_NE(telemetry, nullptr);
    live.sendResult(1000, {QStringLiteral("Volt")}, {number("7[mV]")});
    telemetry->setSeriesHistoricX(0);
    EXPECT_EQ(telemetry->findParameterByName("Volt")->currentValue(), QVariant(7.0));
}

TEST(TelemetryDeviceInfo, OnlyMapsReplaceTheRecord)
{
    Telemetry telemetry;
    QSignalSpy changed(&telemetry, &Telemetry::deviceInfoChanged);
    telemetry.onDeviceInfoChanged(QtValue(kest::Value(int32_t(3))));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(telemetry.deviceInfo().get(kest::Value::fromStatic("hasTimeSeries")).toBool(false));
    kest::Value record = kest::Value::makeMap();
    record.set(kest::Value::fromStatic("name"), kest::Value::fromStatic("Clock"), false);
    telemetry.onDeviceInfoChanged(QtValue(record));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(QtValue::toString(telemetry.deviceInfo().get(kest::Value::fromStatic("name"))), QStringLiteral("Clock"));
}

TEST(TelemetrySeriesPoints, ARunOfEqualValuesMovesItsLastPoint)
{
    TelemetrySeries series(nullptr, 1, QStringLiteral("s"), {});
    const double samples[][2] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {3, 9}, {2.5, 9}, {4, 2}, {5, 2}};
    for (const auto& s : samples)
        series.appendSample(s[0], QtValue(kest::Value::fromDouble(s[1])));
    EXPECT_EQ(series.points(), (QList<QPointF>{QPointF(0, 1), QPointF(3, 1), QPointF(4, 2), QPointF(5, 2)}));
    EXPECT_EQ(series.minX(), 0);
    EXPECT_EQ(series.maxX(), 5);
}

TEST(TelemetrySeriesPoints, CopyRangeCarriesTheValuesAtBothEnds)
{
    TelemetrySeries series(nullptr, 1, QStringLiteral("s"), unit("[V]"), {QPointF(0, 1), QPointF(2, 3), QPointF(4, 5)});
    std::unique_ptr<TelemetrySeries> copy(series.copyRange(9, QStringLiteral("c"), 1, 5, 10));
    EXPECT_EQ(copy->id(), 9);
    EXPECT_EQ(copy->valueType(), 4);
    EXPECT_EQ(copy->nativeUnitsText(), QStringLiteral("[V]"));
    EXPECT_EQ(copy->points(), (QList<QPointF>{QPointF(11, 1), QPointF(12, 3), QPointF(14, 5), QPointF(15, 5)}));
    EXPECT_EQ(copy->startDate(), series.startDate().addSecs(-10));
    // Ends on points add nothing.
    std::unique_ptr<TelemetrySeries> exact(series.copyRange(0, {}, 2, 4, 0));
    EXPECT_EQ(exact->points(), (QList<QPointF>{QPointF(2, 3), QPointF(4, 5)}));
}

} // namespace

// A live telemetry built from a connected port: its parameters and series,
// its first poll, and the sample grid it lays over the poll results.

#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"
#include "tests/session/LiveTelemetry.h"

#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

TEST(TelemetryFromPort, ParametersTakeScaleAndFormatFromTheDefinitions)
{
    LiveTelemetry live;
    live.script.extraParameters = {LiveTelemetry::quantity("Volt", "1[mV]", "1[V]", true),
                                   LiveTelemetry::quantity("Gain", "2", "2", false)};
    ASSERT_TRUE(live.connectPort());
    std::unique_ptr<Telemetry> telemetry(live.start());
    ASSERT_NE(telemetry, nullptr);

    const TelemetryParameter* volt = telemetry->findParameterByName("Volt");
    ASSERT_NE(volt, nullptr);
    EXPECT_DOUBLE_EQ(volt->scale(), 0.001);
    EXPECT_EQ(volt->displayFormat(), QStringLiteral("%g.7[V]"));
    EXPECT_EQ(volt->unitsText(), QStringLiteral("[V]"));
    ASSERT_TRUE(volt->isTimeSeries());
    const TelemetrySeries* series = telemetry->findSeries(volt->seriesId());
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->nativeUnitsText(), QStringLiteral("[mV]"));
    EXPECT_EQ(series->displayUnitsText(), QStringLiteral("[V]"));
    EXPECT_EQ(series->axisTitleX(), QStringLiteral("[s]"));

    // A plain number without a format of its own, and one with its format.
    const TelemetryParameter* gain = telemetry->findParameterByName("Gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_DOUBLE_EQ(gain->scale(), 1.0);
    EXPECT_EQ(gain->displayFormat(), QStringLiteral("%g.7"));
    EXPECT_FALSE(gain->isTimeSeries());
    const TelemetryParameter* freq = telemetry->findParameterByName("Freq");
    ASSERT_NE(freq, nullptr);
    EXPECT_EQ(freq->displayFormat(), QStringLiteral("%.3f"));

    // The first poll was asked of the device, and its result is sample 0.
    EXPECT_TRUE(live.script.calls().contains(QStringLiteral("poll:?")));
    EXPECT_TRUE(telemetry->capturing());
    EXPECT_EQ(telemetry->address(), live.port()->address());
}

TEST(TelemetryFromPort, APortWithoutARecordGivesNone)
{
    LiveTelemetry live;
    ASSERT_TRUE(live.connectPort());
    live.disconnectPort();
    // A disconnected port reports the null record.
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.port()->deviceInfo().isNull(); }, 10000));
    EXPECT_EQ(Telemetry::createFromPort(live.vars(), live.port()), nullptr);
}

struct GridCase {
    const char* name;
    std::optional<kest::Value> interval; // absent: the variable is not set
    std::vector<qint64> results;         // ms after the first result
    std::vector<double> samples;         // x of every sample, the first one included
};

class TelemetryGrid : public ::testing::TestWithParam<GridCase>
{};

TEST_P(TelemetryGrid, SamplesLandOnTheHalfIntervalGrid)
{
    const GridCase& c = GetParam();
    LiveTelemetry live;
    ASSERT_TRUE(live.connectPort());
    if (c.interval)
        live.vars()->setValue(QStringLiteral("connection.pollInterval"), *c.interval);
    std::vector<double> xs;
    std::vector<double> lengths;
    std::unique_ptr<Telemetry> telemetry(live.create());
    ASSERT_NE(telemetry, nullptr);
    QObject::connect(telemetry.get(), &Telemetry::sampleIntervalElapsed, [&](double x) {
        xs.push_back(x);
        lengths.push_back(telemetry->captureLength());
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return telemetry->sampleCount() == 1; }, 10000));
    for (const qint64 ms : c.results)
        live.sendResult(ms);
    EXPECT_EQ(xs, c.samples);
    std::vector<double> wholeSeconds;
    for (const double x : c.samples)
        wholeSeconds.push_back(double(qint64(x)));
    EXPECT_EQ(lengths, wholeSeconds);
    EXPECT_EQ(telemetry->lastUpdate(), telemetry->startTime().addMSecs(c.results.empty() ? 0 : c.results.back()));
}

INSTANTIATE_TEST_SUITE_P(
    Results, TelemetryGrid,
    ::testing::Values(GridCase{"OnTheGrid", kest::Value(int32_t(1000)), {1000, 2000}, {0, 1, 2}},
                      GridCase{"LateResultsRound", kest::Value(int32_t(1000)), {1200, 2100}, {0, 1, 2}},
                      GridCase{"HalfStepsCount", kest::Value(int32_t(1000)), {500, 1400}, {0, 0.5, 1.5}},
                      GridCase{"TooSoonForASample", kest::Value(int32_t(1000)), {200}, {0}},
                      GridCase{"AbsentMeans1000", std::nullopt, {1000, 2000}, {0, 1, 2}},
                      GridCase{"ZeroKeeps1000", kest::Value(int32_t(0)), {1000, 2000}, {0, 1, 2}},
                      GridCase{"NegativeKeeps1000", kest::Value(int32_t(-5)), {1000, 2000}, {0, 1, 2}},
                      GridCase{"ShorterInterval", kest::Value(int32_t(200)), {100, 240}, {0, 0.1, 0.2}}),
    [](const ::testing::TestParamInfo<GridCase>& param) { return std::string(param.param.name); });

TEST(TelemetryGridSteps, AnIntervalOfZeroLaterKeepsTheLastPositiveOne)
{
    LiveTelemetry live;
    ASSERT_TRUE(live.connectPort());
    live.vars()->setValue(QStringLiteral("connection.pollInterval"), kest::Value(int32_t(400)));
    std::unique_ptr<Telemetry> telemetry(live.start());
    ASSERT_NE(telemetry, nullptr);
    std::vector<double> xs;
    QObject::connect(telemetry.get(), &Telemetry::sampleIntervalElapsed, [&](double x) { xs.push_back(x); });
    live.sendResult(200);
    live.vars()->setValue(QStringLiteral("connection.pollInterval"), kest::Value(int32_t(0)));
    live.sendResult(400);
    live.vars()->setValue(QStringLiteral("connection.pollInterval"), kest::Value(int32_t(-5)));
    live.sendResult(600);
    EXPECT_EQ(xs, (std::vector<double>{0.2, 0.4, 0.6}));
}

TEST(TelemetryCapture, AResultBetweenGridPointsUpdatesTheParameters)
{
    LiveTelemetry live;
    ASSERT_TRUE(live.connectPort());
    std::unique_ptr<Telemetry> telemetry(live.start());
    ASSERT_NE(telemetry, nullptr);
    QSignalSpy samples(telemetry.get(), &Telemetry::sampleIntervalElapsed);
    live.sendResult(200, {QStringLiteral("Freq"), QStringLiteral("Unknown")},
                    {kest::Value::parseNumber("9[Hz]", 0), kest::Value(int32_t(3))});
    EXPECT_EQ(samples.count(), 0);
    EXPECT_EQ(telemetry->findParameterByName("Freq")->currentValue(), QVariant(9.0));
    EXPECT_EQ(telemetry->findParameterByName("Unknown"), nullptr);
    EXPECT_EQ(telemetry->lastUpdate(), telemetry->startTime().addMSecs(200));
}

TEST(TelemetryCapture, AResultAfterTheStopChangesNothing)
{
    LiveTelemetry live;
    ASSERT_TRUE(live.connectPort());
    std::unique_ptr<Telemetry> telemetry(live.start());
    ASSERT_NE(telemetry, nullptr);
    QSignalSpy stopped(telemetry.get(), &Telemetry::captureStopped);
    telemetry->stopCapture();
    telemetry->stopCapture();
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_FALSE(telemetry->capturing());
    for (const int id : telemetry->parameterIds())
        EXPECT_TRUE(telemetry->findParameter(id)->readonly());

    const QDateTime lastUpdate = telemetry->lastUpdate();
    const QVariant freq = telemetry->findParameterByName("Freq")->currentValue();
    QSignalSpy samples(telemetry.get(), &Telemetry::sampleIntervalElapsed);
    live.sendResult(1000, {QStringLiteral("Freq")}, {kest::Value::parseNumber("77[Hz]", 0)});
    EXPECT_EQ(samples.count(), 0);
    EXPECT_EQ(telemetry->sampleCount(), 1);
    EXPECT_EQ(telemetry->lastUpdate(), lastUpdate);
    EXPECT_EQ(telemetry->findParameterByName("Freq")->currentValue(), freq);
}

TEST(TelemetryCapture, TheDisconnectedPortStopsTheCapture)
{
    LiveTelemetry live;
    ASSERT_TRUE(live.connectPort());
    std::unique_ptr<Telemetry> telemetry(live.start());
    ASSERT_NE(telemetry, nullptr);
    live.disconnectPort();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !telemetry->capturing(); }, 10000));
}

TEST(TelemetryCapture, SeriesKeepTheCreationTimeAsTheirStart)
{
    LiveTelemetry live;
    live.script.extraParameters = {LiveTelemetry::quantity("Volt", "1[mV]", "1[V]", true)};
    ASSERT_TRUE(live.connectPort());
    const QDateTime before = QDateTime::currentDateTimeUtc();
    std::unique_ptr<Telemetry> telemetry(live.start());
    ASSERT_NE(telemetry, nullptr);
    const TelemetrySeries* series = telemetry->findSeries(telemetry->findParameterByName("Volt")->seriesId());
    ASSERT_NE(series, nullptr);
    EXPECT_GE(series->startDate(), before);
    EXPECT_LE(series->startDate(), telemetry->startTime());
    live.sendResult(1000);
    EXPECT_EQ(series->points().size(), 2);
}

} // namespace

// A telemetry series: how points are appended, folded and looked up, how a
// window is copied, and how units and formats derive the texts shown and
// written.

#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"
#include "tests/support/MessageCapture.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

kest::Unit unit(const char* text)
{
    kest::Unit u;
    EXPECT_TRUE(kest::Unit::parse(text, int(strlen(text)), u)) << text;
    return u;
}

QList<QPointF> pts(std::initializer_list<std::pair<double, double>> list)
{
    QList<QPointF> out;
    for (const auto& [x, y] : list)
        out.append(QPointF(x, y));
    return out;
}

// Every signal of a series as text, in the order they came.
class SignalLog
{
public:
    explicit SignalLog(TelemetrySeries* s)
    {
        const auto note = [this](const char* name) { return [this, name] { m_log << QString::fromLatin1(name); }; };
        QObject::connect(s, &TelemetrySeries::idChanged, note("id"));
        QObject::connect(s, &TelemetrySeries::axisTitleXChanged, note("axisTitleX"));
        QObject::connect(s, &TelemetrySeries::axisTitleYChanged, note("axisTitleY"));
        QObject::connect(s, &TelemetrySeries::displayFormatChanged, note("displayFormat"));
        QObject::connect(s, &TelemetrySeries::maxXChanged, note("maxX"));
        QObject::connect(s, &TelemetrySeries::minXChanged, note("minX"));
        QObject::connect(s, &TelemetrySeries::startDateChanged, note("startDate"));
        QObject::connect(s, &TelemetrySeries::unitsChanged, note("units"));
        QObject::connect(s, &TelemetrySeries::pointsAdded,
                         [this](int first, int last) { m_log << QStringLiteral("added %1 %2").arg(first).arg(last); });
        QObject::connect(s, &TelemetrySeries::pointChanged,
                         [this](int index) { m_log << QStringLiteral("changed %1").arg(index); });
    }
    QStringList take() { return std::exchange(m_log, {}); }

private:
    QStringList m_log;
};

TEST(TelemetrySeriesShape, PropertiesAndSignalsInTheirPublishedOrder)
{
    const QMetaObject& mo = TelemetrySeries::staticMetaObject;
    QStringList properties;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i)
        properties << QString::fromLatin1(mo.property(i).name());
    EXPECT_EQ(properties, (QStringList{"id", "name", "units", "displayFormat", "startDate", "axisTitleX", "axisTitleY",
                                       "maxX", "minX", "telemetry", "parameter"}));
    QStringList signalList;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        if (mo.method(i).methodType() == QMetaMethod::Signal)
            signalList << QString::fromLatin1(mo.method(i).methodSignature());
    }
    EXPECT_EQ(signalList, (QStringList{"idChanged()", "axisTitleXChanged()", "axisTitleYChanged()",
                                       "displayFormatChanged()", "maxXChanged()", "minXChanged()", "startDateChanged()",
                                       "unitsChanged()", "pointsAdded(int,int)", "pointChanged(int)"}));
}

TEST(TelemetrySeriesShape, ConstructionDerivesTypeAndTitlesFromTheUnit)
{
    struct Case {
        const char* unit;
        int valueType;
        QString texts;
    };
    for (const Case& c : {Case{"", 3, ""}, Case{"[Hz]", 4, "[Hz]"}}) {
        TelemetrySeries s(nullptr, 0, QStringLiteral("f"), *c.unit ? unit(c.unit) : kest::Unit());
        EXPECT_EQ(s.valueType(), c.valueType) << c.unit;
        EXPECT_EQ(s.units(), c.texts) << c.unit;
        EXPECT_EQ(s.nativeUnits(), c.texts) << c.unit;
        EXPECT_EQ(s.axisTitleY(), c.texts) << c.unit;
        EXPECT_EQ(s.displayFormat(), QString()) << c.unit;
        EXPECT_STREQ(s.exportFormat().chars(), "%g.15") << c.unit;
        EXPECT_EQ(s.scale(), 1.0);
        EXPECT_LE(std::abs(s.startDate().secsTo(QDateTime::currentDateTimeUtc())), 5);
    }
}

TEST(TelemetrySeriesShape, OnlyBooleanNumberAndUnitNumberAreValueTypes)
{
    for (int refused : {0, 2, 5, 6, -1}) {
        TelemetrySeries s(nullptr, 0, {}, {});
        SignalLog log(&s);
        s.setValueType(refused);
        EXPECT_EQ(s.valueType(), 3) << refused;
        EXPECT_EQ(s.axisTitleY(), QString()) << refused;
        EXPECT_TRUE(log.take().isEmpty()) << refused;
    }
    TelemetrySeries flag(nullptr, 0, {}, {});
    SignalLog log(&flag);
    flag.setValueType(1);
    EXPECT_EQ(flag.valueType(), 1);
    EXPECT_EQ(flag.axisTitleY(), QStringLiteral("On/Off"));
    EXPECT_EQ(log.take(), QStringList{"axisTitleY"});
    // A title of the user's own is kept.
    TelemetrySeries named(nullptr, 0, {}, {});
    named.setAxisTitleY(QStringLiteral("Lock"));
    named.setValueType(1);
    EXPECT_EQ(named.axisTitleY(), QStringLiteral("Lock"));
}

TEST(TelemetrySeriesPoints, AFlatRunFoldsIntoItsFirstAndLatestSample)
{
    TelemetrySeries s(nullptr, 1, QStringLiteral("s"), {});
    SignalLog log(&s);
    const QStringList expected[] = {
        {"added 0 0", "maxX", "minX"}, {"added 1 1", "maxX"}, {"changed 1", "maxX"}, {"changed 1", "maxX"}};
    for (int i = 0; i < 4; ++i) {
        s.appendPoint(QPointF(i + 1, 5));
        EXPECT_EQ(log.take(), expected[i]) << "x " << i + 1;
    }
    EXPECT_EQ(s.points(), pts({{1, 5}, {4, 5}}));
    EXPECT_EQ(s.minX(), 1);
    EXPECT_EQ(s.maxX(), 4);
    // A new value after the run starts a new point.
    s.appendPoint(QPointF(5, 6));
    EXPECT_EQ(s.points(), pts({{1, 5}, {4, 5}, {5, 6}}));
    EXPECT_EQ(log.take(), (QStringList{"added 2 2", "maxX"}));
}

TEST(TelemetrySeriesPoints, PointsThatBreakTheOrderAreDroppedSilently)
{
    for (const QPointF& bad : {QPointF(4, 1), QPointF(3, 7), QPointF(-1, 7)}) {
        TelemetrySeries s(nullptr, 1, QStringLiteral("s"), {});
        s.appendPoint(QPointF(2, 1));
        s.appendPoint(QPointF(4, 1));
        SignalLog log(&s);
        s.appendPoint(bad);
        EXPECT_EQ(s.points(), pts({{2, 1}, {4, 1}})) << bad.x() << " " << bad.y();
        EXPECT_TRUE(log.take().isEmpty()) << bad.x();
        // The series goes on in order afterwards.
        s.appendPoint(QPointF(5, 2));
        EXPECT_EQ(s.points().size(), 3);
    }
}

TEST(TelemetrySeriesPoints, ASampleAtATimeThatIsNoFiniteNumberIsRefusedAndLaterOnesKept)
{
    const auto appendOne = [](TelemetrySeries& s, const QPointF& p) { s.appendPoint(p); };
    const auto appendBatch = [](TelemetrySeries& s, const QPointF& p) { s.appendPoints({p}); };
    const auto appendSample = [](TelemetrySeries& s, const QPointF& p) {
        s.appendSample(p.x(), QtValue(kest::Value::fromDouble(p.y())));
    };
    const struct {
        const char* what;
        std::function<void(TelemetrySeries&, const QPointF&)> append;
    } paths[] = {{"appendPoint", appendOne}, {"appendPoints", appendBatch}, {"appendSample", appendSample}};
    for (const double bad : {kInf, -kInf, kNaN}) {
        for (const auto& path : paths) {
            SCOPED_TRACE(std::string(path.what) + " of x " + std::to_string(bad));
            TelemetrySeries s(nullptr, 1, QStringLiteral("Offset"), {});
            path.append(s, QPointF(1, 1));
            SignalLog log(&s);
            MessageCapture capture;
            path.append(s, QPointF(bad, 2));
            EXPECT_EQ(s.points(), pts({{1, 1}}));
            EXPECT_TRUE(log.take().isEmpty());
            const QStringList warnings = capture.texts(QtWarningMsg);
            ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
            EXPECT_TRUE(warnings[0].contains(QStringLiteral("'Offset'"))) << warnings[0].toStdString();
            // The samples that follow are kept; a second bad one is refused
            // without another warning.
            path.append(s, QPointF(2, 3));
            path.append(s, QPointF(bad, 4));
            path.append(s, QPointF(3, 5));
            EXPECT_EQ(s.points(), pts({{1, 1}, {2, 3}, {3, 5}}));
            EXPECT_EQ(s.maxX(), 3);
            EXPECT_EQ(capture.texts(QtWarningMsg).size(), 1);
        }
    }
    // Nor can an infinite x open a series.
    TelemetrySeries fresh(nullptr, 1, QStringLiteral("s"), {});
    MessageCapture capture;
    fresh.appendPoints(pts({{-kInf, 1}, {kNaN, 2}, {5, 3}, {kInf, 4}, {6, 4}}));
    EXPECT_EQ(fresh.points(), pts({{5, 3}, {6, 4}}));
    EXPECT_EQ(fresh.minX(), 5);
    EXPECT_EQ(capture.texts(QtWarningMsg).size(), 1);
}

TEST(TelemetrySeriesPoints, ANaNValueIsKeptAndNeverFolds)
{
    TelemetrySeries s(nullptr, 1, QStringLiteral("s"), {});
    for (int x = 0; x < 4; ++x)
        s.appendPoint(QPointF(x, kNaN));
    ASSERT_EQ(s.points().size(), 4);
    EXPECT_TRUE(std::isnan(s.points().last().y()));
}

TEST(TelemetrySeriesPoints, ABatchSkipsPointsOneByOneAndAnnouncesTheRestOnce)
{
    struct Case {
        const char* what;
        QList<QPointF> batch;
        QList<QPointF> points;
        QStringList signalList;
    };
    const Case cases[] = {
        {"empty", {}, pts({{1, 1}}), {}},
        {"all before the end", pts({{0, 2}, {1, 3}}), pts({{1, 1}}), {}},
        {"mixed",
         pts({{0, 2}, {2, 2}, {2, 3}, {kNaN, 3}, {1.5, 3}, {3, 2}, {4, 2}}),
         pts({{1, 1}, {2, 2}, {3, 2}, {4, 2}}),
         {"added 1 3", "maxX"}},
    };
    for (const Case& c : cases) {
        TelemetrySeries s(nullptr, 1, QStringLiteral("s"), {}, pts({{1, 1}}));
        SignalLog log(&s);
        s.appendPoints(c.batch);
        EXPECT_EQ(s.points(), c.points) << c.what;
        EXPECT_EQ(log.take(), c.signalList) << c.what;
    }
    TelemetrySeries fresh(nullptr, 1, QStringLiteral("s"), {});
    SignalLog log(&fresh);
    fresh.appendPoints(pts({{3, 1}, {4, 1}, {5, 1}}));
    EXPECT_EQ(log.take(), (QStringList{"added 0 2", "maxX", "minX"}));
    EXPECT_EQ(fresh.minX(), 3);
}

TEST(TelemetrySeriesPoints, SamplesTakeTheValueAsANumber)
{
    TelemetrySeries s(nullptr, 1, QStringLiteral("s"), {});
    s.appendSample(1, QtValue(kest::Value(true)));
    s.appendSample(2, QtValue(kest::Value::makeVector(2.5, unit("[mV]"))));
    s.appendSample(3, QtValue(kest::Value::fromStatic("text")));
    EXPECT_EQ(s.points(), pts({{1, 1}, {2, 2.5}, {3, 0}}));
}

TEST(TelemetrySeriesLookup, LowerBound)
{
    const TelemetrySeries s(nullptr, 1, QStringLiteral("s"), {}, pts({{1, 0}, {2, 0}, {3, 0}}));
    struct Case {
        double x;
        int lo, hi, index;
    };
    for (const Case& c : {Case{0.5, 0, 2, 0}, Case{1, 0, 2, 0}, Case{2, 0, 2, 1}, Case{2.5, 0, 2, 2}, Case{4, 0, 2, 3},
                          Case{2, 1, 0, 0}, Case{0.5, 1, 2, 1}, Case{3, 0, 1, 2}})
        EXPECT_EQ(s.lowerBound(c.x, c.lo, c.hi), c.index) << c.x << " in " << c.lo << ".." << c.hi;
}

TEST(TelemetrySeriesLookup, ValueAtHoldsTheEarlierSample)
{
    TelemetrySeries s(nullptr, 1, QStringLiteral("s"), {}, pts({{1, 10}, {3, 30}}));
    for (const auto& [x, y] : {std::pair{0.0, 10.0}, {1.0, 10.0}, {2.0, 10.0}, {2.999, 10.0}, {3.0, 30.0}, {9.0, 30.0}})
        EXPECT_EQ(s.valueAt(x).toDouble(-1), y) << x;

    TelemetrySeries empty(nullptr, 1, QStringLiteral("e"), {});
    EXPECT_EQ(empty.valueAt(5).toDouble(-1), 0.0);
    EXPECT_TRUE(empty.valueAt(5).isNumber());
    empty.setValueType(1);
    EXPECT_EQ(empty.valueAt(5).type(), kest::Value::TypeBoolean);
    EXPECT_FALSE(empty.valueAt(5).toBool(true));

    TelemetrySeries volts(nullptr, 1, QStringLiteral("v"), unit("[V]"), pts({{0, 2}}));
    volts.setDisplayUnits(unit("[mV]"), false);
    const kest::Value v = volts.valueAt(1);
    ASSERT_TRUE(v.isVector());
    EXPECT_EQ(v.vectorUnit(), unit("[V]")); // the native unit, not the display one
    EXPECT_EQ(v.toDoubleIn(unit("[V]"), 0), 2.0);

    TelemetrySeries flags(nullptr, 1, QStringLiteral("b"), {}, pts({{0, 0}, {1, kNaN}}));
    flags.setValueType(1);
    EXPECT_FALSE(flags.valueAt(0.5).toBool(true));
    EXPECT_TRUE(flags.valueAt(1).toBool(false)); // NaN counts as true
}

TEST(TelemetrySeriesFormats, TheExportFormatFollowsTheDisplayFormat)
{
    struct Case {
        const char* display;
        const char* exported;
    };
    for (const Case& c : {Case{"%g.7[Hz]", "%g.15"}, Case{"%b", "%i"}, Case{"%B", "%i"}, Case{"%s", "%s"},
                          Case{"%x[V]", "%x"}, Case{"[Hz]", "%g.15"}, Case{"%F.3", "%g.15"}, Case{"%E", "%g.15"},
                          Case{"%i[]", "%i"}, Case{"a]b[c", "a]b[c"}}) {
        TelemetrySeries s(nullptr, 1, QStringLiteral("s"), {});
        s.setDisplayFormat(QString::fromLatin1(c.display));
        EXPECT_EQ(s.displayFormat(), QString::fromLatin1(c.display));
        EXPECT_STREQ(s.exportFormat().chars(), c.exported) << c.display;
    }
}

TEST(TelemetrySeriesFormats, TheSameFormatTwiceIsAnnouncedOnce)
{
    TelemetrySeries s(nullptr, 1, QStringLiteral("s"), {});
    SignalLog log(&s);
    s.setDisplayFormat(QStringLiteral("%f.3"));
    s.setDisplayFormat(QStringLiteral("%f.3"));
    EXPECT_EQ(log.take(), QStringList{"displayFormat"});
    s.setDisplayFormat({});
    EXPECT_STREQ(s.exportFormat().chars(), "%g.15");
}

TEST(TelemetrySeriesFormats, ValuesAreWrittenByTheExportFormat)
{
    struct Case {
        const char* display;
        double value;
        QString text;
    };
    for (const Case& c : {Case{"", 0.1, "0.1"}, Case{"%g.3[Hz]", 1.0 / 3.0, "0.333333333333333"}, Case{"%b", 1, "1"},
                          Case{"%x", 255, "ff"}}) {
        TelemetrySeries s(nullptr, 1, QStringLiteral("s"), {});
        s.setDisplayFormat(QString::fromLatin1(c.display));
        QString out;
        QTextStream stream(&out);
        s.writeValueText(c.value, &stream);
        stream.flush();
        EXPECT_EQ(out, c.text) << c.display;
    }
}

TEST(TelemetrySeriesFormats, DisplayUnitsSetScaleAndTitle)
{
    TelemetrySeries s(nullptr, 1, QStringLiteral("v"), unit("[V]"));
    SignalLog log(&s);
    s.setDisplayUnits(unit("[mV]"), true);
    EXPECT_DOUBLE_EQ(s.scale(), 1000.0);
    EXPECT_EQ(s.units(), QStringLiteral("[mV]"));
    EXPECT_EQ(s.nativeUnits(), QStringLiteral("[V]"));
    EXPECT_EQ(s.axisTitleY(), QStringLiteral("[mV]"));
    EXPECT_EQ(log.take(), (QStringList{"axisTitleY", "units"}));

    for (const char* refused : {"[Hz]", "[mV]"}) {
        s.setDisplayUnits(unit(refused), true);
        EXPECT_DOUBLE_EQ(s.scale(), 1000.0) << refused;
        EXPECT_EQ(s.units(), QStringLiteral("[mV]")) << refused;
        EXPECT_TRUE(log.take().isEmpty()) << refused;
    }
    // A title of the user's own gives way; without notify no units signal.
    s.setAxisTitleY(QStringLiteral("Level"));
    log.take();
    s.setDisplayUnits(unit("[kV]"), false);
    EXPECT_DOUBLE_EQ(s.scale(), 0.001);
    EXPECT_EQ(s.axisTitleY(), QStringLiteral("[kV]"));
    EXPECT_EQ(log.take(), QStringList{"axisTitleY"});
}

TEST(TelemetrySeriesCopy, CopyRangeHoldsTheValuesAtTheWindowEdges)
{
    struct Case {
        double from, to, offset;
        QList<QPointF> points;
    };
    const Case cases[] = {
        {5, 15, 0, pts({{5, 1}, {10, 2}, {15, 2}})},
        {10, 10, 0, pts({{10, 2}})},
        {25, 30, 0, pts({{25, 3}, {30, 3}})},
        {15, 5, 0, {}},
        {-5, 0, 0, pts({{-5, 1}, {0, 1}})},
        {0, 20, 0, pts({{0, 1}, {10, 2}, {20, 3}})},
        {kNaN, 10, 0, {}},
        {0, kNaN, 0, {}},
        {5, 15, 100, pts({{105, 1}, {110, 2}, {115, 2}})},
    };
    TelemetrySeries source(nullptr, 3, QStringLiteral("s"), unit("[V]"), pts({{0, 1}, {10, 2}, {20, 3}}));
    source.setStartDate(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    source.setDisplayUnits(unit("[mV]"), false);
    source.setDisplayFormat(QStringLiteral("%f.2[mV]"));
    source.setAxisTitleX(QStringLiteral("[s]"));
    for (const Case& c : cases) {
        std::unique_ptr<TelemetrySeries> copy(source.copyRange(9, QStringLiteral("c"), c.from, c.to, c.offset));
        EXPECT_EQ(copy->points(), c.points) << c.from << ".." << c.to << " + " << c.offset;
        EXPECT_EQ(copy->startDate(), source.startDate().addSecs(-qint64(c.offset)));
        EXPECT_EQ(copy->parent(), nullptr);
        EXPECT_EQ(copy->id(), 9);
        EXPECT_EQ(copy->name(), QStringLiteral("c"));
        EXPECT_EQ(copy->valueType(), 4);
        EXPECT_EQ(copy->units(), QStringLiteral("[mV]"));
        EXPECT_DOUBLE_EQ(copy->scale(), 1000.0);
        EXPECT_EQ(copy->displayFormat(), QStringLiteral("%f.2[mV]"));
        EXPECT_EQ(copy->axisTitleX(), QStringLiteral("[s]"));
        EXPECT_EQ(copy->axisTitleY(), QStringLiteral("[mV]"));
    }
    const TelemetrySeries empty(nullptr, 1, QStringLiteral("e"), {});
    std::unique_ptr<TelemetrySeries> none(empty.copyRange(0, {}, 0, 10, 0));
    EXPECT_TRUE(none->points().isEmpty());
}

TEST(TelemetrySeriesCopy, ACopySharesThePointsUntilOneSideChanges)
{
    TelemetrySeries source(nullptr, 4, QStringLiteral("s"), unit("[V]"), pts({{0, 1}, {1, 2}}));
    source.setDisplayUnits(unit("[mV]"), false);
    source.setDisplayFormat(QStringLiteral("%b"));
    const TelemetrySeries copy(source);
    EXPECT_EQ(copy.points().constData(), source.points().constData());
    EXPECT_EQ(copy.id(), 4);
    EXPECT_EQ(copy.units(), QStringLiteral("[mV]"));
    EXPECT_DOUBLE_EQ(copy.scale(), 1000.0);
    EXPECT_STREQ(copy.exportFormat().chars(), "%i");
    EXPECT_EQ(copy.startDate(), source.startDate());
    source.appendPoint(QPointF(2, 3));
    EXPECT_EQ(copy.points(), pts({{0, 1}, {1, 2}}));
}

TEST(TelemetrySeriesOwner, TheParameterIsFoundOnlyThroughItsLink)
{
    Telemetry telemetry;
    const int volt = telemetry.addParameter(0, "Volt", 3, false, 1, unit("[V]"), {});
    const int seriesId = telemetry.addSeries(volt, 0, unit("[V]"), {});
    TelemetrySeries* linked = telemetry.findSeries(seriesId);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->telemetry(), &telemetry);
    EXPECT_EQ(linked->parameter(), telemetry.findParameter(volt));

    // Same name, other id: the parameter links to another series.
    auto* namesake = new TelemetrySeries(nullptr, 0, QStringLiteral("Volt"), {});
    namesake->setStartDate(telemetry.startTime());
    ASSERT_NE(telemetry.insertSeries(namesake), 0);
    EXPECT_EQ(namesake->parameter(), nullptr);

    // Linked, but with a start date at or before the epoch.
    for (qint64 ms : {0LL, -1000LL}) {
        linked->setStartDate(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
        EXPECT_EQ(linked->parameter(), nullptr) << ms;
    }

    const TelemetrySeries orphan(nullptr, seriesId, QStringLiteral("Volt"), {});
    EXPECT_EQ(orphan.telemetry(), nullptr);
    EXPECT_EQ(orphan.parameter(), nullptr);
    QObject other;
    const TelemetrySeries foster(&other, seriesId, QStringLiteral("Volt"), {});
    EXPECT_EQ(foster.telemetry(), nullptr);
    EXPECT_EQ(foster.parameter(), nullptr);
}

} // namespace

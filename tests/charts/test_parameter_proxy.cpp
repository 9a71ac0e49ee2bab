// The parameter proxy: which parameter its selectors choose, how the chosen
// selector transforms the value, and the signals of selecting.

#include "ParamsFixture.h"

#include "charts/TelemetryParameterProxy.h"
#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using paramsfixture::addParameter;
using paramsfixture::record;

namespace {

struct SelectorFields {
    const char* name = "";
    const char* deviceType = "";
    const char* appName = "";
};

void configure(ParameterSelector& selector, const SelectorFields& fields)
{
    selector.setName(QString::fromUtf8(fields.name));
    selector.setDeviceType(QString::fromUtf8(fields.deviceType));
    selector.setAppName(QString::fromUtf8(fields.appName));
}

void append(TelemetryParameterProxy& proxy, ParameterSelector* selector)
{
    QQmlListProperty<ParameterSelector> list = proxy.selectors();
    list.append(&list, selector);
}

// The proxy's signals in the order they came.
struct SignalLog {
    explicit SignalLog(TelemetryParameterProxy& proxy)
    {
        const auto note = [this](const char* name) { return [this, name] { names << QString::fromLatin1(name); }; };
        QObject::connect(&proxy, &TelemetryParameterProxy::telemetryChanged, note("telemetry"));
        QObject::connect(&proxy, &TelemetryParameterProxy::parameterChanged, note("parameter"));
        QObject::connect(&proxy, &TelemetryParameterProxy::hasValueChanged, note("hasValue"));
        QObject::connect(&proxy, &TelemetryParameterProxy::currentValueChanged, note("currentValue"));
        QObject::connect(&proxy, &TelemetryParameterProxy::timeSeriesChanged, note("timeSeries"));
        QObject::connect(&proxy, &TelemetryParameterProxy::valueDefaultChanged, note("valueDefault"));
    }
    QStringList take()
    {
        QStringList out = names;
        names.clear();
        return out;
    }
    QStringList names;
};

const QStringList kSelected = {"parameter", "hasValue", "currentValue", "timeSeries"};

} // namespace

TEST(ParameterProxy, ScoresByNameSeriesDeviceTypeAndApplication)
{
    const kest::Value full = record({{"type", "TX-100"}, {"app", "main"}});
    kest::Value numericType = record({{"app", "main"}});
    numericType.set(kest::Value::fromStatic("type"), kest::Value::fromDouble(5), false);
    const struct {
        const char* label;
        kest::Value record;
        SelectorFields fields;
        bool bySeries; // a timeSeries selector on the parameter's own series
        int expected;
    } cases[] = {
        {"name only", full, {"Freq"}, false, 8},
        {"name only, no type", record({{"app", "main"}}), {"Freq"}, false, 12},
        {"name only, no app", record({{"type", "TX-100"}}), {"Freq"}, false, 9},
        {"name only, neither", record({}), {"Freq"}, false, 13},
        {"a type that is no text reads empty", numericType, {"freq"}, false, 12},
        {"name ignores case", full, {"fREQ"}, false, 8},
        {"other name", full, {"Temp"}, false, 0},
        {"exact type", full, {"Freq", "TX-100"}, false, 12},
        {"type pattern", full, {"Freq", "TX*"}, false, 10},
        {"type pattern of one byte", full, {"Freq", "TX-10?"}, false, 10},
        {"type differs in case", full, {"Freq", "tx-100"}, false, 0},
        {"other type", full, {"Freq", "RX*"}, false, 0},
        {"exact type and app", full, {"Freq", "TX-100", "main"}, false, 13},
        {"other app", full, {"Freq", "", "aux"}, false, 0},
        {"its series", full, {}, true, 16},
        {"its series, exact type and app", full, {"ignored", "TX-100", "main"}, true, 21},
        {"its series, neither in the record", record({}), {}, true, 21},
    };
    for (const auto& c : cases) {
        auto telemetry = paramsfixture::telemetry(c.record);
        TelemetryParameter* freq = addParameter(*telemetry, "Freq", 4);
        ASSERT_NE(telemetry->addSeries(freq->id(), 0, {}, {}), 0);
        ParameterSelector selector;
        configure(selector, c.fields);
        if (c.bySeries)
            selector.setTimeSeries(telemetry->findSeries(freq->seriesId()));
        TelemetryParameterProxy proxy;
        append(proxy, &selector);
        proxy.setTelemetry(telemetry.get());
        const TelemetryParameterProxy::Score score = proxy.score(freq);
        EXPECT_EQ(score.value, c.expected) << c.label;
        EXPECT_EQ(score.selector, c.expected != 0 ? &selector : nullptr) << c.label;
        EXPECT_EQ(proxy.parameter(), c.expected != 0 ? freq : nullptr) << c.label;
    }
}

TEST(ParameterProxy, SeriesSelectorMatchesOnlyTheParameterOfThatSeries)
{
    auto telemetry = paramsfixture::telemetry(record({{"type", "TX-100"}, {"app", "main"}}));
    TelemetryParameter* freq = addParameter(*telemetry, "Freq", 4);
    TelemetryParameter* temp = addParameter(*telemetry, "Temp", 4);
    TelemetryParameter* mode = addParameter(*telemetry, "Mode", 3); // no series
    ASSERT_NE(telemetry->addSeries(freq->id(), 0, {}, {}), 0);
    ASSERT_NE(telemetry->addSeries(temp->id(), 0, {}, {}), 0);
    TelemetrySeries* tempSeries = telemetry->findSeries(temp->seriesId());
    // A free-standing series of the same name is another series.
    TelemetrySeries stray(nullptr, 99, QStringLiteral("Freq"), {});

    ParameterSelector selector;
    selector.setName(QStringLiteral("Freq")); // the name does not count beside a series
    selector.setTimeSeries(tempSeries);
    TelemetryParameterProxy proxy;
    append(proxy, &selector);
    proxy.setTelemetry(telemetry.get());
    EXPECT_EQ(proxy.score(freq).value, 0);
    EXPECT_EQ(proxy.score(mode).value, 0);
    EXPECT_EQ(proxy.score(temp).value, 16);
    EXPECT_EQ(proxy.parameter(), temp);
    EXPECT_EQ(proxy.timeSeries(), tempSeries);

    selector.setTimeSeries(&stray);
    EXPECT_EQ(proxy.parameter(), nullptr);
    EXPECT_EQ(proxy.timeSeries(), nullptr);
}

TEST(ParameterProxy, TiesKeepTheEarlierSelectorAndTheLowerId)
{
    auto telemetry = paramsfixture::telemetry(record({{"type", "TX-100"}, {"app", "main"}}));
    TelemetryParameter* first = addParameter(*telemetry, "Freq", 4, kest::Value::fromDouble(10));
    ParameterSelector doubling, tripling, other;
    doubling.setName(QStringLiteral("Freq"));
    doubling.setValueScalar(2);
    tripling.setName(QStringLiteral("freq"));
    tripling.setValueScalar(3);
    other.setName(QStringLiteral("Temp"));
    TelemetryParameterProxy proxy;
    append(proxy, &doubling);
    append(proxy, &tripling);
    append(proxy, &other);
    proxy.setTelemetry(telemetry.get());
    ASSERT_EQ(proxy.parameter(), first);
    EXPECT_EQ(proxy.score(first).selector, &doubling);
    EXPECT_EQ(proxy.currentValue(), QVariant(20.0));

    // Another parameter of the same score: the lower id stays, also when the
    // whole selection runs again.
    TelemetryParameter* sameScore = addParameter(*telemetry, "Temp", 4, kest::Value::fromDouble(1));
    EXPECT_EQ(proxy.score(sameScore).value, 8);
    EXPECT_EQ(proxy.parameter(), first);
    proxy.reselect();
    EXPECT_EQ(proxy.parameter(), first);

    // A later parameter that scores higher replaces it.
    ParameterSelector exact;
    exact.setName(QStringLiteral("Level"));
    exact.setDeviceType(QStringLiteral("TX-100"));
    append(proxy, &exact);
    TelemetryParameter* better = addParameter(*telemetry, "Level", 4, kest::Value::fromDouble(7));
    EXPECT_EQ(proxy.parameter(), better);
    EXPECT_EQ(proxy.currentValue(), QVariant(7.0));
}

TEST(ParameterProxy, TransformsTheValueByType)
{
    constexpr double kDefault = 1.0;
    const struct {
        const char* label;
        int valueType;
        kest::Value value;
        uint mask;
        uint bitset;
        double scalar;
        QVariant expected;
    } cases[] = {
        {"bit test set", 3, kest::Value::fromDouble(0x13), 0, 16, kDefault, QVariant(true)},
        {"bit test clear", 3, kest::Value::fromDouble(0x03), 0, 16, kDefault, QVariant(false)},
        {"bit test of several bits", 3, kest::Value::fromDouble(0x13), 0, 0x12, kDefault, QVariant(true)},
        {"bit test of several bits, one missing", 3, kest::Value::fromDouble(0x13), 0, 0x18, kDefault, QVariant(false)},
        {"mask then bit test", 3, kest::Value::fromDouble(0x13), 0x0F, 16, kDefault, QVariant(false)},
        {"mask", 3, kest::Value::fromDouble(8), 0xFFF7, 0, kDefault, QVariant(0.0)},
        {"mask then scale", 3, kest::Value::fromDouble(0x1F), 0x3, 0, 0.5, QVariant(1.5)},
        {"scale of a number", 3, kest::Value::fromDouble(250), 0, 0, 0.1, QVariant(25.0)},
        {"default scale gives a double", 3, kest::Value::fromDouble(42), 0, 0, kDefault, QVariant(42.0)},
        {"units: bit test not applied", 4, kest::Value::fromDouble(0x13), 0, 16, 2.0, QVariant(38.0)},
        {"units: mask not applied", 4, kest::Value::fromDouble(8), 0xFFF7, 0, kDefault, QVariant(8.0)},
        {"units: scale", 4, kest::Value::fromDouble(25000), 0, 0, 0.001, QVariant(25.0)},
        {"text unchanged", 6, QtValue::fromString(QStringLiteral("19")), 0xF, 16, 0.5, QVariant(QStringLiteral("19"))},
    };
    for (const auto& c : cases) {
        auto telemetry = paramsfixture::telemetry(record({}));
        addParameter(*telemetry, "P", c.valueType, c.value);
        ParameterSelector selector;
        selector.setName(QStringLiteral("P"));
        selector.setValueBitmask(c.mask);
        selector.setValueBitset(c.bitset);
        selector.setValueScalar(c.scalar);
        TelemetryParameterProxy proxy;
        append(proxy, &selector);
        proxy.setTelemetry(telemetry.get());
        ASSERT_TRUE(proxy.hasValue()) << c.label;
        const QVariant value = proxy.currentValue();
        EXPECT_EQ(value.metaType(), c.expected.metaType()) << c.label << ": " << value.typeName();
        if (c.expected.metaType().id() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(value.toDouble(), c.expected.toDouble()) << c.label;
        else
            EXPECT_EQ(value, c.expected) << c.label;
    }
}

TEST(ParameterProxy, WithoutAMatchTheDefaultIsShown)
{
    auto telemetry = paramsfixture::telemetry(record({{"type", "TX-100"}}));
    TelemetryParameter* freq = addParameter(*telemetry, "Freq", 4, kest::Value::fromDouble(5));
    TelemetryParameterProxy proxy;
    EXPECT_EQ(proxy.valueDefault(), QVariant(0.0));
    proxy.setTelemetry(telemetry.get());
    EXPECT_EQ(proxy.parameter(), nullptr) << "no selectors";
    EXPECT_FALSE(proxy.hasValue());
    EXPECT_EQ(proxy.currentValue(), QVariant(0.0));
    EXPECT_EQ(proxy.valueFormatted(), QString());
    EXPECT_EQ(proxy.score(freq).value, 0);

    // The default shows while there is no value; changing it is announced
    // as a change of the current value only then.
    SignalLog log(proxy);
    proxy.setValueDefault(QStringLiteral("n/a"));
    EXPECT_EQ(log.take(), (QStringList{"valueDefault", "currentValue"}));
    proxy.setValueDefault(QStringLiteral("n/a"));
    EXPECT_EQ(log.take(), QStringList());
    EXPECT_EQ(proxy.currentValue(), QVariant(QStringLiteral("n/a")));

    // A matched parameter without a value still shows the default.
    ParameterSelector selector;
    selector.setName(QStringLiteral("Temp"));
    append(proxy, &selector);
    EXPECT_EQ(proxy.parameter(), nullptr) << "editing the list selects nothing by itself";
    TelemetryParameter* temp = addParameter(*telemetry, "Temp", 4);
    EXPECT_EQ(proxy.parameter(), temp);
    EXPECT_EQ(log.take(), kSelected);
    EXPECT_FALSE(proxy.hasValue());
    EXPECT_EQ(proxy.currentValue(), QVariant(QStringLiteral("n/a")));

    temp->setHistoricValue(kest::Value::fromDouble(21.5));
    EXPECT_EQ(log.take(), (QStringList{"hasValue", "currentValue"}));
    EXPECT_EQ(proxy.currentValue(), QVariant(21.5));
    EXPECT_EQ(proxy.valueFormatted(), temp->valueFormatted());
    EXPECT_FALSE(proxy.valueFormatted().isEmpty());
    temp->setHistoricValue(kest::Value::fromDouble(22.5));
    EXPECT_EQ(log.take(), QStringList{"currentValue"});

    proxy.setValueDefault(-1);
    EXPECT_EQ(log.take(), QStringList{"valueDefault"}) << "a value is shown: the default changes nothing visible";
}

TEST(ParameterProxy, ScoredSelectorsSelectAgainWhenTheyChange)
{
    auto telemetry = paramsfixture::telemetry(record({{"type", "TX-100"}}));
    ParameterSelector selector;
    selector.setName(QStringLiteral("Freq"));
    TelemetryParameterProxy proxy;
    append(proxy, &selector);
    proxy.setTelemetry(telemetry.get());
    SignalLog log(proxy);

    // No parameter yet, so nothing was scored: the change selects nothing.
    selector.setName(QStringLiteral("Temp"));
    EXPECT_EQ(log.take(), QStringList());
    // The first new parameter scores the selector, although it does not
    // match; from then on the selector's changes select again.
    TelemetryParameter* freq = addParameter(*telemetry, "Freq", 4, kest::Value::fromDouble(1));
    EXPECT_EQ(proxy.parameter(), nullptr);
    EXPECT_EQ(log.take(), QStringList());
    selector.setName(QStringLiteral("FREQ"));
    EXPECT_EQ(proxy.parameter(), freq);
    EXPECT_EQ(log.take(), kSelected);
    TelemetryParameter* temp = addParameter(*telemetry, "Temp", 4, kest::Value::fromDouble(2));
    EXPECT_EQ(proxy.parameter(), freq) << "Temp does not match";
    selector.setName(QStringLiteral("Temp"));
    EXPECT_EQ(proxy.parameter(), temp);
    EXPECT_EQ(log.take(), kSelected);
    selector.setValueScalar(10);
    EXPECT_EQ(log.take(), QStringList{"currentValue"}) << "the same parameter, another value";
    EXPECT_EQ(proxy.currentValue(), QVariant(20.0));

    // A selector appended later is connected at the next scoring only.
    ParameterSelector later;
    later.setName(QStringLiteral("Nothing"));
    append(proxy, &later);
    later.setName(QStringLiteral("Freq"));
    later.setDeviceType(QStringLiteral("TX-100"));
    EXPECT_EQ(proxy.parameter(), temp) << "editing an unscored selector selects nothing";
    proxy.reselect();
    EXPECT_EQ(proxy.parameter(), freq) << "13 beats the 9 of the first selector";
    EXPECT_EQ(proxy.currentValue(), QVariant(1.0)) << "the transforms of the winning selector";
    later.setName(QStringLiteral("Level"));
    EXPECT_EQ(proxy.parameter(), temp);
    selector.setName(QStringLiteral("Level"));
    EXPECT_EQ(proxy.parameter(), nullptr);
    EXPECT_FALSE(proxy.hasValue());
}

TEST(ParameterProxy, EveryChangeOfTheTransformedValueIsAnnounced)
{
    // The parameter holds 25000 [units]; its selector is chosen first.
    const struct {
        const char* what;
        int valueType;
        std::function<void(ParameterSelector& chosen, ParameterSelector& other)> change;
        QVariant value;
        int announcements;
    } cases[] = {
        {"a new scale", 4, [](ParameterSelector& s, ParameterSelector&) { s.setValueScalar(0.001); }, 25.0, 1},
        {"the same scale again", 4, [](ParameterSelector& s, ParameterSelector&) { s.setValueScalar(1.0); }, 25000.0,
         0},
        {"a scale on a text", 6, [](ParameterSelector& s, ParameterSelector&) { s.setValueScalar(0.5); },
         QStringLiteral("25000"), 0},
        {"a mask", 3, [](ParameterSelector& s, ParameterSelector&) { s.setValueBitmask(0xFF); }, 0xA8 * 1.0, 1},
        {"a bit test", 3, [](ParameterSelector& s, ParameterSelector&) { s.setValueBitset(8); }, true, 1},
        // 25000 has bit 3 set: the bool true after the double 1.0 is news.
        {"a bit test after a mask to one", 3,
         [](ParameterSelector& s, ParameterSelector&) {
             s.setValueBitmask(8);
             s.setValueScalar(0.125);
             s.setValueBitset(8);
         },
         true, 3},
        {"the mask of a selector not chosen", 3,
         [](ParameterSelector&, ParameterSelector& other) { other.setValueBitmask(0xFF); }, 25000.0, 0},
        {"another selector wins", 4,
         [](ParameterSelector&, ParameterSelector& other) {
             other.setValueScalar(2.0);
             other.setDeviceType(QStringLiteral("TX-100"));
         },
         50000.0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto telemetry = paramsfixture::telemetry(record({{"type", "TX-100"}}));
        TelemetryParameter* freq = addParameter(*telemetry, "Freq", c.valueType,
                                                c.valueType == 6 ? QtValue::fromString(QStringLiteral("25000"))
                                                                 : kest::Value::fromDouble(25000));
        ParameterSelector chosen;
        chosen.setName(QStringLiteral("Freq"));
        ParameterSelector other;
        other.setName(QStringLiteral("freq"));
        other.setDeviceType(QStringLiteral("RX*"));
        TelemetryParameterProxy proxy;
        append(proxy, &chosen);
        append(proxy, &other);
        proxy.setTelemetry(telemetry.get());
        ASSERT_EQ(proxy.parameter(), freq);
        QSignalSpy announced(&proxy, &TelemetryParameterProxy::currentValueChanged);
        QSignalSpy parameter(&proxy, &TelemetryParameterProxy::parameterChanged);
        c.change(chosen, other);
        EXPECT_EQ(proxy.currentValue(), c.value);
        EXPECT_EQ(proxy.currentValue().metaType(), c.value.metaType());
        EXPECT_EQ(announced.count(), c.announcements);
        EXPECT_EQ(parameter.count(), 0);
    }
}

TEST(ParameterProxy, LosingTheChosenSelectorIsAnnounced)
{
    auto telemetry = paramsfixture::telemetry(record({}));
    addParameter(*telemetry, "Freq", 4, kest::Value::fromDouble(25000));
    auto selector = std::make_unique<ParameterSelector>();
    selector->setName(QStringLiteral("Freq"));
    selector->setValueScalar(0.001);
    TelemetryParameterProxy proxy;
    append(proxy, selector.get());
    proxy.setTelemetry(telemetry.get());
    ASSERT_EQ(proxy.currentValue(), QVariant(25.0));
    QSignalSpy announced(&proxy, &TelemetryParameterProxy::currentValueChanged);
    selector.reset();
    EXPECT_EQ(proxy.currentValue(), QVariant(25000.0)) << "no transform without its selector";
    EXPECT_EQ(announced.count(), 1);
}

TEST(ParameterProxy, LosingTheTelemetryFallsBackToTheDefault)
{
    for (const bool destroy : {false, true}) {
        auto telemetry = paramsfixture::telemetry(record({}));
        ParameterSelector selector;
        selector.setName(QStringLiteral("Freq"));
        TelemetryParameterProxy proxy;
        proxy.setValueDefault(-1.0);
        append(proxy, &selector);
        SignalLog log(proxy);
        TelemetryParameter* freq = addParameter(*telemetry, "Freq", 4, kest::Value::fromDouble(3));
        ASSERT_NE(telemetry->addSeries(freq->id(), 0, {}, {}), 0);
        proxy.setTelemetry(telemetry.get());
        EXPECT_EQ(log.take(), QStringList{"telemetry"} + kSelected);
        EXPECT_EQ(proxy.timeSeries(), telemetry->findSeries(freq->seriesId()));
        EXPECT_EQ(proxy.currentValue(), QVariant(3.0));

        if (destroy)
            telemetry.reset();
        else
            proxy.setTelemetry(nullptr);
        EXPECT_EQ(log.take(), (QStringList{"telemetry", "parameter", "hasValue", "currentValue"})) << destroy;
        EXPECT_EQ(proxy.telemetry(), nullptr);
        EXPECT_EQ(proxy.parameter(), nullptr);
        EXPECT_EQ(proxy.timeSeries(), nullptr);
        EXPECT_FALSE(proxy.hasValue());
        EXPECT_EQ(proxy.currentValue(), QVariant(-1.0));
        if (!destroy) {
            // The old parameter is no longer followed.
            freq->setHistoricValue(kest::Value::fromDouble(4));
            EXPECT_EQ(log.take(), QStringList());
        }
    }
}

TEST(ParameterProxy, AnotherTelemetryChoosesAgain)
{
    auto a = paramsfixture::telemetry(record({}));
    auto b = paramsfixture::telemetry(record({}));
    auto none = paramsfixture::telemetry(record({}));
    TelemetryParameter* freqA = addParameter(*a, "Freq", 4, kest::Value::fromDouble(1));
    TelemetryParameter* freqB = addParameter(*b, "Freq", 4, kest::Value::fromDouble(2));
    ParameterSelector selector;
    selector.setName(QStringLiteral("Freq"));
    TelemetryParameterProxy proxy;
    append(proxy, &selector);
    proxy.setTelemetry(a.get());
    SignalLog log(proxy);
    proxy.setTelemetry(a.get());
    EXPECT_EQ(log.take(), QStringList()) << "the same telemetry";
    proxy.setTelemetry(b.get());
    EXPECT_EQ(log.take(), QStringList{"telemetry"} + kSelected);
    EXPECT_EQ(proxy.parameter(), freqB);
    EXPECT_EQ(proxy.currentValue(), QVariant(2.0));
    freqA->setHistoricValue(kest::Value::fromDouble(5));
    EXPECT_EQ(log.take(), QStringList()) << "the first telemetry's parameter is no longer followed";
    proxy.setTelemetry(none.get());
    EXPECT_EQ(log.take(), (QStringList{"telemetry", "parameter", "hasValue", "currentValue"}));
    EXPECT_EQ(proxy.parameter(), nullptr);
}

TEST(ParameterProxy, SelectorListBehavesAsAQmlList)
{
    ParameterSelector a, b, c;
    TelemetryParameterProxy proxy;
    QQmlListProperty<ParameterSelector> list = proxy.selectors();
    list.append(&list, &a);
    list.append(&list, &b);
    EXPECT_EQ(list.count(&list), 2);
    EXPECT_EQ(list.at(&list, 1), &b);
    list.replace(&list, 0, &c);
    EXPECT_EQ(list.at(&list, 0), &c);
    list.removeLast(&list);
    EXPECT_EQ(list.count(&list), 1);
    list.clear(&list);
    EXPECT_EQ(list.count(&list), 0);

    // QML owns the selectors: one deleted while listed is passed over, and
    // the value of a parameter it chose comes untransformed.
    auto telemetry = paramsfixture::telemetry(record({}));
    addParameter(*telemetry, "Freq", 4, kest::Value::fromDouble(4));
    auto* doubling = new ParameterSelector;
    doubling->setName(QStringLiteral("Freq"));
    doubling->setValueScalar(2);
    list.append(&list, doubling);
    proxy.setTelemetry(telemetry.get());
    EXPECT_EQ(proxy.currentValue(), QVariant(8.0));
    delete doubling;
    EXPECT_EQ(list.at(&list, 0), nullptr);
    EXPECT_EQ(proxy.currentValue(), QVariant(4.0));
    proxy.reselect();
    EXPECT_EQ(proxy.parameter(), nullptr);
}

TEST(ParameterSelector, SettersAnnounceTheirOwnChangeThenTheCriteria)
{
    TelemetrySeries series(nullptr, 1, QStringLiteral("s"), {});
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* property;
        QVariant value;
        bool changesAgain; // setting the same value once more counts as a change
    } cases[] = {
        {"appName", QStringLiteral("main"), false},
        {"deviceType", QStringLiteral("TX*"), false},
        {"name", QStringLiteral("Freq"), false},
        {"timeSeries", QVariant::fromValue(&series), false},
        {"valueBitmask", 0xFFF7U, false},
        {"valueBitset", 16U, false},
        {"valueScalar", 0.001, false},
        {"valueScalar", kNaN, true},
    };
    for (const auto& c : cases) {
        ParameterSelector selector;
        QStringList order;
        const int notify =
            selector.metaObject()->property(selector.metaObject()->indexOfProperty(c.property)).notifySignalIndex();
        QSignalSpy own(&selector, selector.metaObject()->method(notify));
        QObject::connect(&selector, &ParameterSelector::criteriaChanged,
                         [&] { order << QString::number(own.count()) + " criteria"; });
        EXPECT_TRUE(selector.setProperty(c.property, c.value)) << c.property;
        EXPECT_EQ(order, QStringList{"1 criteria"}) << c.property;
        selector.setProperty(c.property, c.value);
        EXPECT_EQ(own.count(), c.changesAgain ? 2 : 1) << c.property;
        EXPECT_EQ(order.size(), c.changesAgain ? 2 : 1) << c.property;
    }
    // From NaN back to a number is a change, too.
    ParameterSelector selector;
    selector.setValueScalar(kNaN);
    QSignalSpy criteria(&selector, &ParameterSelector::criteriaChanged);
    selector.setValueScalar(1.0);
    EXPECT_EQ(criteria.count(), 1);
    EXPECT_EQ(selector.valueScalar(), 1.0);
}

// The chart list: which series it shows in which order, where that is kept
// per device, and how layout files and resets change it.

#include "LayoutFixture.h"

#include "charts/FilteredSeriesList.h"
#include "charts/LayoutStorage.h"
#include "charts/TelemetryLists.h"
#include "core/nvdb/NVDB.h"
#include "qtvalue/QtValue.h"
#include "session/TelemetrySeries.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace layoutfixture;

namespace {

const QStringList kNames = {"Freq", "Temp", "Volt", "Phase", "Drift", "Load", "Fan", "Rail", "Gain"};

class ChartList : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(environment.isValid());
        EXPECT_EQ(warnings.take(), QStringList());
    }
    void TearDown() override { EXPECT_EQ(warnings.testerFindings(), QStringList()); }

    // A list over a telemetry of the record, its series named as kNames.
    void open(const kest::Value& deviceRecord, bool usePreferences = true)
    {
        telemetry = layoutfixture::telemetry(deviceRecord, kNames, true);
        series.setTelemetry(telemetry.get());
        list = std::make_unique<FilteredSeriesList>();
        tester = std::make_unique<QAbstractItemModelTester>(list.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
        list->setUsePreferences(usePreferences);
        list->setStorageName(QStringLiteral("largeTiles"));
        list->setSourceModel(&series);
    }

    // The names of the shown series, top first.
    QStringList shown() const
    {
        QStringList names;
        for (int row = 0; row < list->rowCount(); ++row) {
            const auto* s = qobject_cast<TelemetrySeries*>(list->index(row, 0).data(256).value<QObject*>());
            names << (s != nullptr ? s->name() : QStringLiteral("<none>"));
        }
        return names;
    }

    kest::Value stored(const char* key) { return store()->get(QtValue::fromStdString(key)); }
    void store(const char* key, const QStringList& names)
    {
        store()->set(QtValue::fromStdString(key), textList(names));
    }
    kest::NVDB* store() { return environment.preferences().store(); }

    Warnings warnings;
    DevtestEnvironment environment{packFolder()};
    std::unique_ptr<Telemetry> telemetry;
    TelemetrySeriesList series;
    std::unique_ptr<FilteredSeriesList> list;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

constexpr const char* kOtherSerialKey = "telemetry.largeTiles.sn_SN1.a_other";
constexpr const char* kOtherTypeKey = "telemetry.largeTiles.d_LX_1.a_other";

} // namespace

TEST_F(ChartList, IncludePutsNewChartsOnTopUpToTheCapacity)
{
    open(kOther); // no pack default for this application
    EXPECT_EQ(list->capacity(), 8);
    EXPECT_EQ(shown(), QStringList());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(list->include(kNames.at(i)), 0) << "a new chart goes on top";
    EXPECT_EQ(shown(), (QStringList{"Rail", "Fan", "Load", "Drift", "Phase", "Volt", "Temp", "Freq"}));

    EXPECT_EQ(list->include(QStringLiteral("Gain")), -1) << "the list is full";
    EXPECT_EQ(shown().size(), 8);
    EXPECT_EQ(list->include(QStringLiteral("Volt")), 5) << "already shown: its row";
    EXPECT_EQ(shown().at(5), QStringLiteral("Volt"));
    EXPECT_EQ(list->include(QStringLiteral("Nothing")), -1);
    EXPECT_EQ(texts(stored(kOtherSerialKey)), shown());
    EXPECT_EQ(texts(stored(kOtherTypeKey)), shown());

    list->exclude(QStringLiteral("volt"));
    EXPECT_FALSE(shown().contains(QStringLiteral("Volt")));
    EXPECT_EQ(texts(stored(kOtherTypeKey)), shown());
    // A name in other letter case shows the series, but no row has exactly
    // that name.
    EXPECT_EQ(list->include(QStringLiteral("GAIN")), -1);
    EXPECT_EQ(shown().first(), QStringLiteral("Gain"));
    EXPECT_EQ(list->includedNames().first(), QStringLiteral("GAIN"));
    EXPECT_TRUE(list->moveItem(0, 1)) << "a name in other case is movable";
    EXPECT_EQ(shown().at(1), QStringLiteral("Gain"));
}

TEST_F(ChartList, MovesAreShownAndStoredAtBothKeys)
{
    open(kOther);
    for (const char* name : {"Volt", "Temp", "Freq"})
        list->include(QString::fromLatin1(name));
    ASSERT_EQ(shown(), (QStringList{"Freq", "Temp", "Volt"}));
    QSignalSpy moved(list.get(), &QAbstractItemModel::rowsMoved);

    EXPECT_TRUE(list->moveItem(2, 0));
    EXPECT_EQ(shown(), (QStringList{"Volt", "Freq", "Temp"}));
    EXPECT_EQ(texts(stored(kOtherSerialKey)), shown());
    EXPECT_EQ(texts(stored(kOtherTypeKey)), shown());
    EXPECT_TRUE(list->moveItem(0, 2));
    EXPECT_EQ(shown(), (QStringList{"Freq", "Temp", "Volt"}));
    EXPECT_EQ(texts(stored(kOtherSerialKey)), shown());
    EXPECT_EQ(texts(stored(kOtherTypeKey)), shown());
    EXPECT_EQ(moved.count(), 2);

    for (const auto& [from, to] : {std::pair{1, 1}, {-1, 0}, {0, 3}, {3, 0}})
        EXPECT_FALSE(list->moveItem(from, to)) << from << " to " << to;
    EXPECT_EQ(shown(), (QStringList{"Freq", "Temp", "Volt"}));
}

TEST_F(ChartList, LoadsTheSerialKeyThenTheTypeKeyThenThePackDefault)
{
    const kest::Value mainRecord = record({{"type", "LX-1"}, {"app", "main"}, {"serial", "SN1"}});
    const char* serialKey = "telemetry.largeTiles.sn_SN1.a_main";
    const char* typeKey = "telemetry.largeTiles.d_LX_1.a_main";

    open(mainRecord);
    EXPECT_EQ(shown(), (QStringList{"Temp", "Freq"})) << "nothing stored: the pack default";

    store(typeKey, {"Volt", "Unknown", "phase"});
    open(mainRecord);
    EXPECT_EQ(shown(), (QStringList{"Volt", "Phase"})) << "the type key; names without a series dropped";

    store(serialKey, {"Drift"});
    open(mainRecord);
    EXPECT_EQ(shown(), QStringList{"Drift"}) << "the serial key wins";

    open(mainRecord, false);
    EXPECT_EQ(shown(), (QStringList{"Temp", "Freq"})) << "without the preferences only the pack default";
    list->include(QStringLiteral("Load"));
    EXPECT_EQ(texts(stored(serialKey)), QStringList{"Drift"}) << "nothing stored either";

    // The factory variant of the pack default.
    open(record({{"type", "LX-1"}, {"app", "main"}, {"authMode", "Factory"}}));
    EXPECT_EQ(shown(), QStringList{"Volt"});

    // No device type and no serial: no keys, no default, no charts.
    open(record({{"app", "main"}}));
    EXPECT_EQ(shown(), QStringList());
    EXPECT_EQ(list->include(QStringLiteral("Freq")), 0);
}

TEST_F(ChartList, KeysFollowTheDeviceRecord)
{
    const QByteArray seventy(70, 'x');
    const QByteArray cut(64, 'x');
    const struct {
        const char* label;
        kest::Value record;
        QByteArray typeKey;
        QByteArray serialKey;
    } cases[] = {
        {"factory mode", record({{"type", "LX-1"}, {"app", "main"}, {"serial", "S"}, {"authMode", "Factory"}}),
         "telemetry.largeTiles.d_LX_1.a_main.m_factory", "telemetry.largeTiles.sn_S.a_main.m_factory"},
        {"customer mode", record({{"type", "LX-1"}, {"app", "main"}, {"serial", "S"}, {"authMode", "CusTomer"}}),
         "telemetry.largeTiles.d_LX_1.a_main", "telemetry.largeTiles.sn_S.a_main"},
        {"another mode", record({{"type", "LX-1"}, {"app", "main"}, {"serial", "S"}, {"authMode", "Service Desk"}}),
         "telemetry.largeTiles.d_LX_1.a_main.m_service_desk", "telemetry.largeTiles.sn_S.a_main.m_service_desk"},
        {"blank, hyphen, dot and non-ASCII", record({{"type", "a b-c.d\xc3\xa9"}, {"app", "x.y"}, {"serial", "1-2"}}),
         "telemetry.largeTiles.d_a_b_c_d__.a_x_y", "telemetry.largeTiles.sn_1_2.a_x_y"},
        {"no app", record({{"type", "LX-1"}, {"serial", "S"}}), "telemetry.largeTiles.d_LX_1.a_",
         "telemetry.largeTiles.sn_S.a_"},
        {"no serial", record({{"type", "LX-1"}, {"app", "main"}}), "telemetry.largeTiles.d_LX_1.a_main", ""},
        {"no type", record({{"app", "main"}, {"serial", "S"}}), "", "telemetry.largeTiles.sn_S.a_main"},
    };
    for (const auto& c : cases) {
        open(c.record);
        ASSERT_EQ(list->include(QStringLiteral("Gain")), 0) << c.label;
        EXPECT_EQ(layoutStorage::typeKey("telemetry.largeTiles", telemetry.get()), c.typeKey) << c.label;
        EXPECT_EQ(layoutStorage::serialKey("telemetry.largeTiles", telemetry.get()), c.serialKey) << c.label;
        for (const QByteArray& key : {c.typeKey, c.serialKey}) {
            if (!key.isEmpty()) {
                EXPECT_EQ(texts(stored(key.constData())).value(0), QStringLiteral("Gain"))
                    << c.label << " " << key.constData();
            }
        }
    }
    // Each part is cut to 64 bytes, the storage name too, and loses its dots.
    open(record({{"type", seventy.constData()}, {"app", "main"}}));
    list->setStorageName(QString::fromLatin1("large.Tiles" + seventy));
    list->include(QStringLiteral("Temp"));
    const QByteArray key = "telemetry.large_Tiles" + QByteArray(53, 'x') + ".d_" + cut + ".a_main";
    EXPECT_EQ(texts(stored(key.constData())), QStringList{"Temp"}) << key.constData();
}

TEST_F(ChartList, LayoutFilesOfTheWrongShapeWarnAndChangeNothing)
{
    Files files;
    open(kOther);
    list->include(QStringLiteral("Temp"));
    list->include(QStringLiteral("Freq"));
    const QStringList before = shown();
    const struct {
        const char* name;
        QByteArray text;
        QString warning; // %1: the file name
    } cases[] = {
        {"list.kcl", R"(["Freq", "Volt"])", "%1: Unexpected format"},
        {"nocharts.kcl", R"({"layout": [{"name": "G"}]})", "%1: Unexpected format"},
        {"number.kcl", R"({"charts": ["Freq", 5]})", "%1: Unexpected format"},
        {"chartsmap.kcl", R"({"charts": {"a": "Freq"}})", "%1: Unexpected format"},
        {"empty.kcl", "", "%1: Failed to read"},
    };
    warnings.take();
    for (const auto& c : cases) {
        const QUrl url = files.write(QString::fromLatin1(c.name), c.text);
        list->loadCustomLayout(url);
        EXPECT_EQ(warnings.take(), QStringList{c.warning.arg(QString::fromLatin1(c.name))}) << c.name;
        EXPECT_EQ(shown(), before) << c.name;
    }
    list->loadCustomLayout(files.missing(QStringLiteral("missing.kcl")));
    EXPECT_EQ(warnings.take(), QStringList{"missing.kcl: Failed to open"});

    list->loadCustomLayout(
        files.write(QStringLiteral("broken.kcl"), "{\n  \"charts\": [\n    \"Freq\" \"Volt\"]\n}\n"));
    const QStringList parse = warnings.take();
    ASSERT_EQ(parse.size(), 1);
    EXPECT_TRUE(parse.first().startsWith(QLatin1String("broken.kcl:3 "))) << parse.first().toStdString();
    EXPECT_GT(parse.first().size(), QStringLiteral("broken.kcl:3 ").size()) << "the parser's message follows";
    EXPECT_EQ(shown(), before);

    list->loadCustomLayout(QUrl(QStringLiteral("http://example.invalid/layout.kcl")));
    EXPECT_EQ(warnings.take(), QStringList()) << "no local file: nothing at all";
    EXPECT_EQ(texts(stored(kOtherTypeKey)), before);
}

TEST_F(ChartList, LayoutFileAppliesWithoutSavingAndResetBringsTheStoredListBack)
{
    Files files;
    open(kOther);
    list->include(QStringLiteral("Temp"));
    warnings.take();
    list->loadCustomLayout(
        files.write(QStringLiteral("good.kcl"), R"({"charts": ["volt", "Nothing", "Fan"], "layout": [], "other": 1})"));
    EXPECT_EQ(warnings.take(), QStringList());
    EXPECT_EQ(shown(), (QStringList{"Volt", "Fan"}));
    EXPECT_EQ(texts(stored(kOtherTypeKey)), QStringList{"Temp"}) << "a file's list is not stored";
    list->loadCustomLayout(files.write(QStringLiteral("none.kcl"), R"({"charts": []})"));
    EXPECT_EQ(shown(), QStringList()) << "an empty list hides every chart";

    list->resetLayout();
    EXPECT_EQ(shown(), QStringList());
    EXPECT_EQ(texts(stored(kOtherTypeKey)), QStringList{"Temp"}) << "a reset is not stored";
    // Another telemetry of the same device brings the stored list back.
    auto again = layoutfixture::telemetry(kOther, kNames, true);
    series.setTelemetry(again.get());
    EXPECT_EQ(shown(), QStringList{"Temp"});
    // Without any telemetry there is nothing to show.
    series.setTelemetry(nullptr);
    EXPECT_EQ(list->rowCount(), 0);
}

TEST_F(ChartList, TheSourceGoingClearsTheCharts)
{
    open(kOther);
    auto other = std::make_unique<TelemetrySeriesList>();
    other->setTelemetry(telemetry.get());
    list->setSourceModel(other.get());
    EXPECT_EQ(list->include(QStringLiteral("Temp")), 0);
    other.reset();
    EXPECT_EQ(list->includedNames(), QStringList());
    EXPECT_EQ(list->rowCount(), 0);
    // Back on a series list of the same device: the stored list returns.
    list->setSourceModel(&series);
    EXPECT_EQ(list->includedNames(), QStringList{"Temp"}) << "the stored list is back";
}

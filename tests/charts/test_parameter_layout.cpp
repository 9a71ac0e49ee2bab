// The parameter groups: where parameters are placed, the order and filter
// of each group, and where layouts come from and are kept.

#include "LayoutFixture.h"

#include "charts/ParameterGroupModel.h"
#include "charts/ParameterLayoutModel.h"
#include "core/kcl/Kcl_Compiler.h"
#include "core/nvdb/NVDB.h"
#include "qtvalue/QtValue.h"
#include "session/TelemetryParameter.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace layoutfixture;

namespace {

constexpr const char* kTypeKey = "telemetry.layout.d_LX_1.a_other";
constexpr const char* kSerialKey = "telemetry.layout.sn_SN1.a_other";

kest::Value literal(const char* text)
{
    kest::Kcl_Compiler compiler;
    return compiler.parseLiteral(text, int(strlen(text)));
}

class ParameterLayout : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(environment.isValid());
        EXPECT_EQ(warnings.take(), QStringList());
        tester =
            std::make_unique<QAbstractItemModelTester>(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }

    // Sets a telemetry of the record with parameters of these names.
    void open(const kest::Value& deviceRecord, const QStringList& names)
    {
        telemetry = layoutfixture::telemetry(deviceRecord, names, false);
        model.setStorageName(QStringLiteral("telemetry.layout"));
        model.setTelemetry(telemetry.get());
    }

    // "name: member member ..." per shown group, with "-" for a collapsed one.
    QStringList rows() const
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            QString line = index.data(256).toString() + (index.data(257).toBool() ? ":" : "-:");
            auto* group = qobject_cast<ParameterGroupModel*>(index.data(258).value<QObject*>());
            for (const QString& name : names(group))
                line += QLatin1Char(' ') + name;
            out << line;
        }
        return out;
    }

    static QStringList names(const QAbstractItemModel* group)
    {
        QStringList out;
        for (int row = 0; group != nullptr && row < group->rowCount(); ++row) {
            const auto* p = qobject_cast<TelemetryParameter*>(group->index(row, 0).data().value<QObject*>());
            out << (p != nullptr ? p->nameText() : QStringLiteral("<none>"));
        }
        return out;
    }

    ParameterGroupModel* group(int row) const
    {
        return qobject_cast<ParameterGroupModel*>(model.index(row, 0).data(258).value<QObject*>());
    }

    void TearDown() override { EXPECT_EQ(warnings.testerFindings(), QStringList()); }

    kest::NVDB* store() { return environment.preferences().store(); }
    kest::Value stored(const char* key) { return store()->get(QtValue::fromStdString(key)); }
    void store(const char* key, const char* layout) { store()->set(QtValue::fromStdString(key), literal(layout)); }

    Warnings warnings;
    DevtestEnvironment environment{packFolder()};
    std::unique_ptr<Telemetry> telemetry;
    ParameterLayoutModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(ParameterLayout, WithoutAnyLayoutEveryParameterGoesIntoParameters)
{
    model.setExpandedByDefault(false); // the built-in group is expanded all the same
    open(kOther, {"Volt", "Freq", "Temp"});
    EXPECT_EQ(rows(), QStringList{"Parameters: Volt Freq Temp"});
    const char* expected = R"([{"expanded":true,"glob":"*","members":["Volt","Freq","Temp"],"name":"Parameters"}])";
    EXPECT_EQ(print(stored(kTypeKey)), expected);
    EXPECT_EQ(print(stored(kSerialKey)), expected);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, 256), QVariant(QStringLiteral("Group Name")));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, 257), QVariant(QStringLiteral("Expanded")));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, 258), QVariant(QStringLiteral("Group Model")));
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, 256).isValid());
    EXPECT_EQ(model.roleNames(), (QHash<int, QByteArray>{{256, "groupName"}, {257, "expanded"}, {258, "groupModel"}}));
}

TEST_F(ParameterLayout, GroupsAreShownInLayoutOrderAndMembersInMemberOrder)
{
    store(kTypeKey, R"([{"name": "First", "members": ["P1", "P2"]}, {"name": "Second", "glob": "*"}])");
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    open(kOther, {"P3", "P2", "P1"});
    EXPECT_EQ(rows(), (QStringList{"First: P1 P2", "Second: P3"}));
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0) << "Second came first";
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 0) << "First went before it";

    // A later parameter finds its place among the members.
    telemetry->addParameter(0, "P0", 4, false, 1.0, {}, {});
    EXPECT_EQ(rows(), (QStringList{"First: P1 P2", "Second: P3 P0"}));
    EXPECT_EQ(texts(literal("[]")), QStringList());
    const kest::Value saved = stored(kTypeKey);
    EXPECT_EQ(texts(saved.at(2).get(QtValue::fromString(QStringLiteral("members")))), (QStringList{"P3", "P0"}));
}

TEST_F(ParameterLayout, ListedNamesGoToEveryListingGroupAndGlobsToTheFirstMatch)
{
    store(kTypeKey, R"([{"name": "A", "members": ["Volt", "temp"], "glob": "T*"},
                        {"name": "B", "members": ["Volt"], "glob": "F*"},
                        {"name": "C", "glob": "F*"},
                        {"name": "D", "glob": "*"}])");
    open(kOther, {"Volt", "Freq", "Temp", "Load"});
    // Volt is listed twice; Freq only caught by globs, by the first; Temp is
    // listed in other case, so its group takes it by glob, once.
    EXPECT_EQ(rows(), (QStringList{"A: Volt Temp", "B: Volt Freq", "D: Load"}));
    const kest::Value saved = stored(kTypeKey);
    EXPECT_EQ(texts(saved.at(1).get(QtValue::fromString(QStringLiteral("members")))), (QStringList{"Volt", "temp"}));
    EXPECT_EQ(texts(saved.at(2).get(QtValue::fromString(QStringLiteral("members")))), (QStringList{"Volt", "Freq"}));
    EXPECT_EQ(texts(saved.at(3).get(QtValue::fromString(QStringLiteral("members")))), QStringList());
}

TEST_F(ParameterLayout, ExpandedFlagsAreReadEditedAndStored)
{
    model.setExpandedByDefault(false);
    store(kTypeKey, R"([{"name": "Shut", "members": ["A"]}, {"name": "Open", "members": ["B"], "expanded": 1},
                        {"name": "Text", "members": ["C"], "expanded": "yes"}])");
    open(kOther, {"A", "B", "C"});
    EXPECT_EQ(rows(), (QStringList{"Shut-: A", "Open: B", "Text-: C"}));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const QModelIndex open = model.index(1, 0);
    EXPECT_TRUE(model.setData(open, false, 257));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{257});
    EXPECT_EQ(print(stored(kTypeKey).at(2).get(QtValue::fromString(QStringLiteral("expanded")))), "false");
    EXPECT_TRUE(model.setData(open, false, 257));
    EXPECT_EQ(changed.count(), 1) << "the same value: no signal";
    EXPECT_TRUE(model.setData(open, true, Qt::EditRole));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(model.setData(open, false, 256));
    EXPECT_FALSE(model.setData(model.index(3, 0), false, 257));
    EXPECT_TRUE(model.flags(open).testFlag(Qt::ItemIsEditable));
}

TEST_F(ParameterLayout, NameFilterAndDragsMoveTheDraggedParameter)
{
    store(kTypeKey, R"([{"name": "G", "glob": "*"}])");
    open(kOther, {"Freq1", "Temp", "Freq2", "Freq3"});
    ParameterGroupModel* g = group(0);
    ASSERT_NE(g, nullptr);
    QAbstractItemModelTester groupTester(g, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(names(g), (QStringList{"Freq1", "Temp", "Freq2", "Freq3"}));

    model.setNameFilter(QStringLiteral("fREQ"));
    EXPECT_EQ(names(g), (QStringList{"Freq1", "Freq2", "Freq3"}));
    // The third shown row is Freq3, though the third member is Freq2.
    EXPECT_TRUE(g->moveParameter(2, 0));
    EXPECT_EQ(names(g), (QStringList{"Freq3", "Freq1", "Freq2"}));
    EXPECT_EQ(texts(stored(kTypeKey).at(1).get(QtValue::fromString(QStringLiteral("members")))),
              (QStringList{"Freq3", "Freq1", "Temp", "Freq2"}));
    model.setNameFilter(QString());
    EXPECT_EQ(names(g), (QStringList{"Freq3", "Freq1", "Temp", "Freq2"}));

    // Without a filter: the third onto the first.
    EXPECT_TRUE(g->moveParameter(2, 0));
    EXPECT_EQ(names(g), (QStringList{"Temp", "Freq3", "Freq1", "Freq2"}));
    EXPECT_EQ(texts(stored(kTypeKey).at(1).get(QtValue::fromString(QStringLiteral("members")))),
              (QStringList{"Temp", "Freq3", "Freq1", "Freq2"}));
    EXPECT_TRUE(g->moveParameter(0, 3));
    EXPECT_EQ(names(g), (QStringList{"Freq3", "Freq1", "Freq2", "Temp"}));
    for (const auto& [from, to] : {std::pair{1, 1}, {-1, 0}, {0, 4}})
        EXPECT_FALSE(g->moveParameter(from, to)) << from << " to " << to;
}

TEST_F(ParameterLayout, StoredLayoutsByKeyAndResets)
{
    // A plain serial is read from its key.
    store(kSerialKey, R"([{"name": "Serial", "glob": "*"}])");
    store(kTypeKey, R"([{"name": "Type", "glob": "*"}])");
    open(kOther, {"A"});
    EXPECT_EQ(rows(), QStringList{"Serial: A"});
    EXPECT_EQ(print(stored(kTypeKey)), print(stored(kSerialKey))) << "saved at both keys";

    // A serial with a hyphen is not read back, but its sanitized key is written.
    const char* hyphenKey = "telemetry.layout.sn_SN_2.a_other";
    store(hyphenKey, R"([{"name": "Hyphen", "glob": "*"}])");
    store(kTypeKey, R"([{"name": "Type", "glob": "*"}])");
    open(record({{"type", "LX-1"}, {"app", "other"}, {"serial", "SN-2"}}), {"A", "B"});
    EXPECT_EQ(rows(), QStringList{"Type: A B"});
    EXPECT_EQ(print(stored(hyphenKey)), print(stored(kTypeKey)));

    // The pack default, and its factory variant.
    open(record({{"type", "LX-1"}, {"app", "main"}}), {"Freq", "Temp", "Volt"});
    EXPECT_EQ(rows(), QStringList{"Pack-: Volt Freq Temp"});
    open(record({{"type", "LX-1"}, {"app", "main"}, {"authMode", "factory"}}), {"Freq"});
    EXPECT_EQ(rows(), QStringList{"Factory: Freq"});

    // A reset ignores what is stored: the pack default, else "Parameters".
    store("telemetry.layout.d_LX_1.a_main", R"([{"name": "Mine", "glob": "*"}])");
    open(record({{"type", "LX-1"}, {"app", "main"}}), {"Freq", "Temp"});
    EXPECT_EQ(rows(), QStringList{"Mine: Freq Temp"});
    model.resetLayout();
    EXPECT_EQ(rows(), QStringList{"Pack-: Freq Temp"});
    open(kOther, {"A"});
    EXPECT_EQ(rows(), QStringList{"Serial: A"});
    model.resetLayout();
    EXPECT_EQ(rows(), QStringList{"Parameters: A"});

    // The telemetry going empties the rows; the next one fills them again.
    telemetry.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.telemetry(), nullptr);
    open(kOther, {"B"});
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(ParameterLayout, LayoutFilesApplyAndSuspendSaving)
{
    Files files;
    open(kOther, {"Freq", "Temp"});
    const std::string before = print(stored(kTypeKey));
    warnings.take();

    model.loadCustomLayout(files.write(QStringLiteral("layout.kcl"),
                                       R"({"charts": ["Freq"], "layout": [{"name": "File", "series": ["Temp"]},
                                           {"name": "Rest", "glob": "*", "expanded": true}]})"));
    EXPECT_EQ(warnings.take(), QStringList());
    EXPECT_EQ(rows(), (QStringList{"File: Temp", "Rest: Freq"}));
    EXPECT_TRUE(model.setData(model.index(0, 0), false, 257));
    telemetry->addParameter(0, "Volt", 4, false, 1.0, {}, {});
    EXPECT_EQ(rows(), (QStringList{"File-: Temp", "Rest: Freq Volt"}));
    EXPECT_EQ(print(stored(kTypeKey)), before) << "nothing is saved while a file is in force";
    model.resetLayout();
    EXPECT_EQ(print(stored(kTypeKey)), before) << "a reset keeps the file in force";

    // A document that is the list itself.
    model.loadCustomLayout(files.write(QStringLiteral("list.kcl"), R"([{"name": "Listed", "glob": "*"}])"));
    EXPECT_EQ(rows(), QStringList{"Listed: Freq Temp Volt"});

    // The next telemetry ends it: saving again.
    open(kOther, {"Load"});
    EXPECT_NE(print(stored(kTypeKey)), before);
}

TEST_F(ParameterLayout, LayoutFilesOfTheWrongShapeWarnAndChangeNothing)
{
    Files files;
    store(kTypeKey, R"([{"name": "Kept", "glob": "*"}])");
    open(kOther, {"Freq"});
    const std::string before = print(stored(kTypeKey));
    const struct {
        const char* name;
        QByteArray text;
        QString warning;
    } cases[] = {
        {"empty-list.kcl", R"({"layout": []})", "%1: Unexpected format"},
        {"string.kcl", R"({"layout": [{"name": "G"}, "H"]})", "%1: Unexpected format"},
        {"nolayout.kcl", R"({"charts": ["Freq"]})", "%1: Unexpected format"},
        {"number.kcl", "5", "%1: Unexpected format"},
        {"empty.kcl", "", "%1: Failed to read"},
    };
    warnings.take();
    for (const auto& c : cases) {
        model.loadCustomLayout(files.write(QString::fromLatin1(c.name), c.text));
        EXPECT_EQ(warnings.take(), QStringList{c.warning.arg(QString::fromLatin1(c.name))}) << c.name;
        EXPECT_EQ(rows(), QStringList{"Kept: Freq"}) << c.name;
    }
    model.loadCustomLayout(files.missing(QStringLiteral("gone.kcl")));
    EXPECT_EQ(warnings.take(), QStringList{"gone.kcl: Failed to open"});
    model.loadCustomLayout(files.write(QStringLiteral("bad.kcl"), "[\n{\"name\": \"G\",\n \"glob\" \"*\"}]"));
    const QStringList parse = warnings.take();
    ASSERT_EQ(parse.size(), 1);
    EXPECT_TRUE(parse.first().startsWith(QLatin1String("bad.kcl:3 "))) << parse.first().toStdString();
    EXPECT_EQ(print(stored(kTypeKey)), before) << "nothing stored after a warning";
    // Saving still works: no file is in force.
    EXPECT_TRUE(model.setData(model.index(0, 0), false, 257));
    EXPECT_NE(print(stored(kTypeKey)), before);
}

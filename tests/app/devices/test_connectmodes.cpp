#include "app/devices/ConnectModesModel.h"

#include "tagdb/TagDB.h"
#include "qtvalue/QtValue.h"
#include "tests/app/devices/DeviceModelsFixture.h"
#include "tests/app/devices/KclLiteral.h"
#include "tests/support/MessageCapture.h"

#include <QAbstractItemModelTester>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// The process-wide default hint as it was before any test made a model.
int g_defaultHintAtStart = -1;

class DefaultHintAtStart : public ::testing::Environment
{
public:
    void SetUp() override { g_defaultHintAtStart = ConnectModesModel::DefaultHint.load(); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new DefaultHintAtStart);

// The database of the connection-mode fixture, default segment.
std::unique_ptr<TagDB> modesDatabase()
{
    auto database = std::make_unique<TagDB>();
    const kest::Value errors = database->loadFile("", devicemodels::fixturePath("db/connectmodes.tdb").toStdString());
    EXPECT_EQ(errors.size(), 0);
    return database;
}

// Reaches rows the model does not have, as a stale index would.
class ModesProbe : public ConnectModesModel
{
public:
    using ConnectModesModel::ConnectModesModel;
    using QAbstractItemModel::createIndex;
};

struct ExpectedMode {
    const char* name;
    const char* text;
    int hint;
    bool baudAccepted;
    bool baudRequired;
    bool baudDetectable;
    QVariantList baudList;
    int defaultBaud;
    bool factoryModeSupported;
};

// The fixture's modes as the model must list them: by priority, equal
// priorities in the byte order of their names, no priority last.
const ExpectedMode kExpectedModes[] = {
    {"any", "Any device", 47, false, false, true, {}, 0, true},         // "ANY": names ignore case
    {"Tarn", "Tarn", 8, false, false, true, {}, 0, true},               // 20: "T" sorts before "a"
    {"alpha", "Nimb or T3", 5, false, false, true, {}, 0, true},        // "nimb | t3"
    {"zfactory", "Tarn (factory)", 8, false, false, true, {}, 0, true}, // the variant for factory = "1"
    {"nimb", "Nimb", 1, true, false, true, {}, 0, false},               // "nimb|foo"; "fms" false
    {"terminal", "Serial terminal", 16, true, true, false, {9600, 19200, 115200}, 9600, true},
    {"plain", "Tessel3", 32, false, false, true, {}, 0, true}, // no priority; a baudList not a list
};

void expectModes(const ConnectModesModel& model)
{
    ASSERT_EQ(model.rowCount(), int(std::size(kExpectedModes)));
    for (int row = 0; row < model.rowCount(); ++row) {
        const ExpectedMode& e = kExpectedModes[row];
        SCOPED_TRACE(e.name);
        const ConnectMode* mode = model.getMode(row);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->name(), QLatin1String(e.name));
        EXPECT_EQ(mode->text(), QLatin1String(e.text));
        EXPECT_EQ(mode->hint(), e.hint);
        EXPECT_EQ(mode->baudAccepted(), e.baudAccepted);
        EXPECT_EQ(mode->baudRequired(), e.baudRequired);
        EXPECT_EQ(mode->baudDetectable(), e.baudDetectable);
        EXPECT_EQ(mode->baudList(), e.baudList);
        for (const QVariant& rate : mode->baudList())
            EXPECT_EQ(rate.metaType().id(), QMetaType::Int);
        EXPECT_EQ(mode->defaultBaud(), e.defaultBaud);
        EXPECT_EQ(mode->factoryModeSupported(), e.factoryModeSupported);
        EXPECT_EQ(mode->parent(), &model);
    }
}

TEST(ParseDetectHints, OrsTheTrimmedNames)
{
    struct Case {
        const char* text;
        int mask;
    };
    const Case cases[] = {
        {"nimb | t3", 5},
        {"ANY", 47},
        {"nimb|foo", 1},
        {"foo", 0},
        {"", 0},
        {"|", 0},
        {" Tarn |terminal| TESSEL3 ", 8 | 16 | 32},
        {"t3|t3", 4},
        {"nimb t3", 0}, // one name with a blank inside
        {"any|terminal", 47 | 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDetectHints(c.text), c.mask) << '"' << c.text << '"';
}

TEST(ConnectModesModel, ListsTheDatabaseModesByPriority)
{
    MessageCapture quiet; // the tester asks for roles the model does not know
    const auto database = modesDatabase();
    ConnectModesModel model(database.get(), nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    expectModes(model);

    // Of the two modes marked "default", the later name wins.
    EXPECT_EQ(ConnectModesModel::DefaultHint.load(), 32);
    EXPECT_EQ(model.property("DefaultHint").toInt(), 32);
}

TEST(ConnectModesModel, RowsAndLookups)
{
    const auto database = modesDatabase();
    ModesProbe model(database.get(), nullptr);
    ASSERT_EQ(model.rowCount(), 7);

    EXPECT_EQ(model.findRowByHint(5), 2);
    EXPECT_EQ(model.findRowByHint(8), 1) << "the first row of a hint";
    EXPECT_EQ(model.findRowByHint(47), 0);
    EXPECT_EQ(model.findRowByHint(2), -1);
    EXPECT_EQ(model.findRowByHint(0), -1);

    EXPECT_EQ(model.getMode(-1), nullptr);
    EXPECT_EQ(model.getMode(model.rowCount()), nullptr);
    EXPECT_EQ(model.getMode(0)->name(), "any");

    const QModelIndex first = model.index(2, 0);
    EXPECT_EQ(model.data(first, ConnectModesModel::TextRole), QVariant(QStringLiteral("Nimb or T3")));
    EXPECT_EQ(model.data(first, Qt::DisplayRole), QVariant(QStringLiteral("Nimb or T3")));
    EXPECT_EQ(model.data(first, Qt::EditRole), QVariant(QStringLiteral("Nimb or T3")));
    EXPECT_EQ(model.data(first, ConnectModesModel::HintRole), QVariant(5));
    EXPECT_EQ(model.data(first, ConnectModesModel::ModeRole).value<ConnectMode*>(), model.getMode(2));

    // A row out of range: empty text, hint 0, no mode.
    for (const QModelIndex& index : {model.createIndex(7, 0), model.createIndex(-1, 0)}) {
        EXPECT_EQ(model.data(index, ConnectModesModel::TextRole), QVariant(QString()));
        EXPECT_EQ(model.data(index, ConnectModesModel::HintRole), QVariant(0));
        EXPECT_EQ(model.data(index, ConnectModesModel::ModeRole).value<ConnectMode*>(), nullptr);
    }
    EXPECT_FALSE(model.data(model.createIndex(0, 1), ConnectModesModel::TextRole).isValid());

    MessageCapture capture;
    EXPECT_FALSE(model.data(first, Qt::ToolTipRole).isValid());
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("ConnectModesModel: unrecognized role")), 1);
    EXPECT_FALSE(model.data(model.createIndex(0, 1), Qt::ToolTipRole).isValid());
    EXPECT_EQ(capture.messages().size(), 1) << "a column other than 0 answers without a warning";

    const QHash<int, QByteArray> names{{256, "text"}, {257, "hint"}, {258, "mode"}};
    EXPECT_EQ(model.roleNames(), names);
    struct Header {
        int role;
        QVariant text;
    };
    const Header headers[] = {{0, "text"}, {2, "text"}, {256, "text"}, {257, "hint"}, {258, "mode"}, {1, {}}};
    for (const Header& h : headers)
        EXPECT_EQ(model.headerData(0, Qt::Horizontal, h.role), h.text) << h.role;
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, 0).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical, 0).isValid());
}

// The connect row's rule: a serial address's settings go with the mode.
struct AddressCase {
    const char* typed;
    int row;            // 0: no baud; 4: a baud accepted; 5: a baud required; 7: no mode
    const char* opened; // empty: refused
};

const AddressCase kAddressCases[] = {
    {"com3:9600", 0, "com3"}, // cut, letter case kept
    {"COM3", 0, "COM3"},
    {"COM3x:9600,8N1", 0, "COM3x"}, // cut at the first colon, whatever precedes it
    {"/dev/pts/4:9600", 0, "/dev/pts/4"},
    {"COM3:115200", 4, "COM3:115200"},
    {"COM3", 4, "COM3"},
    {"COM3", 5, ""}, // refused: no baud rate
    {"/dev/ttyUSB0", 5, ""},
    {"COM3:9600", 5, "COM3:9600"},
    {"127.0.0.1:5025", 5, "127.0.0.1:5025"}, // not serial: as typed in every mode
    {"127.0.0.1:5025", 0, "127.0.0.1:5025"},
    {"COMPORT", 5, "COMPORT"},         // no digit after "COM"
    {" COM3:9600 ", 0, " COM3:9600 "}, // blanks first: no serial address
    {"", 5, ""},
    {"com3:9600", 7, "com3"}, // no mode takes no baud rate
    {"COM3", 7, "COM3"},
};

TEST(ConnectModesModel, AddressToOpenFollowsTheModesBaudRules)
{
    const auto database = modesDatabase();
    ConnectModesModel model(database.get(), nullptr);
    ASSERT_EQ(model.rowCount(), 7);
    ASSERT_FALSE(model.getMode(0)->baudAccepted());
    ASSERT_TRUE(model.getMode(4)->baudAccepted());
    ASSERT_FALSE(model.getMode(4)->baudRequired());
    ASSERT_TRUE(model.getMode(5)->baudRequired());
    for (const AddressCase& c : kAddressCases) {
        EXPECT_EQ(model.addressToOpen(c.row, QString::fromUtf8(c.typed)), QString::fromUtf8(c.opened))
            << '"' << c.typed << "\" in row " << c.row;
    }
}

// Many modes of few priorities: the order among equals is still the names'.
TEST(ConnectModesModel, EqualPrioritiesKeepTheNameOrderInALongList)
{
    TagDB database;
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
        names << name;
        kest::Value mode = kclLiteral(R"({"hint": "nimb"})");
        mode.set(kest::Value::fromStatic("text"), QtValue::fromString(name), false);
        mode.set(kest::Value::fromStatic("priority"), kest::Value(int32_t((i * 7) % 3)), false);
        database.add("", ("connectMode." + name).toStdString(), {}, mode);
    }
    ConnectModesModel model(&database, nullptr);
    ASSERT_EQ(model.rowCount(), 40);
    QStringList expected;
    for (int priority = 0; priority < 3; ++priority) {
        for (int i = 0; i < 40; ++i) {
            if ((i * 7) % 3 == priority)
                expected << names.at(i);
        }
    }
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.getMode(row)->name();
    EXPECT_EQ(shown, expected);
}

TEST(ConnectModesModel, WithoutModesIsEmptyAndKeepsTheDefaultHint)
{
    EXPECT_EQ(g_defaultHintAtStart, 47) << "any device until a model finds a default mode";

    ConnectModesModel::DefaultHint.store(12);
    TagDB empty;
    empty.add("", "other.entry", {}, kclLiteral(R"({"text": "x", "hint": "nimb", "default": true})"));
    ConnectModesModel model(&empty, nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.findRowByHint(1), -1);
    EXPECT_EQ(model.getMode(0), nullptr);
    EXPECT_EQ(ConnectModesModel::DefaultHint.load(), 12);

    ConnectModesModel none(nullptr, nullptr);
    EXPECT_EQ(none.rowCount(), 0);
    EXPECT_EQ(ConnectModesModel::DefaultHint.load(), 12);
}

// Device detection makes a model on the device port's thread while the
// pages make theirs on the GUI thread.
TEST(ConnectModesModel, MadeOnAWorkerThreadAlongsideTheGuiThread)
{
    const auto database = modesDatabase();
    std::atomic<bool> go{false};
    std::vector<QString> workerTexts;
    int workerHintRow = -2;
    bool workerOwnsItsModes = false;
    std::thread worker([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int round = 0; round < 20; ++round) {
            auto model = std::make_unique<ConnectModesModel>(database.get(), nullptr);
            workerTexts.clear();
            for (int row = 0; row < model->rowCount(); ++row)
                workerTexts.push_back(model->getMode(row)->text());
            workerHintRow = model->findRowByHint(16);
            workerOwnsItsModes = model->getMode(0)->thread() == QThread::currentThread();
        }
    });
    go.store(true);
    for (int round = 0; round < 20; ++round) {
        ConnectModesModel model(database.get(), nullptr);
        expectModes(model);
    }
    worker.join();

    ASSERT_EQ(workerTexts.size(), std::size(kExpectedModes));
    for (size_t i = 0; i < workerTexts.size(); ++i)
        EXPECT_EQ(workerTexts[i], QLatin1String(kExpectedModes[i].text));
    EXPECT_EQ(workerHintRow, 5);
    EXPECT_TRUE(workerOwnsItsModes);
    EXPECT_EQ(ConnectModesModel::DefaultHint.load(), 32);
}

} // namespace

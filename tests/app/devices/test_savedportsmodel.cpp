#include "app/devices/SavedPortsModel.h"

#include "app/settings/Preferences.h"
#include "tests/app/models/StoreListTestSupport.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/ModelTestSupport.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using namespace storetest;

namespace {

const QString kKey = QStringLiteral("app.tarn.savedPorts");
using Ports = QList<QPair<QString, QString>>;

class SavedPortsFixture : public ::testing::Test
{
protected:
    void make(const kest::Value& stored = kest::Value())
    {
        if (!stored.isNull())
            m_store.set(key(kKey), stored);
        m_saves.reset();
        m_tester.reset();
        m_model.reset();
        m_model = std::make_unique<SavedPortsModel>(&m_store);
        m_tester = modeltest::watch(m_model.get());
        m_model->setPrefName(kKey);
        m_saves = std::make_unique<KeyCounter>(m_store, kKey);
        m_inserted = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::rowsInserted);
        m_changed = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::dataChanged);
        m_reset = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::modelReset);
    }

    Ports shown() const
    {
        Ports ports;
        for (int r = 0; r < m_model->rowCount(); ++r) {
            const QModelIndex i = m_model->index(r, 0);
            ports.append({m_model->data(i, SavedPortsModel::NameRole).toString(),
                          m_model->data(i, SavedPortsModel::AddressRole).toString()});
        }
        return ports;
    }

    MessageCapture m_quiet; // the model tester asks for roles the model does not know
    kest::NVDB m_store;
    std::unique_ptr<SavedPortsModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<KeyCounter> m_saves;
    std::unique_ptr<QSignalSpy> m_inserted, m_changed, m_reset;
};

TEST_F(SavedPortsFixture, AddPortAppendsAnUnnamedPortOnce)
{
    struct Case {
        const char* name;
        Ports before;
        QString added;
        Ports after;
    };
    const Case cases[] = {
        {"a new address", {{"bench", "COM1"}}, "COM2", {{"bench", "COM1"}, {"", "COM2"}}},
        {"an unnamed address again", {{"", "COM2"}}, "COM2", {{"", "COM2"}}},
        {"a named address again, unnamed", {{"bench", "COM2"}}, "COM2", {{"bench", "COM2"}, {"", "COM2"}}},
        {"an address in other letter case", {{"", "COM2"}}, "com2", {{"", "COM2"}, {"", "com2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(portList(c.before));
        m_model->addPort(c.added);
        EXPECT_EQ(shown(), c.after);
        EXPECT_EQ(storedPorts(m_store, kKey), c.after);
        const bool added = c.after.size() > c.before.size();
        EXPECT_EQ(m_inserted->count(), added ? 1 : 0);
        EXPECT_EQ(m_saves->count, added ? 1 : 0);
        if (added) {
            EXPECT_EQ(m_inserted->first().at(1).toInt(), int(c.before.size())); // the last row
        }
    }
}

// The store's notice of the model's own write reloads a list equal to the
// rows: views keep the row changes the model reported.
TEST_F(SavedPortsFixture, ItsOwnChangesReachViewsAsRowChangesNeverAsAReset)
{
    struct Case {
        const char* name;
        std::function<void(SavedPortsModel&)> change;
        Ports after;
    };
    const Case cases[] = {
        {"an address saved",
         [](SavedPortsModel& m) { m.addPort(QStringLiteral("COM9")); },
         {{"bench", "COM1"}, {"", "COM2"}, {"", "COM9"}}},
        {"a row removed", [](SavedPortsModel& m) { m.remove(0); }, {{"", "COM2"}}},
        {"a row renamed",
         [](SavedPortsModel& m) { m.setData(m.index(1, 0), QStringLiteral("scope"), 256); },
         {{"bench", "COM1"}, {"scope", "COM2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(portList({{"bench", "COM1"}, {"", "COM2"}}));
        c.change(*m_model);
        EXPECT_EQ(shown(), c.after);
        EXPECT_EQ(storedPorts(m_store, kKey), c.after);
        EXPECT_EQ(m_reset->count(), 0);
    }
}

// A change made by another writer is taken as a new list.
TEST_F(SavedPortsFixture, AnotherWritersListResetsTheRows)
{
    make(portList({{"bench", "COM1"}}));
    m_store.set(key(kKey), portList({{"bench", "COM1"}, {"", "COM2"}}));
    EXPECT_EQ(shown(), (Ports{{"bench", "COM1"}, {"", "COM2"}}));
    EXPECT_EQ(m_reset->count(), 1);
}

TEST_F(SavedPortsFixture, AddingTwiceGivesOneRow)
{
    make();
    m_model->addPort(QStringLiteral("192.168.0.9:5025"));
    m_model->addPort(QStringLiteral("192.168.0.9:5025"));
    EXPECT_EQ(shown(), (Ports{{"", "192.168.0.9:5025"}}));
    EXPECT_EQ(storedPorts(m_store, kKey), shown());
    EXPECT_EQ(m_inserted->count(), 1);
}

TEST_F(SavedPortsFixture, SetDataRenamesOnly)
{
    struct Case {
        const char* name;
        int row, column, role;
        QVariant value;
        bool result;
        QString newName; // of row 0
        int saves;
    };
    const Case cases[] = {
        {"name role", 0, 0, 256, QStringLiteral("rack"), true, "rack", 1},
        {"edit role", 0, 0, Qt::EditRole, QStringLiteral("rack"), true, "rack", 1},
        {"the current name", 0, 0, 256, QStringLiteral("bench"), true, "bench", 0},
        {"address role", 0, 0, 257, QStringLiteral("COM9"), false, "bench", 0},
        {"display role", 0, 0, Qt::DisplayRole, QStringLiteral("rack"), false, "bench", 0},
        {"no index", 0, -1, 256, QStringLiteral("rack"), false, "bench", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(portList({{"bench", "COM1"}, {"", "COM2"}}));
        const QModelIndex index = c.column == 0 ? m_model->index(c.row, 0) : QModelIndex();
        EXPECT_EQ(m_model->setData(index, c.value, c.role), c.result);
        EXPECT_EQ(shown(), (Ports{{c.newName, "COM1"}, {"", "COM2"}}));
        EXPECT_EQ(storedPorts(m_store, kKey), shown());
        EXPECT_EQ(m_saves->count, c.saves);
        EXPECT_EQ(m_changed->count(), c.saves);
        if (c.saves == 1) {
            const auto args = m_changed->first();
            EXPECT_EQ(args.at(0).value<QModelIndex>().row(), 0);
            EXPECT_EQ(args.at(1).value<QModelIndex>().row(), 0);
            EXPECT_EQ(args.at(2).value<QList<int>>(), QList<int>{256});
        }
    }
}

TEST_F(SavedPortsFixture, SetDataOutsideTheRowsIsRefused)
{
    make(portList({{"bench", "COM1"}}));
    const QModelIndex stale = m_model->index(0, 0);
    m_model->remove(0);
    EXPECT_FALSE(m_model->setData(stale, QStringLiteral("rack"), 256));
    EXPECT_TRUE(storedPorts(m_store, kKey).isEmpty());
}

TEST_F(SavedPortsFixture, RemoveDropsOneRowAndSaves)
{
    make(portList({{"a", "COM1"}, {"b", "COM2"}, {"c", "COM3"}}));
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
    for (int bad : {-1, 3})
        m_model->remove(bad);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(m_saves->count, 0);
    m_model->remove(1);
    EXPECT_EQ(shown(), (Ports{{"a", "COM1"}, {"c", "COM3"}}));
    EXPECT_EQ(storedPorts(m_store, kKey), shown());
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.first().at(1).toInt(), 1);
    EXPECT_EQ(removed.first().at(2).toInt(), 1);
}

TEST_F(SavedPortsFixture, StoredElementsOfTheWrongKindAreSkipped)
{
    kest::Value list = portList({{"bench", "COM1"}});
    kest::Value noAddress = kest::Value::makeMap();
    noAddress.set(kest::Value::fromStatic("name"), QtValue::fromString(QStringLiteral("lost")), true);
    list.append(noAddress, true);
    kest::Value numberAddress = kest::Value::makeMap();
    numberAddress.set(kest::Value::fromStatic("address"), kest::Value(int32_t(7)), true);
    list.append(numberAddress, true);
    kest::Value numberName = kest::Value::makeMap();
    numberName.set(kest::Value::fromStatic("name"), kest::Value(int32_t(7)), true);
    numberName.set(kest::Value::fromStatic("address"), QtValue::fromString(QStringLiteral("COM5")), true);
    list.append(numberName, true);
    list.append(QtValue::fromString(QStringLiteral("COM6")), true); // not a map
    make(list);
    EXPECT_EQ(shown(), (Ports{{"bench", "COM1"}, {"", "COM5"}}));
    EXPECT_EQ(m_saves->count, 0); // a reload saves nothing

    m_store.set(key(kKey), QtValue::fromString(QStringLiteral("COM1")));
    EXPECT_EQ(m_model->rowCount(), 0);
}

TEST_F(SavedPortsFixture, TwoModelsOnOneKeyStayInStep)
{
    make();
    SavedPortsModel other(&m_store);
    QAbstractItemModelTester tester(&other, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy name(&other, &SavedPortsModel::prefNameChanged);
    other.setPrefName(kKey);
    other.setPrefName(kKey);
    EXPECT_EQ(name.count(), 1);

    m_model->addPort(QStringLiteral("COM4"));
    EXPECT_EQ(other.rowCount(), 1);
    other.setData(other.index(0, 0), QStringLiteral("scope"), 256);
    EXPECT_EQ(shown(), (Ports{{"scope", "COM4"}}));
}

TEST_F(SavedPortsFixture, AChangeFromAnotherThreadReloadsOnTheModelsThread)
{
    make();
    QThread* seenOn = nullptr;
    QObject::connect(
        m_model.get(), &QAbstractItemModel::modelReset, m_model.get(), [&] { seenOn = QThread::currentThread(); },
        Qt::DirectConnection);
    std::thread writer([&] { m_store.set(key(kKey), portList({{"lab", "COM8"}})); });
    writer.join();
    EXPECT_EQ(m_model->rowCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), (Ports{{"lab", "COM8"}}));
    EXPECT_EQ(seenOn, m_model->thread());
}

TEST_F(SavedPortsFixture, WithoutAStoreTheListStaysInTheModel)
{
    SavedPortsModel loose(static_cast<kest::NVDB*>(nullptr));
    QAbstractItemModelTester tester(&loose, QAbstractItemModelTester::FailureReportingMode::Fatal);
    loose.setPrefName(kKey);
    loose.addPort(QStringLiteral("COM1"));
    EXPECT_TRUE(loose.setData(loose.index(0, 0), QStringLiteral("bench"), 256));
    EXPECT_EQ(loose.data(loose.index(0, 0), Qt::DisplayRole), QVariant(QStringLiteral("bench")));
}

// Elements that QML creates find the store through the published preferences.
TEST_F(SavedPortsFixture, QmlCreatedModelsUseTheProgramsStore)
{
    {
        SavedPortsModel early; // before start-up has published the preferences
        QAbstractItemModelTester tester(&early, QAbstractItemModelTester::FailureReportingMode::Fatal);
        early.setPrefName(kKey);
        early.addPort(QStringLiteral("COM1"));
        EXPECT_TRUE(m_store.get(key(kKey)).isNull());
    }
    Preferences preferences(nullptr, &m_store);
    Preferences::setInstance(&preferences);
    SavedPortsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setPrefName(kKey);
    model.addPort(QStringLiteral("COM1"));
    EXPECT_EQ(storedPorts(m_store, kKey), (Ports{{"", "COM1"}}));
    Preferences::setInstance(nullptr);
}

TEST_F(SavedPortsFixture, RolesAndHeader)
{
    make(portList({{"bench", "COM1"}, {"", "COM2"}}));
    const QModelIndex first = m_model->index(0, 0);
    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), 256})
        EXPECT_EQ(m_model->data(first, role), QVariant(QStringLiteral("bench"))) << role;
    EXPECT_EQ(m_model->data(first, 257), QVariant(QStringLiteral("COM1")));
    EXPECT_EQ(m_model->roleNames(), (QHash<int, QByteArray>{{256, "name"}, {257, "address"}}));
    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), 256})
        EXPECT_EQ(m_model->headerData(0, Qt::Horizontal, role), QVariant(QStringLiteral("Name"))) << role;
    EXPECT_EQ(m_model->headerData(0, Qt::Horizontal, 257), QVariant(QStringLiteral("Address")));
    EXPECT_FALSE(m_model->headerData(1, Qt::Horizontal, 256).isValid());
    EXPECT_FALSE(m_model->headerData(0, Qt::Vertical, 256).isValid());
    EXPECT_FALSE(m_model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // A row that has gone; the model tester reads every role after the
    // reset that follows the save, so the messages are watched only after.
    const QModelIndex stale = m_model->index(1, 0);
    m_model->remove(1);
    MessageCapture messages;
    EXPECT_FALSE(m_model->data(first, Qt::ToolTipRole).isValid());
    EXPECT_EQ(messages.count(QtWarningMsg, QStringLiteral("SavedPortsModel: unrecognized role")), 1);
    EXPECT_FALSE(m_model->data(stale, 256).isValid());
    EXPECT_FALSE(m_model->data(QModelIndex(), 256).isValid());
    EXPECT_EQ(messages.messages().size(), 1);
}

} // namespace

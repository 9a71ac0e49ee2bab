#include "app/models/RecentFilesModel.h"

#include "tests/app/models/StoreListTestSupport.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/ModelTestSupport.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using namespace storetest;

namespace {

const QString kKey = QStringLiteral("app.recentFiles");

// A model bound to kKey of its own store, watched by Qt's model tester, with
// spies on its signals and a counter of the store's notices of the key.
class RecentFixture : public ::testing::Test
{
protected:
    void make(const QStringList& stored = {}, bool existingOnly = false)
    {
        if (!stored.isEmpty())
            storeStrings(m_store, kKey, stored);
        m_saves.reset();
        m_testers.clear();
        m_model.reset();
        m_model = watched(std::make_unique<RecentFilesModel>(&m_store));
        m_model->setExistingFilesOnly(existingOnly);
        m_model->setPrefName(kKey);
        spy();
    }

    std::unique_ptr<RecentFilesModel> watched(std::unique_ptr<RecentFilesModel> model)
    {
        m_testers.push_back(modeltest::watch(model.get()));
        return model;
    }

    void spy()
    {
        m_saves = std::make_unique<KeyCounter>(m_store, kKey);
        m_length = std::make_unique<QSignalSpy>(m_model.get(), &RecentFilesModel::lengthChanged);
        m_maxLength = std::make_unique<QSignalSpy>(m_model.get(), &RecentFilesModel::maxLengthChanged);
        m_inserted = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::rowsInserted);
        m_removed = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::rowsRemoved);
        m_moved = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::rowsMoved);
        m_reset = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::modelReset);
    }

    QStringList items() const { return column(*m_model, RecentFilesModel::PathRole); }
    QStringList stored() { return storedStrings(m_store, kKey); }

    MessageCapture m_quiet; // the model tester asks for roles the model does not know
    kest::NVDB m_store;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_testers;
    std::unique_ptr<RecentFilesModel> m_model;
    std::unique_ptr<KeyCounter> m_saves;
    std::unique_ptr<QSignalSpy> m_length, m_maxLength, m_inserted, m_removed, m_moved, m_reset;
};

TEST(RecentFilesItems, AbsolutePathsFollowTheFileSystemAndOtherItemsIgnoreCase)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"COM3", "com3", true},
        {"192.168.0.7:5025", "192.168.0.7:5025", true},
        {"tarn-lab", "TARN-LAB", true},
        {"COM3", "COM4", false},
        {"/data/run.csv", "/data/run.csv", true},
        {"/data/run.csv", "/data/run2.csv", false},
        {"data/Run.csv", "data/run.csv", true}, // relative: not a path of the system's rule
#ifndef Q_OS_WIN
        {"/data/Run.csv", "/data/run.csv", false},
        {"/dev/ttyUSB0", "/dev/TTYUSB0", false},
#else
        {"C:/Data/Run.csv", "c:/data/run.csv", true},
#endif
    };
    for (const Case& c : cases) {
        const QString a = QString::fromLatin1(c.a);
        const QString b = QString::fromLatin1(c.b);
        EXPECT_EQ(RecentFilesModel::sameItem(a, b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(RecentFilesModel::sameItem(b, a), c.same) << c.b << " / " << c.a;
    }
}

TEST_F(RecentFixture, StartsEmptyWithItsDefaults)
{
    make({"COM1", "COM2"});
    RecentFilesModel fresh(&m_store);
    QAbstractItemModelTester tester(&fresh, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(fresh.rowCount(), 0); // nothing until a key is set
    EXPECT_EQ(fresh.maxLength(), 10);
    EXPECT_FALSE(fresh.existingFilesOnly());
    EXPECT_TRUE(fresh.prefName().isEmpty());

    QSignalSpy name(&fresh, &RecentFilesModel::prefNameChanged);
    QSignalSpy length(&fresh, &RecentFilesModel::lengthChanged);
    fresh.setPrefName(kKey);
    fresh.setPrefName(kKey);
    EXPECT_EQ(column(fresh, RecentFilesModel::PathRole), QStringList({"COM1", "COM2"}));
    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(length.count(), 1);
}

TEST_F(RecentFixture, AddingAKnownItemMovesItUpWithItsStoredSpelling)
{
    struct Case {
        const char* name;
        QStringList before;
        QString added;
        QStringList after;
        int moves;
        int saves;
    };
    const Case cases[] = {
        {"an address that differs in case only, on top", {"COM3", "COM4"}, "com3", {"COM3", "COM4"}, 0, 0},
        {"the same address, second", {"COM4", "COM3", "COM5"}, "com3", {"COM3", "COM4", "COM5"}, 1, 1},
        {"the same address, last", {"COM4", "COM5", "COM3"}, "COM3", {"COM3", "COM4", "COM5"}, 1, 1},
        {"the same path, on top", {"/data/a.csv", "/data/b.csv"}, "/data/a.csv", {"/data/a.csv", "/data/b.csv"}, 0, 0},
        {"the same path, second", {"/data/a.csv", "/data/b.csv"}, "/data/b.csv", {"/data/b.csv", "/data/a.csv"}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.before);
        m_model->addRecentItem(c.added);
        EXPECT_EQ(items(), c.after);
        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(m_moved->count(), c.moves);
        if (c.moves == 1) {
            const auto args = m_moved->first();
            EXPECT_EQ(args.at(1).toInt(), args.at(2).toInt()); // one row
            EXPECT_EQ(args.at(4).toInt(), 0);                  // to the top
        }
        EXPECT_EQ(m_saves->count, c.saves);
        EXPECT_EQ(m_inserted->count() + m_removed->count() + m_length->count(), 0);
    }
}

#ifndef Q_OS_WIN
TEST_F(RecentFixture, PathsThatDifferInCaseAreTwoFilesOnLinux)
{
    make({"/data/Run.csv"});
    m_model->addRecentItem(QStringLiteral("/data/run.csv"));
    EXPECT_EQ(items(), QStringList({"/data/run.csv", "/data/Run.csv"}));
    EXPECT_EQ(stored(), items());
    EXPECT_EQ(m_length->count(), 1);

    m_model->removeRecentItem(QStringLiteral("/DATA/RUN.CSV")); // no such file
    EXPECT_EQ(items().size(), 2);
    m_model->removeRecentItem(QStringLiteral("/data/Run.csv"));
    EXPECT_EQ(items(), QStringList({"/data/run.csv"}));
}
#endif

// The store's notice of the model's own write reloads a list equal to the
// rows: views keep the moves and insertions the model reported, and can
// animate them.
TEST_F(RecentFixture, ItsOwnChangesReachViewsAsRowChangesNeverAsAReset)
{
    struct Case {
        const char* name;
        std::function<void(RecentFilesModel&)> change;
        QStringList after;
    };
    const Case cases[] = {
        {"a new item",
         [](RecentFilesModel& m) { m.addRecentItem(QStringLiteral("COM9")); },
         {"COM9", "COM1", "COM2", "COM3"}},
        {"a move", [](RecentFilesModel& m) { m.addRecentItem(QStringLiteral("com3")); }, {"COM3", "COM1", "COM2"}},
        {"a removal", [](RecentFilesModel& m) { m.removeRecentItem(QStringLiteral("COM2")); }, {"COM1", "COM3"}},
        {"a shorter list", [](RecentFilesModel& m) { m.setMaxLength(2); }, {"COM1", "COM2"}},
        {"a new item in a full list",
         [](RecentFilesModel& m) {
             m.setMaxLength(3);
             m.addRecentItem(QStringLiteral("COM9"));
         },
         {"COM9", "COM1", "COM2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make({"COM1", "COM2", "COM3"});
        c.change(*m_model);
        EXPECT_EQ(items(), c.after);
        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(m_reset->count(), 0);
    }
}

// A change made by another writer is taken as a new list.
TEST_F(RecentFixture, AnotherWritersListResetsTheRows)
{
    make({"COM1", "COM2"});
    storeStrings(m_store, kKey, {"COM2", "com1"});
    EXPECT_EQ(items(), QStringList({"COM2", "com1"}));
    EXPECT_EQ(m_reset->count(), 1);
    // Dropping duplicates writes the shorter list back, once, and that
    // write finds the rows as they are.
    storeStrings(m_store, kKey, {"COM5", "com5", "COM2"});
    EXPECT_EQ(items(), QStringList({"COM5", "COM2"}));
    EXPECT_EQ(stored(), items());
    EXPECT_EQ(m_reset->count(), 2);
}

TEST_F(RecentFixture, ANewItemGoesOnTopAndTheOldestLeavesAFullList)
{
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QStringLiteral("COM%1").arg(i + 1);
    make(ten);
    ASSERT_EQ(m_model->length(), 10);

    // The save comes after the row change: the store's notice sees it done.
    int rowsAtSave = -1;
    m_saves->watch = [&] { rowsAtSave = m_model->rowCount(); };
    m_model->addRecentItem(QStringLiteral("COM99"));
    QStringList expected = QStringList{"COM99"} + ten.mid(0, 9);
    EXPECT_EQ(items(), expected);
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(modeltest::ranges(*m_inserted), (QList<QPair<int, int>>{{0, 0}}));
    EXPECT_EQ(modeltest::ranges(*m_removed), (QList<QPair<int, int>>{{10, 10}}));
    EXPECT_EQ(m_length->count(), 0);
    EXPECT_EQ(m_saves->count, 1);
    EXPECT_EQ(rowsAtSave, 10);
}

TEST_F(RecentFixture, ANewItemInAShortListLengthensIt)
{
    make({"COM1"});
    int rowsAtSave = -1;
    m_saves->watch = [&] { rowsAtSave = m_model->rowCount(); };
    m_model->addRecentItem(QStringLiteral("COM2"));
    EXPECT_EQ(items(), QStringList({"COM2", "COM1"}));
    EXPECT_EQ(stored(), items());
    EXPECT_EQ(m_length->count(), 1);
    EXPECT_EQ(m_removed->count(), 0);
    EXPECT_EQ(rowsAtSave, 2);
    // The save comes back to the model, which shows that list already: the
    // inserted row stays, nothing is reset.
    EXPECT_EQ(m_reset->count(), 0);
    EXPECT_EQ(m_inserted->count(), 1);
}

TEST_F(RecentFixture, SetMaxLengthCutsTheList)
{
    make({"a", "b", "c", "d", "e"});
    m_model->setMaxLength(2);
    EXPECT_EQ(items(), QStringList({"a", "b"}));
    EXPECT_EQ(stored(), items());
    EXPECT_EQ(modeltest::ranges(*m_removed), (QList<QPair<int, int>>{{2, 4}}));
    EXPECT_EQ(m_length->count(), 1);
    EXPECT_EQ(m_maxLength->count(), 1);
    EXPECT_EQ(m_model->maxLength(), 2);

    m_model->setMaxLength(-5);
    EXPECT_EQ(m_model->maxLength(), 0);
    EXPECT_TRUE(items().isEmpty());
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(m_length->count(), 2);
    EXPECT_EQ(m_maxLength->count(), 2);

    m_model->setMaxLength(-1); // also 0: unchanged
    EXPECT_EQ(m_maxLength->count(), 2);
    m_model->setMaxLength(4); // growing drops nothing and saves nothing
    EXPECT_EQ(m_maxLength->count(), 3);
    EXPECT_EQ(m_length->count(), 2);
    EXPECT_EQ(m_saves->count, 2);

    // A zero-length list stays empty.
    m_model->setMaxLength(0);
    m_model->addRecentItem(QStringLiteral("f"));
    EXPECT_TRUE(items().isEmpty());
}

TEST_F(RecentFixture, AReloadDropsDuplicatesAndSavesTheShorterList)
{
    struct Case {
        const char* name;
        QStringList stored;
        QStringList shown;
    };
    const Case cases[] = {
        {"an address in other letter case", {"COM3", "com3", "COM4"}, {"COM3", "COM4"}},
        {"the same path twice", {"/data/a.csv", "/data/b.csv", "/data/a.csv"}, {"/data/a.csv", "/data/b.csv"}},
#ifndef Q_OS_WIN
        {"paths in other letter case", {"/data/A.csv", "/data/a.csv"}, {"/data/A.csv", "/data/a.csv"}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeStrings(m_store, kKey, c.stored);
        KeyCounter saves(m_store, kKey);
        RecentFilesModel model(&m_store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setPrefName(kKey);
        EXPECT_EQ(column(model, RecentFilesModel::PathRole), c.shown);
        EXPECT_EQ(stored(), c.shown);
        EXPECT_EQ(saves.count, c.shown.size() < c.stored.size() ? 1 : 0);
    }
}

TEST_F(RecentFixture, AReloadKeepsAtMostMaxLengthItems)
{
    storeStrings(m_store, kKey, {"a", "b", "c", "d"});
    RecentFilesModel model(&m_store);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setMaxLength(3);
    model.setPrefName(kKey);
    EXPECT_EQ(column(model, RecentFilesModel::PathRole), QStringList({"a", "b", "c"}));
    EXPECT_EQ(stored(), QStringList({"a", "b", "c"}));
}

TEST_F(RecentFixture, ExistingFilesOnlyDropsWhatIsGoneButNotNetworkPaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString kept = dir.filePath(QStringLiteral("kept.csv"));
    const QString deleted = dir.filePath(QStringLiteral("deleted.csv"));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    for (const QString& path : {kept, deleted}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::remove(deleted));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString network = QStringLiteral("//labserver/share/run.csv");

    // A relative path is looked up from the current folder.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    make({kept, deleted, network, QString(), folder, QStringLiteral("kept.csv"), QStringLiteral("gone.csv")});
    EXPECT_EQ(items().size(), 7); // not yet filtered
    m_model->setExistingFilesOnly(true);
    QDir::setCurrent(previous);

    const QStringList expected = {kept, network, QStringLiteral("kept.csv")};
    EXPECT_EQ(items(), expected);
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(m_length->count(), 1);
    EXPECT_EQ(m_saves->count, 1);

    // Turning it off brings nothing back.
    QSignalSpy flag(m_model.get(), &RecentFilesModel::existingFilesOnlyChanged);
    m_model->setExistingFilesOnly(false);
    m_model->setExistingFilesOnly(false);
    EXPECT_EQ(flag.count(), 1);
    EXPECT_EQ(items(), expected);
}

TEST_F(RecentFixture, StoredValuesOfTheWrongKindGiveEmptyTexts)
{
    kest::Value list = kest::Value::makeList(3);
    list.append(kest::Value(int32_t(5)), true);
    list.append(QtValue::fromString(QStringLiteral("COM3")), true);
    list.append(kest::Value::makeList(0), true);
    m_store.set(key(kKey), list);
    make();
    EXPECT_EQ(items(), QStringList({"", "COM3"})); // the second empty text is a duplicate

    m_store.set(key(kKey), QtValue::fromString(QStringLiteral("COM3")));
    EXPECT_TRUE(items().isEmpty()); // not a list
}

TEST_F(RecentFixture, AddRecentFileStoresTheCanonicalPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
    const QString file = dir.filePath(QStringLiteral("run.csv"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString canonical = QFileInfo(file).canonicalFilePath();
    make();
    m_model->addRecentFile(QString());
    EXPECT_TRUE(items().isEmpty());
    m_model->addRecentFile(dir.filePath(QStringLiteral("sub/../run.csv")));
    EXPECT_EQ(items(), QStringList({canonical}));
#ifndef Q_OS_WIN
    ASSERT_TRUE(QFile::link(file, dir.filePath(QStringLiteral("link.csv"))));
    m_model->addRecentFile(dir.filePath(QStringLiteral("link.csv")));
    EXPECT_EQ(items(), QStringList({canonical})); // the link's target, already on top
#endif
    // A file that does not exist is kept by its absolute path.
    m_model->addRecentFile(QStringLiteral("missing.csv"));
    EXPECT_EQ(items(), QStringList({QDir::current().absoluteFilePath(QStringLiteral("missing.csv")), canonical}));
    EXPECT_EQ(m_model->data(m_model->index(0, 0), Qt::DisplayRole), QVariant(QStringLiteral("missing.csv")));
}

TEST_F(RecentFixture, RemoveAndClear)
{
    make({"COM1", "COM2", "COM3"});
    m_model->removeRecentItem(QStringLiteral("com2"));
    EXPECT_EQ(items(), QStringList({"COM1", "COM3"}));
    EXPECT_EQ(stored(), items());
    EXPECT_EQ(modeltest::ranges(*m_removed), (QList<QPair<int, int>>{{1, 1}}));
    EXPECT_EQ(m_length->count(), 1);

    m_model->removeRecentItem(QStringLiteral("COM9"));
    EXPECT_EQ(m_length->count(), 1);
    EXPECT_EQ(m_saves->count, 1);

    const int resets = m_reset->count();
    m_model->clear();
    EXPECT_TRUE(items().isEmpty());
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(m_store.get(key(kKey)).isList());
    EXPECT_GT(m_reset->count(), resets);
    EXPECT_EQ(m_length->count(), 2);
    EXPECT_EQ(m_saves->count, 2);

    m_model->clear();
    EXPECT_EQ(m_length->count(), 2);
    EXPECT_EQ(m_saves->count, 2);
}

TEST_F(RecentFixture, WithoutAStoreOrAKeyTheListStaysInTheModel)
{
    RecentFilesModel loose(static_cast<kest::NVDB*>(nullptr));
    QAbstractItemModelTester tester(&loose, QAbstractItemModelTester::FailureReportingMode::Fatal);
    loose.setPrefName(kKey);
    loose.addRecentItem(QStringLiteral("COM1"));
    loose.addRecentItem(QStringLiteral("COM2"));
    EXPECT_EQ(column(loose, RecentFilesModel::PathRole), QStringList({"COM2", "COM1"}));

    KeyCounter saves(m_store, QString());
    RecentFilesModel unnamed(&m_store);
    QAbstractItemModelTester tester2(&unnamed, QAbstractItemModelTester::FailureReportingMode::Fatal);
    unnamed.addRecentItem(QStringLiteral("COM1"));
    EXPECT_EQ(unnamed.length(), 1);
    EXPECT_EQ(saves.count, 0);
    EXPECT_FALSE(m_store.get(key(kKey)).isList());
}

TEST_F(RecentFixture, TwoModelsOnOneKeyStayInStep)
{
    make({"COM1"});
    auto other = watched(std::make_unique<RecentFilesModel>(&m_store));
    other->setPrefName(kKey);
    auto elsewhere = watched(std::make_unique<RecentFilesModel>(&m_store));
    elsewhere->setPrefName(QStringLiteral("app.tarn.recentPorts"));

    m_model->addRecentItem(QStringLiteral("COM2"));
    EXPECT_EQ(column(*other, RecentFilesModel::PathRole), QStringList({"COM2", "COM1"}));
    other->removeRecentItem(QStringLiteral("COM1"));
    EXPECT_EQ(items(), QStringList({"COM2"}));
    EXPECT_EQ(elsewhere->rowCount(), 0);

    // A key that only begins like ours is another key.
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    storeStrings(m_store, kKey + QStringLiteral("X"), {"x"});
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(RecentFixture, AChangeFromAnotherThreadReloadsOnTheModelsThread)
{
    make({"COM1"});
    QThread* seenOn = nullptr;
    QObject::connect(
        m_model.get(), &QAbstractItemModel::modelReset, m_model.get(), [&] { seenOn = QThread::currentThread(); },
        Qt::DirectConnection);
    std::thread writer([&] { storeStrings(m_store, kKey, {"COM7", "COM8"}); });
    writer.join();
    EXPECT_EQ(items(), QStringList({"COM1"})); // queued, not yet run
    QCoreApplication::processEvents();
    EXPECT_EQ(items(), QStringList({"COM7", "COM8"}));
    EXPECT_EQ(seenOn, m_model->thread());
    EXPECT_EQ(m_length->count(), 1);

    // On the model's own thread the reload runs at once.
    storeStrings(m_store, kKey, {"COM9"});
    EXPECT_EQ(items(), QStringList({"COM9"}));
}

TEST_F(RecentFixture, RolesAndHeader)
{
    make({"/data/runs/day1.csv", "COM3"});
    const QModelIndex first = m_model->index(0, 0);
    EXPECT_EQ(m_model->data(first, 256), QVariant(QStringLiteral("/data/runs/day1.csv")));
    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), 257})
        EXPECT_EQ(m_model->data(first, role), QVariant(QStringLiteral("day1.csv"))) << role;
    EXPECT_EQ(m_model->data(m_model->index(1, 0), 257), QVariant(QStringLiteral("COM3")));
    EXPECT_EQ(m_model->roleNames(), (QHash<int, QByteArray>{{256, "path"}, {257, "filename"}}));

    EXPECT_EQ(m_model->headerData(0, Qt::Horizontal, 256), QVariant(QStringLiteral("Path")));
    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), 257})
        EXPECT_EQ(m_model->headerData(0, Qt::Horizontal, role), QVariant(QStringLiteral("Filename"))) << role;
    EXPECT_FALSE(m_model->headerData(1, Qt::Horizontal, 256).isValid());
    EXPECT_FALSE(m_model->headerData(0, Qt::Vertical, 256).isValid());
    EXPECT_FALSE(m_model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // A row that has gone; the model tester reads every role after the
    // reset that follows the save, so the messages are watched only after.
    const QModelIndex stale = m_model->index(1, 0);
    m_model->removeRecentItem(QStringLiteral("COM3"));
    MessageCapture messages;
    EXPECT_FALSE(m_model->data(first, Qt::ToolTipRole).isValid());
    EXPECT_EQ(messages.count(QtWarningMsg, QStringLiteral("RecentFilesModel: unrecognized role")), 1);
    EXPECT_FALSE(m_model->data(stale, 256).isValid());
    EXPECT_FALSE(m_model->data(m_model->index(0, 1), 256).isValid());
    EXPECT_FALSE(m_model->data(QModelIndex(), 256).isValid());
    EXPECT_EQ(messages.messages().size(), 1);
}

} // namespace

#include "app/devices/DeviceToolList.h"

#include "app/settings/Preferences.h"
#include "core/nvdb/NVDB.h"
#include "device/DevicePort.h"
#include "tests/app/devices/DeviceModelsFixture.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/ModelTestSupport.h"

#include <QAbstractItemModelTester>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace devicemodels;

namespace {

struct Device {
    QString type;
    QString app = QStringLiteral("main");
    QString firmware = QStringLiteral("2.3,build 7");
    QString authMode = QStringLiteral("user");
    QString serial = QStringLiteral("0001");
    QString address = QStringLiteral("COM3");
};

void setDevice(Session& session, const Device& device)
{
    session.deviceInfo()->update(device.address, deviceRecord({{"type", device.type},
                                                               {"app", device.app},
                                                               {"swRev", device.firmware},
                                                               {"authMode", device.authMode},
                                                               {"serial", device.serial}}));
}

// What a view sees of the model: every row change and every property
// signal, in order. Rows moved report "move from>to" with to the row's new
// place; data changes name the roles, or none for all of them.
struct SignalLog {
    QStringList entries;

    explicit SignalLog(DeviceToolList* model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int) {
            entries << QStringLiteral("insert %1").arg(first);
        });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int) {
            entries << QStringLiteral("remove %1").arg(first);
        });
        QObject::connect(model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                             entries << QStringLiteral("move %1>%2").arg(from).arg(to);
                         });
        QObject::connect(model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                             EXPECT_EQ(first, last) << "one row at a time";
                             QString entry = QStringLiteral("data %1").arg(first.row());
                             for (int role : roles)
                                 entry += QStringLiteral(" %1").arg(role);
                             entries << entry;
                         });
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { entries << "reset"; });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, [this] { entries << "layout"; });
        QObject::connect(model, &DeviceToolList::currentIndexChanged,
                         [this, model] { entries << QStringLiteral("current %1").arg(model->currentIndex()); });
        QObject::connect(model, &DeviceToolList::contextChanged, [this] { entries << "context"; });
        QObject::connect(model, &DeviceToolList::sessionChanged, [this] { entries << "session"; });
        QObject::connect(model, &DeviceToolList::usePreferencesChanged, [this] { entries << "usePreferences"; });
    }
    QStringList take() { return std::exchange(entries, {}); }
};

class DeviceToolListTest : public ::testing::Test
{
protected:
    DeviceToolListTest()
    {
        model = std::make_unique<DeviceToolList>(&db.packs, &preferences, nullptr);
        tester = modeltest::watch(model.get());
        log = std::make_unique<SignalLog>(model.get());
    }

    // The model on the session's tools for a t3 device, disconnected.
    void showT3Tools()
    {
        setDevice(session, {QStringLiteral("t3-a")});
        model->setContext(QStringLiteral("tools"));
        model->setSession(&session);
        log->take();
    }

    QList<QByteArray> ids() const
    {
        QList<QByteArray> result;
        for (int row = 0; row < model->rowCount(); ++row)
            result << model->data(model->index(row, 0), DeviceToolList::IdRole).toByteArray();
        return result;
    }

    QList<bool> enabled() const
    {
        QList<bool> result;
        for (int row = 0; row < model->rowCount(); ++row)
            result << model->data(model->index(row, 0), DeviceToolList::EnabledRole).toBool();
        return result;
    }

    MessageCapture quiet; // the tester asks for roles the model does not know
    Database db;
    kest::NVDB store{nullptr};
    Preferences preferences{nullptr, &store};
    Session session{1};
    std::unique_ptr<DeviceToolList> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<SignalLog> log;
};

// The t3 device's tools, by priority: "delta" 10 and "epsilon" 20, then
// those without priority in name order.
const QList<QByteArray> kT3Tools = {"tools.delta", "tools.epsilon", "tools.alpha",  "tools.beta",
                                    "tools.gamma", "tools.t3",      "tools.version"};

TEST_F(DeviceToolListTest, RowsFromTheDatabaseFillRowByRow)
{
    setDevice(session, {QStringLiteral("t3-a")});
    model->setContext(QStringLiteral("tools"));
    EXPECT_EQ(log->take(), QStringList({"context", "current -1"})) << "no session: no rows";
    model->setSession(&session);
    EXPECT_EQ(log->take(), QStringList({"session", "insert 0", "insert 1", "insert 2", "insert 3", "insert 4",
                                        "insert 5", "insert 6", "current 0"}));
    EXPECT_EQ(ids(), kT3Tools);
    EXPECT_EQ(enabled(), QList<bool>({true, false, true, false, true, true, true}));

    const QModelIndex alpha = model->index(2, 0);
    EXPECT_EQ(model->data(alpha, DeviceToolList::TooltipRole), QVariant(QStringLiteral("The first tool")));
    EXPECT_EQ(model->data(alpha, DeviceToolList::TextRole), QVariant(QStringLiteral("Alpha")));
    EXPECT_EQ(model->data(alpha, Qt::DisplayRole), QVariant(QStringLiteral("Alpha")));
    EXPECT_EQ(model->data(alpha, Qt::EditRole), QVariant(QStringLiteral("Alpha")));
    EXPECT_EQ(model->data(alpha, DeviceToolList::IconRole), QVariant(QStringLiteral("alpha.png")));
    EXPECT_EQ(model->data(alpha, DeviceToolList::QmlRole), QVariant(QStringLiteral("AlphaTool.qml")));
    EXPECT_EQ(model->data(alpha, DeviceToolList::FuncRole), QVariant(QStringLiteral("alpha()")));
    EXPECT_EQ(model->data(alpha, DeviceToolList::EnabledRole), QVariant(true));
    const QVariant id = model->data(alpha, DeviceToolList::IdRole);
    EXPECT_EQ(id.metaType().id(), QMetaType::QByteArray);
    EXPECT_EQ(id.toByteArray(), "tools.alpha");
    EXPECT_EQ(model->data(model->index(3, 0), DeviceToolList::TooltipRole), QVariant(QString()));
}

TEST_F(DeviceToolListTest, RolesHeadersAndWarnings)
{
    showT3Tools();
    const QHash<int, QByteArray> names{{256, "tooltip"},  {257, "toolText"},    {258, "toolIcon"}, {259, "toolQml"},
                                       {260, "toolFunc"}, {261, "toolEnabled"}, {262, "toolId"}};
    EXPECT_EQ(model->roleNames(), names);
    for (auto it = names.begin(); it != names.end(); ++it)
        EXPECT_EQ(model->headerData(0, Qt::Horizontal, it.key()), QVariant(QString::fromLatin1(it.value())));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole), QVariant(QStringLiteral("toolText")));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::EditRole), QVariant(QStringLiteral("toolText")));
    EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());

    MessageCapture capture;
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::DecorationRole).isValid());
    EXPECT_EQ(capture.count(QtWarningMsg, QStringLiteral("DeviceToolList: unrecognized role")), 1);
    EXPECT_FALSE(model->data(model->index(0, 1), Qt::DecorationRole).isValid());
    EXPECT_FALSE(model->data(QModelIndex(), DeviceToolList::TextRole).isValid());
    EXPECT_EQ(capture.messages().size(), 1) << "no warning for a missing row or column";
}

TEST_F(DeviceToolListTest, TheSameToolsAgainAnnounceOnlyTheCurrentRow)
{
    showT3Tools();
    ASSERT_TRUE(model->selectById(QStringLiteral("tools.gamma")) == 4);
    log->take();
    setDevice(session, {.type = QStringLiteral("t3-a"), .serial = QStringLiteral("0002")}); // anyInfoChanged
    EXPECT_EQ(log->take(), QStringList({"current 4"}));
    EXPECT_EQ(ids(), kT3Tools);
}

TEST_F(DeviceToolListTest, ADeviceChangeReportsRemovalsChangesAndInsertions)
{
    showT3Tools();
    // The orbit pack serves orb-1: its "orbit" tool (priority 2) comes first
    // and its own "alpha" replaces the default one; "t3" no longer applies.
    setDevice(session, {QStringLiteral("orb-1")});
    EXPECT_EQ(log->take(), QStringList({"remove 5", "data 2", "insert 0", "current 1"}));
    EXPECT_EQ(ids(), QList<QByteArray>({"tools.orbit", "tools.delta", "tools.epsilon", "tools.alpha", "tools.beta",
                                        "tools.gamma", "tools.version"}));
    EXPECT_EQ(model->data(model->index(3, 0), DeviceToolList::TextRole), QVariant(QStringLiteral("Alpha (orbit)")));
    EXPECT_EQ(model->data(model->index(3, 0), DeviceToolList::TooltipRole), QVariant(QString()));

    // Back: the pack's tool leaves, the default "alpha" returns in place.
    setDevice(session, {QStringLiteral("t3-a")});
    EXPECT_EQ(log->take(), QStringList({"remove 0", "data 2", "insert 5", "current 0"}));
    EXPECT_EQ(ids(), kT3Tools);
}

TEST_F(DeviceToolListTest, APriorityChangeMovesRows)
{
    model->setUsePreferences(true);
    model->setContext(QStringLiteral("terminal.buttons"));
    preferences.set(QStringLiteral("terminal.buttons"),
                    QVariantList{QVariantMap{{"id", "a"}, {"priority", 1}}, QVariantMap{{"id", "b"}, {"priority", 2}},
                                 QVariantMap{{"id", "c"}, {"priority", 3}}});
    model->setCurrentIndex(1);
    log->take();
    preferences.set(QStringLiteral("terminal.buttons"),
                    QVariantList{QVariantMap{{"id", "a"}, {"priority", 1}}, QVariantMap{{"id", "b"}, {"priority", 2}},
                                 QVariantMap{{"id", "c"}, {"priority", 0}, {"text", "C"}}});
    EXPECT_EQ(log->take(), QStringList({"move 2>0", "data 0", "current 2"}));
    EXPECT_EQ(ids(), QList<QByteArray>({"c", "a", "b"}));
}

TEST_F(DeviceToolListTest, SelectorsOfTheDevice)
{
    struct Case {
        const char* what;
        Device device;
        bool telemetry;
        const char* id;
        bool present;
    };
    const Case cases[] = {
        {"factory by name",
         {.type = QStringLiteral("t3-a"), .authMode = QStringLiteral("FACTORY")},
         false,
         "tools.factory",
         true},
        {"factory must be the whole text",
         {.type = QStringLiteral("t3-a"), .authMode = QStringLiteral("factory,extended")},
         false,
         "tools.factory",
         false},
        {"ver is the whole firmware text",
         {.type = QStringLiteral("t3-a"), .firmware = QStringLiteral("2.3")},
         false,
         "tools.version",
         false},
        {"address",
         {.type = QStringLiteral("t3-a"), .address = QStringLiteral("10.0.0.7")},
         false,
         "tools.remote",
         true},
        {"telemetry", {QStringLiteral("t3-a")}, true, "tools.recorder", true},
        {"no telemetry", {QStringLiteral("t3-a")}, false, "tools.recorder", false},
        {"a session without port is not connectable", {QStringLiteral("t3-a")}, false, "tools.port", false},
        {"dev", {QStringLiteral("x1")}, false, "tools.t3", false},
    };
    model->setContext(QStringLiteral("tools"));
    model->setSession(&session);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.setTelemetry(c.telemetry ? new Telemetry : nullptr);
        // A new serial each time, so that the record always changes.
        Device device = c.device;
        device.serial = QString::fromLatin1(c.what);
        setDevice(session, device);
        EXPECT_EQ(ids().contains(c.id), c.present);
    }
    // The factory tool has priority 1000000: after those below, before
    // those without priority.
    setDevice(session, {.type = QStringLiteral("t3-a"), .authMode = QStringLiteral("factory")});
    EXPECT_EQ(ids().indexOf("tools.factory"), 2);

    // A device session (one with a port) is connectable.
    Session device(2);
    device.device()->attachPort(new DevicePort(device.vars(), QStringLiteral("COM3"), 47, false),
                                QStringLiteral("COM3"));
    setDevice(device, {QStringLiteral("t3-a")});
    model->setSession(&device);
    EXPECT_TRUE(ids().contains("tools.port"));
    setDevice(device, {.type = QStringLiteral("t3-a"), .app = QStringLiteral("boot")});
    EXPECT_FALSE(ids().contains("tools.port")) << "the same entry asks for the app \"main\"";
}

TEST_F(DeviceToolListTest, ATelemetryAloneDoesNotRebuild)
{
    showT3Tools();
    // A telemetry of the device on show: the device view stays as it was,
    // only the telemetry object is new.
    const Device shown{QStringLiteral("t3-a")};
    auto* telemetry = new Telemetry;
    telemetry->setAddress(shown.address);
    telemetry->onDeviceInfoChanged(QtValue(deviceRecord({{"type", shown.type},
                                                         {"app", shown.app},
                                                         {"swRev", shown.firmware},
                                                         {"authMode", shown.authMode},
                                                         {"serial", shown.serial}})));
    session.setTelemetry(telemetry);
    EXPECT_EQ(log->take(), QStringList());
    EXPECT_FALSE(ids().contains("tools.recorder"));
}

TEST_F(DeviceToolListTest, ConnectionChangesOnlyTheEnabledRole)
{
    showT3Tools();
    session.device()->setConnected(true);
    EXPECT_EQ(log->take(), QStringList({"data 1 261", "data 3 261"}));
    EXPECT_EQ(enabled(), QList<bool>({true, true, true, true, true, true, true}));

    model->setCurrentIndex(1); // epsilon needs the connection
    EXPECT_EQ(log->take(), QStringList({"current 1"}));
    session.device()->setConnected(false);
    EXPECT_EQ(log->take(), QStringList({"data 1 261", "data 3 261", "current 0"}));
    EXPECT_EQ(model->currentIndex(), 0);

    // A current row that stays enabled stays current.
    model->setCurrentIndex(4);
    log->take();
    session.device()->setConnected(true);
    session.device()->setConnected(false);
    EXPECT_EQ(log->take(), QStringList({"data 1 261", "data 3 261", "data 1 261", "data 3 261"}));

    // While connected, a rebuild keeps the connected tool current.
    session.device()->setConnected(true);
    model->setCurrentIndex(3);
    log->take();
    setDevice(session, {.type = QStringLiteral("t3-a"), .serial = QStringLiteral("0009")});
    EXPECT_EQ(log->take(), QStringList({"current 3"}));
}

TEST_F(DeviceToolListTest, ACurrentToolThatIsGoneOrDisabledFallsToTheFirstEnabledOne)
{
    showT3Tools();
    session.device()->setConnected(true);
    model->setCurrentIndex(1); // epsilon
    session.device()->setConnected(false);
    model->setCurrentIndex(5); // t3
    log->take();
    setDevice(session, {QStringLiteral("x1")}); // no "t3" tool for this device
    EXPECT_EQ(log->take(), QStringList({"remove 5", "current 0"}));
}

TEST_F(DeviceToolListTest, CurrentIndexAcceptsOnlyEnabledRowsAndNone)
{
    showT3Tools();
    ASSERT_EQ(model->currentIndex(), 0);
    for (int row : {1, 3, 7, 8, -2, 0}) // disabled, disabled, rowCount, beyond, below -1, current
        model->setCurrentIndex(row);
    EXPECT_EQ(log->take(), QStringList());
    EXPECT_EQ(model->currentIndex(), 0);
    model->setProperty("currentIndex", 6);
    model->setCurrentIndex(-1);
    EXPECT_EQ(log->take(), QStringList({"current 6", "current -1"}));
}

TEST_F(DeviceToolListTest, SelectByIdAndByName)
{
    showT3Tools();
    struct Case {
        const char* what;
        bool byName;
        const char* key;
        int row;
        int current;
    };
    const Case cases[] = {
        {"an enabled tool", false, "tools.gamma", 4, 4},
        {"the current tool again", false, "tools.gamma", 4, 4},
        {"a disabled tool", false, "tools.beta", -1, 4},
        {"an unknown tool", false, "tools.none", -1, 4},
        {"ids are compared exactly", false, "TOOLS.ALPHA", -1, 4},
        {"names without regard to case", true, "ALPHA", 2, 2},
        {"a disabled name", true, "epsilon", -1, 2},
        {"an unknown name", true, "Omega", -1, 2},
    };
    QStringList expectedLog;
    int previous = model->currentIndex();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(c.byName ? model->selectByName(key) : model->selectById(key), c.row);
        EXPECT_EQ(model->currentIndex(), c.current);
        if (c.current != previous)
            expectedLog << QStringLiteral("current %1").arg(c.current);
        previous = c.current;
    }
    EXPECT_EQ(log->take(), expectedLog);
}

TEST_F(DeviceToolListTest, AnEmptyContextResetsAndTheContextBackInsertsRows)
{
    showT3Tools();
    model->setContext(QString());
    EXPECT_EQ(log->take(), QStringList({"context", "reset", "current -1"}));
    EXPECT_EQ(model->rowCount(), 0);
    model->setContext(QString());
    EXPECT_EQ(log->take(), QStringList());
    model->setContext(QStringLiteral("tools"));
    EXPECT_EQ(log->take(), QStringList({"context", "insert 0", "insert 1", "insert 2", "insert 3", "insert 4",
                                        "insert 5", "insert 6", "current 0"}));
    EXPECT_EQ(ids(), kT3Tools);
}

TEST_F(DeviceToolListTest, ContextsAreMadeSafeBeforeTheyBecomeAPattern)
{
    setDevice(session, {QStringLiteral("t3-a")});
    model->setSession(&session);
    model->setContext(QStringLiteral("*")); // would otherwise match every entry
    EXPECT_EQ(model->rowCount(), 0);
    model->setContext(QStringLiteral("to*"));
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(DeviceToolListTest, ANewSessionIsFollowedAndTheOldOneNoLonger)
{
    showT3Tools();
    Session other(2);
    setDevice(other, {QStringLiteral("orb-1")});
    model->setSession(&other);
    EXPECT_EQ(log->take(), QStringList({"session", "remove 5", "data 2", "insert 0", "current 1"}));
    setDevice(session, {QStringLiteral("x1")});
    session.device()->setConnected(true);
    EXPECT_EQ(log->take(), QStringList());
    model->setSession(&other);
    EXPECT_EQ(log->take(), QStringList());
    model->setSession(nullptr);
    EXPECT_EQ(log->take(), QStringList({"session", "remove 0", "remove 0", "remove 0", "remove 0", "remove 0",
                                        "remove 0", "remove 0", "current -1"}));
}

TEST_F(DeviceToolListTest, ButtonsFromTheSettingsFollowTheKey)
{
    model->setContext(QStringLiteral("terminal.buttons"));
    log->take();
    model->setUsePreferences(true);
    EXPECT_EQ(log->take(), QStringList({"usePreferences", "current -1"})) << "nothing stored yet";

    preferences.set(QStringLiteral("other.key"), 1);
    EXPECT_EQ(log->take(), QStringList());

    const QVariantList buttons{
        QVariantMap{{"text", "One"}, {"script", "one()"}},
        QVariantMap{{"text", "Two"}, {"id", "two"}, {"connected", true}},
        QVariantMap{{"text", "Three"}, {"icon", "three.png"}},
        QStringLiteral("not a button"),
        QVariantMap{{"text", "Five"}, {"id", 5}},
    };
    preferences.set(QStringLiteral("terminal.buttons"), buttons);
    EXPECT_EQ(log->take(), QStringList({"insert 0", "insert 1", "insert 2", "insert 3", "current 0"}));
    EXPECT_EQ(ids(), QList<QByteArray>({"1", "two", "3", "5"}));
    EXPECT_EQ(enabled(), QList<bool>({true, false, true, true}));
    EXPECT_EQ(model->data(model->index(0, 0), DeviceToolList::FuncRole), QVariant(QStringLiteral("one()")));

    // A value that is no list gives no rows.
    preferences.set(QStringLiteral("terminal.buttons"), QStringLiteral("nothing"));
    EXPECT_EQ(log->take(), QStringList({"remove 0", "remove 0", "remove 0", "remove 0", "current -1"}));

    // Back to the database: without a session there are no rows, and the
    // key is no longer followed.
    preferences.set(QStringLiteral("terminal.buttons"), buttons);
    log->take();
    model->setUsePreferences(false);
    EXPECT_EQ(log->take(),
              QStringList({"usePreferences", "remove 0", "remove 0", "remove 0", "remove 0", "current -1"}));
    preferences.set(QStringLiteral("terminal.buttons"), QVariantList{QVariantMap{{"text", "Other"}}});
    EXPECT_EQ(log->take(), QStringList());
    EXPECT_EQ(model->rowCount(), 0);

    // Following again reads the key as it is now, and its changes.
    model->setUsePreferences(true);
    EXPECT_EQ(log->take(), QStringList({"usePreferences", "insert 0", "current 0"}));
    preferences.set(QStringLiteral("terminal.buttons"), QVariantList());
    EXPECT_EQ(log->take(), QStringList({"remove 0", "current -1"}));
}

// A current button that a new list marks as needing the connection, while
// there is none, gives way to the first enabled one.
TEST_F(DeviceToolListTest, ACurrentButtonDisabledByARebuildGivesWay)
{
    model->setContext(QStringLiteral("terminal.buttons"));
    model->setUsePreferences(true);
    preferences.set(QStringLiteral("terminal.buttons"),
                    QVariantList{QVariantMap{{"text", "A"}}, QVariantMap{{"text", "B"}}, QVariantMap{{"text", "C"}}});
    model->setCurrentIndex(1);
    log->take();
    preferences.set(QStringLiteral("terminal.buttons"),
                    QVariantList{QVariantMap{{"text", "A"}, {"connected", true}},
                                 QVariantMap{{"text", "B"}, {"connected", true}}, QVariantMap{{"text", "C"}}});
    EXPECT_EQ(log->take(), QStringList({"data 0", "data 1", "current 2"}));
    EXPECT_EQ(enabled(), QList<bool>({false, false, true}));
}

TEST_F(DeviceToolListTest, WithoutSourcesThereAreNoRows)
{
    DeviceToolList bare(nullptr, nullptr, nullptr);
    setDevice(session, {QStringLiteral("t3-a")});
    bare.setContext(QStringLiteral("tools"));
    bare.setSession(&session);
    EXPECT_EQ(bare.rowCount(), 0);
    bare.setUsePreferences(true);
    EXPECT_EQ(bare.rowCount(), 0);
    EXPECT_EQ(bare.currentIndex(), -1);
}

} // namespace

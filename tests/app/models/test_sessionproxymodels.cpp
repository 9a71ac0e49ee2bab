#include "app/models/ApplicationProxyModel.h"
#include "app/models/SessionLogProxyModel.h"

#include "app/Application.h"
#include "qtvalue/QtValue.h"
#include "session/Session.h"
#include "session/SessionLog.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/ModelTestSupport.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// ---- the session list ----

// The display role holds the Session object itself, where the model tester
// expects something it can read as text: let a session read as its title.
void letSessionsReadAsText()
{
    static const bool registered = QMetaType::registerConverter<Session*, QString>(
        [](Session* session) { return session ? session->title() : QString(); });
    ASSERT_TRUE(registered);
}

class ApplicationProxyFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        letSessionsReadAsText();
        m_app = std::make_unique<Application>();
        m_proxy = std::make_unique<ApplicationProxyModel>(m_app.get());
        m_tester = modeltest::watch(m_proxy.get());
    }

    void TearDown() override
    {
        m_tester.reset();
        m_proxy.reset();
        m_app.reset();
    }

    Session* create(const QString& title) { return m_app->createSession(title, QStringLiteral("TabFile.qml"), true); }

    Session* add(const QString& title) { return m_app->addSession(create(title)); }

    QList<int> ids() const
    {
        QList<int> result;
        for (int r = 0; r < m_proxy->rowCount(); ++r)
            result
                << qvariant_cast<Session*>(m_proxy->data(m_proxy->index(r, 0), Application::SessionRole))->sessionId();
        return result;
    }

    MessageCapture m_quiet; // the model tester asks for roles the list does not know
    std::unique_ptr<Application> m_app;
    std::unique_ptr<ApplicationProxyModel> m_proxy;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

TEST_F(ApplicationProxyFixture, WithoutFlagsEverySessionShowsInCreationOrder)
{
    for (const char* title : {"Start", "COM3", "run.csv", "Overview"})
        add(QString::fromLatin1(title))->setVisible(QByteArray(title) != "Overview");
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4}));
    EXPECT_FALSE(m_proxy->requireConnectable());
    EXPECT_FALSE(m_proxy->requireVisible());
    EXPECT_FALSE(m_proxy->rejectConnectable());
    EXPECT_FALSE(m_proxy->rejectVisible());
}

TEST_F(ApplicationProxyFixture, RequireVisibleFollowsTheSessionsVisibleFlag)
{
    add(QStringLiteral("a"));
    Session* b = add(QStringLiteral("b"));
    add(QStringLiteral("c"));
    m_proxy->setRequireVisible(true);
    QSignalSpy removed(m_proxy.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(m_proxy.get(), &QAbstractItemModel::rowsInserted);

    b->setVisible(false);
    EXPECT_EQ(ids(), (QList<int>{1, 3}));
    EXPECT_EQ(removed.count(), 1);
    b->setVisible(true);
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(inserted.count(), 1);
}

TEST_F(ApplicationProxyFixture, FlagsSelectTheSessions)
{
    struct Case {
        const char* name;
        bool requireConnectable, requireVisible, rejectConnectable, rejectVisible;
        QList<int> ids;
    };
    // Sessions 1 and 3 are visible, 2 is hidden; none has a device port.
    const Case cases[] = {
        {"none", false, false, false, false, {1, 2, 3}},
        {"require visible", false, true, false, false, {1, 3}},
        {"reject visible", false, false, false, true, {2}},
        {"require and reject visible", false, true, false, true, {}},
        {"require connectable", true, false, false, false, {}},
        {"reject connectable", false, false, true, false, {1, 2, 3}},
        {"require and reject connectable", true, false, true, false, {}},
        {"reject connectable, require visible", false, true, true, false, {1, 3}},
    };
    add(QStringLiteral("a"));
    add(QStringLiteral("b"))->setVisible(false);
    add(QStringLiteral("c"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_proxy->setRequireConnectable(c.requireConnectable);
        m_proxy->setRequireVisible(c.requireVisible);
        m_proxy->setRejectConnectable(c.rejectConnectable);
        m_proxy->setRejectVisible(c.rejectVisible);
        EXPECT_EQ(ids(), c.ids);
    }
}

TEST_F(ApplicationProxyFixture, EachSetterSignalsAChangeOnly)
{
    add(QStringLiteral("a"))->setVisible(false);
    using Setter = void (ApplicationProxyModel::*)(bool);
    using Signal = void (ApplicationProxyModel::*)();
    const struct {
        Setter set;
        Signal changed;
    } flags[] = {
        {&ApplicationProxyModel::setRequireConnectable, &ApplicationProxyModel::requireConnectableChanged},
        {&ApplicationProxyModel::setRequireVisible, &ApplicationProxyModel::requireVisibleChanged},
        {&ApplicationProxyModel::setRejectConnectable, &ApplicationProxyModel::rejectConnectableChanged},
        {&ApplicationProxyModel::setRejectVisible, &ApplicationProxyModel::rejectVisibleChanged},
    };
    for (const auto& flag : flags) {
        QSignalSpy mine(m_proxy.get(), flag.changed);
        std::vector<std::unique_ptr<QSignalSpy>> others;
        for (const auto& other : flags)
            if (other.changed != flag.changed)
                others.push_back(std::make_unique<QSignalSpy>(m_proxy.get(), other.changed));
        (m_proxy.get()->*flag.set)(false);
        EXPECT_EQ(mine.count(), 0);
        (m_proxy.get()->*flag.set)(true);
        (m_proxy.get()->*flag.set)(true);
        EXPECT_EQ(mine.count(), 1);
        // The filter applies at once: every flag set alone hides the one
        // hidden, port-less session except rejectVisible and rejectConnectable.
        const bool shows = flag.set == &ApplicationProxyModel::setRejectVisible ||
                           flag.set == &ApplicationProxyModel::setRejectConnectable;
        EXPECT_EQ(m_proxy->rowCount(), shows ? 1 : 0);
        (m_proxy.get()->*flag.set)(false);
        EXPECT_EQ(mine.count(), 2);
        EXPECT_EQ(m_proxy->rowCount(), 1);
        for (const auto& spy : others)
            EXPECT_EQ(spy->count(), 0);
    }
}

TEST_F(ApplicationProxyFixture, SortsByIdOrByDeviceAddress)
{
    Session* s1 = create(QStringLiteral("one"));
    Session* s2 = create(QStringLiteral("two"));
    Session* s3 = create(QStringLiteral("three"));
    // Listed out of creation order.
    m_app->addSession(s3);
    m_app->addSession(s1);
    m_app->addSession(s2);
    s1->deviceInfo()->update(QStringLiteral("com7"), kest::Value());
    s2->deviceInfo()->update(QStringLiteral("COM10"), kest::Value());
    s3->deviceInfo()->update(QStringLiteral("COM2"), kest::Value());
    EXPECT_EQ(ids(), (QList<int>{3, 1, 2})); // unsorted until asked

    struct Case {
        int role;
        Qt::CaseSensitivity cs;
        QList<int> ids;
    };
    const Case cases[] = {
        {Qt::DisplayRole, Qt::CaseSensitive, {1, 2, 3}},
        {Application::SessionRole, Qt::CaseSensitive, {1, 2, 3}},
        {Application::DeviceAddressRole, Qt::CaseSensitive, {2, 3, 1}},   // "COM10" < "COM2" < "com7"
        {Application::DeviceAddressRole, Qt::CaseInsensitive, {2, 3, 1}}, // the same, case folded
    };
    for (const Case& c : cases) {
        m_proxy->setSortRole(c.role);
        m_proxy->setSortCaseSensitivity(c.cs);
        m_proxy->sort(0);
        EXPECT_EQ(ids(), c.ids) << c.role << " " << int(c.cs);
    }
    // Only the case rule tells "Com5" from "COM2" and "com7".
    s1->deviceInfo()->update(QStringLiteral("Com5"), kest::Value());
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    EXPECT_EQ(ids(), (QList<int>{2, 3, 1}));
    m_proxy->setSortCaseSensitivity(Qt::CaseSensitive);
    EXPECT_EQ(ids(), (QList<int>{2, 3, 1})); // "COM10" < "COM2" < "Com5"
    s3->deviceInfo()->update(QStringLiteral("com2"), kest::Value());
    EXPECT_EQ(ids(), (QList<int>{2, 1, 3})); // "COM10" < "Com5" < "com2"
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    EXPECT_EQ(ids(), (QList<int>{2, 3, 1})); // "com10" < "com2" < "com5"
}

TEST_F(ApplicationProxyFixture, ARowWithoutASessionIsRejected)
{
    QStandardItemModel other(2, 1);
    other.setData(other.index(0, 0), QVariant::fromValue<Session*>(nullptr), Application::SessionRole);
    m_proxy->setSourceModel(&other);
    EXPECT_EQ(m_proxy->rowCount(), 0);
    m_proxy->setSourceModel(m_app.get());
}

// ---- the session log ----

// Appends a line whose time stamp differs from the line before (the log
// stamps lines with the clock, in milliseconds).
void appendDistinct(SessionLog& log, const QString& text, int verbosity)
{
    static qint64 last = 0;
    while (QDateTime::currentMSecsSinceEpoch() <= last) {
    }
    log.append(text, 0, verbosity);
    last = QDateTime::currentMSecsSinceEpoch();
}

class LogProxyFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_session = std::make_unique<Session>(7);
        m_proxy = std::make_unique<SessionLogProxyModel>();
        m_tester = modeltest::watch(m_proxy.get());
        m_proxy->setSourceModel(log());
    }

    void TearDown() override
    {
        m_tester.reset();
        m_proxy.reset();
        m_session.reset();
    }

    SessionLog* log() { return m_session->log(); }

    // Lines "v<verbosity> <n>" with the given verbosities.
    void fill(const QList<int>& verbosities)
    {
        for (int i = 0; i < verbosities.size(); ++i)
            appendDistinct(*log(), QStringLiteral("v%1 %2").arg(verbosities[i]).arg(i), verbosities[i]);
    }

    QStringList texts() const
    {
        QStringList result;
        for (int r = 0; r < m_proxy->rowCount(); ++r)
            result << m_proxy->data(m_proxy->index(r, 0), SessionLog::TextRole).toString();
        return result;
    }

    MessageCapture m_quiet; // the log echoes its lines; the model tester asks for unknown roles
    std::unique_ptr<Session> m_session;
    std::unique_ptr<SessionLogProxyModel> m_proxy;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

TEST_F(LogProxyFixture, VerbosityHidesAndShowsRowsByAReset)
{
    fill({1, 3, 2, 3, 3, 2, 1});
    EXPECT_EQ(m_proxy->verbosity(), 2);
    EXPECT_EQ(texts(), QStringList({"v1 0", "v2 2", "v2 5", "v1 6"}));

    // The console's top row at level 2, and its time.
    const int top = 1;
    const QString topText = texts().at(top);
    const QDateTime topTime = m_proxy->getTimestamp(top);
    ASSERT_TRUE(topTime.isValid());

    QSignalSpy aboutToReset(m_proxy.get(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(m_proxy.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(m_proxy.get(), &SessionLogProxyModel::verbosityChanged);
    m_proxy->setVerbosity(3);
    EXPECT_EQ(texts(), QStringList({"v1 0", "v3 1", "v2 2", "v3 3", "v3 4", "v2 5", "v1 6"}));
    EXPECT_EQ(aboutToReset.count(), 1);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    const int found = m_proxy->indexOfTimestamp(topTime);
    EXPECT_EQ(texts().value(found), topText);
    EXPECT_EQ(found, 2);

    m_proxy->setVerbosity(3);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(changed.count(), 1);

    m_proxy->setVerbosity(0);
    EXPECT_TRUE(texts().isEmpty());
    m_proxy->setVerbosity(1);
    EXPECT_EQ(texts(), QStringList({"v1 0", "v1 6"}));
    // New lines are filtered as they come.
    appendDistinct(*log(), QStringLiteral("late"), 2);
    appendDistinct(*log(), QStringLiteral("late error"), 1);
    EXPECT_EQ(texts(), QStringList({"v1 0", "v1 6", "late error"}));
}

TEST_F(LogProxyFixture, IndexOfTimestampBisects)
{
    EXPECT_EQ(m_proxy->indexOfTimestamp(QDateTime::currentDateTimeUtc()), 0); // empty
    fill({2, 2, 2, 2, 2});
    QList<QDateTime> times;
    for (int r = 0; r < 5; ++r)
        times << m_proxy->getTimestamp(r);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(m_proxy->indexOfTimestamp(times[r]), r);
        // Just before a row: that row, the first one later.
        EXPECT_EQ(m_proxy->indexOfTimestamp(times[r].addMSecs(-1)),
                  times[r].addMSecs(-1) == times.value(r - 1) ? r - 1 : r);
    }
    EXPECT_EQ(m_proxy->indexOfTimestamp(times.last().addSecs(60)), 5);
    EXPECT_EQ(m_proxy->indexOfTimestamp(times.first().addSecs(-60)), 0);
}

TEST_F(LogProxyFixture, GetTimestampOutsideTheRowsOrWithoutALogIsInvalid)
{
    fill({1, 3});
    EXPECT_TRUE(m_proxy->getTimestamp(0).isValid());
    EXPECT_EQ(m_proxy->getTimestamp(0), log()->data(log()->index(0, 0), SessionLog::TimestampRole).toDateTime());
    EXPECT_FALSE(m_proxy->getTimestamp(1).isValid()); // the hidden row is not a proxy row
    EXPECT_FALSE(m_proxy->getTimestamp(-1).isValid());

    // A model that only looks like a log.
    QStandardItemModel lookalike(1, 1);
    lookalike.setData(lookalike.index(0, 0), 1, SessionLog::VerbosityRole);
    lookalike.setData(lookalike.index(0, 0), QDateTime::currentDateTimeUtc(), SessionLog::TimestampRole);
    m_proxy->setSourceModel(&lookalike);
    ASSERT_EQ(m_proxy->rowCount(), 1);
    EXPECT_FALSE(m_proxy->getTimestamp(0).isValid());
    m_proxy->setSourceModel(log());
}

TEST_F(LogProxyFixture, CopiesLinesToTheClipboard)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    fill({2, 3, 1, 2});
    const QString t0 = m_proxy->data(m_proxy->index(0, 0), SessionLog::TimestrRole).toString();
    const QString t2 = m_proxy->data(m_proxy->index(2, 0), SessionLog::TimestrRole).toString();
    ASSERT_FALSE(t0.isEmpty());

    struct Case {
        const char* name;
        bool all;
        QList<int> rows;
        bool timestamps;
        QString text; // empty: the clipboard keeps what it had
    };
    const Case cases[] = {
        {"one row", false, {1}, false, "v1 2"},
        {"rows in the given order", false, {2, 0}, false, "v2 3\r\nv2 0"},
        {"with timestamps", false, {0, 2}, true, t0 + " | v2 0\r\n" + t2 + " | v2 3"},
        {"every row", true, {}, false, "v2 0\r\nv1 2\r\nv2 3"},
        {"rows out of range are left out", false, {5, 1, -1}, false, "v1 2"},
        {"no rows", false, {}, false, ""},
        {"only rows out of range", false, {3, -2}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard->setText(QStringLiteral("before"));
        if (c.all)
            m_proxy->copyAll(c.timestamps);
        else
            m_proxy->copyRows(c.rows, c.timestamps);
        EXPECT_EQ(clipboard->text(), c.text.isEmpty() ? QStringLiteral("before") : c.text);
    }

    m_proxy->setVerbosity(0);
    clipboard->setText(QStringLiteral("before"));
    m_proxy->copyAll(true);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
}

TEST_F(LogProxyFixture, SortingKeepsTheLogOrder)
{
    fill({2, 2, 2});
    log()->append(QStringLiteral("a first by text"), 0, 2);
    m_proxy->sort(0, Qt::AscendingOrder);
    EXPECT_EQ(texts(), QStringList({"v2 0", "v2 1", "v2 2", "a first by text"}));
    m_proxy->sort(0, Qt::DescendingOrder);
    EXPECT_EQ(texts(), QStringList({"a first by text", "v2 2", "v2 1", "v2 0"}));
}

} // namespace

/*
 * These tests check SessionVar, an element that shows one named variable from a session's
 * ValueTable and writes into it. The fixture builds a Session and an unbound element. bind()
 * attaches the session, then the name, then an optional default, and then replaces the four signal
 * spies so that each test counts only what happens after setup. The tests cover writes made on
 * another thread arriving queued, writes through the element, null writes, defaults, rebinding by
 * name and by session, and the table living on after its session.
 */
#include "app/settings/SessionVar.h"

#include "qtvalue/QtValue.h"
#include "session/Session.h"
#include "device/ValueTable.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

const QString kName = QStringLiteral("connection.pollInterval");

// An element bound to a session's variable, with spies on its four signals.
class SessionVarFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_session = std::make_unique<Session>(3);
        m_var = std::make_unique<SessionVar>();
        spy();
    }

    // Building new spies throws away earlier counts, so tests call this after any setup step whose
    // signals should not be counted.
    void spy()
    {
        m_sessionChanged = std::make_unique<QSignalSpy>(m_var.get(), &SessionVar::sessionChanged);
        m_nameChanged = std::make_unique<QSignalSpy>(m_var.get(), &SessionVar::nameChanged);
        m_defaultChanged = std::make_unique<QSignalSpy>(m_var.get(), &SessionVar::defaultValueChanged);
        m_valueChanged = std::make_unique<QSignalSpy>(m_var.get(), &SessionVar::valueChanged);
    }

    void bind(const QVariant& defaultValue = QVariant())
    {
        m_var->setSession(m_session.get());
        m_var->setName(kName);
        // An invalid default means "leave it unset", so bind() with no argument sets no default.
        if (defaultValue.isValid())
            m_var->setDefaultValue(defaultValue);
        spy();
    }

    // Refers to the table of m_session only, so it is valid only while m_session exists.
    ValueTable& table() { return *m_session->vars(); }

    std::unique_ptr<Session> m_session;
    std::unique_ptr<SessionVar> m_var;
    std::unique_ptr<QSignalSpy> m_sessionChanged, m_nameChanged, m_defaultChanged, m_valueChanged;
};

TEST_F(SessionVarFixture, ShowsTheDefaultUntilAnotherThreadStoresTheVariable)
{
    bind(15);
    EXPECT_EQ(m_var->value(), QVariant(15));

    // The table is written directly on another thread. The element's signal is queued, so it only
    // arrives when processEvents runs.
    std::thread device([this] { table().setValue(kName, kest::Value(int32_t(4))); });
    device.join();
    EXPECT_EQ(m_valueChanged->count(), 0); // queued to the element's thread
    QCoreApplication::processEvents();
    EXPECT_EQ(m_valueChanged->count(), 1);
    EXPECT_EQ(m_var->value().toInt(), 4);
}

TEST_F(SessionVarFixture, WritesGoThroughTheTableWhichAnnouncesRealChanges)
{
    bind(15);
    m_var->setValue(250);
    EXPECT_EQ(m_valueChanged->count(), 1);
    // Writing the same 250 again is no real change and emits nothing. A string written over the
    // number is a change.
    m_var->setValue(250);
    EXPECT_EQ(m_valueChanged->count(), 1);
    EXPECT_EQ(QtValue::toVariant(table().value(kName)).toInt(), 250);
    EXPECT_EQ(m_var->value().toInt(), 250);

    m_var->setValue(QStringLiteral("fast"));
    EXPECT_EQ(m_valueChanged->count(), 2);
    EXPECT_EQ(m_var->value(), QVariant(QStringLiteral("fast")));
    EXPECT_EQ(m_defaultChanged->count(), 0);
    EXPECT_EQ(m_nameChanged->count(), 0);
    EXPECT_EQ(m_sessionChanged->count(), 0);
}

TEST_F(SessionVarFixture, NullForAnUnsetVariableStoresNothing)
{
    bind(15);
    // Both a null variant and an invalid one leave the variable unset, and the element keeps
    // showing its default of 15.
    m_var->setValue(QVariant::fromValue(nullptr));
    m_var->setValue(QVariant());
    EXPECT_EQ(m_valueChanged->count(), 0);
    EXPECT_TRUE(table().value(kName).isNull());
    EXPECT_EQ(m_var->value(), QVariant(15));
}

TEST_F(SessionVarFixture, OtherVariablesDoNotAnnounceThisOne)
{
    bind(15);
    // Neither a write on this thread nor one on another thread to a different variable reaches
    // this element.
    table().setValue(QStringLiteral("connection.localEcho"), kest::Value(true));
    std::thread device([this] { table().setValue(QStringLiteral("connection.detectHint"), kest::Value(int32_t(8))); });
    device.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_valueChanged->count(), 0);
    EXPECT_EQ(m_var->value(), QVariant(15));
}

TEST_F(SessionVarFixture, SettingTheDefault)
{
    struct Case {
        const char* name;
        bool variableSet;
        QVariant newDefault;
        int defaultSignals;
        int valueSignals;
    };
    // The default is 15 before each case.
    const Case cases[] = {
        {"the same default, variable unset", false, 15, 0, 1},
        {"a new default, variable unset", false, 20, 1, 1},
        {"the same default, variable set", true, 15, 0, 0},
        {"a new default, variable set", true, 20, 1, 0},
    };
    // SetUp runs once per TEST_F, so each case calls it again to get a fresh session and element.
    // When the variable is set, the spies are replaced after the write so that only the default
    // change is counted. Even the same default announces the value when the variable is unset.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        bind(15);
        if (c.variableSet) {
            m_var->setValue(4);
            spy();
        }
        m_var->setDefaultValue(c.newDefault);
        EXPECT_EQ(m_defaultChanged->count(), c.defaultSignals);
        EXPECT_EQ(m_valueChanged->count(), c.valueSignals);
        EXPECT_EQ(m_var->defaultValue(), c.newDefault);
        EXPECT_EQ(m_var->value(), c.variableSet ? QVariant(4) : c.newDefault);
    }
}

TEST_F(SessionVarFixture, TheDefaultIsAnnouncedWithoutATableOrAName)
{
    // Even without a table or a name, the default is announced and shown. Setting the same default
    // again still announces the value, because no variable holds one.
    m_var->setDefaultValue(15);
    EXPECT_EQ(m_defaultChanged->count(), 1);
    EXPECT_EQ(m_valueChanged->count(), 1);
    m_var->setSession(m_session.get()); // a table, still no name
    spy();
    m_var->setDefaultValue(15);
    EXPECT_EQ(m_defaultChanged->count(), 0);
    EXPECT_EQ(m_valueChanged->count(), 1);
}

TEST_F(SessionVarFixture, WithoutASessionWritesAreDropped)
{
    // The element never gets a session, so the write of 99 goes nowhere and the value stays at the
    // default.
    m_var->setName(kName);
    m_var->setDefaultValue(15);
    spy();
    m_var->setValue(99);
    EXPECT_EQ(m_var->value(), QVariant(15));
    EXPECT_EQ(m_valueChanged->count(), 0);
    EXPECT_TRUE(table().value(kName).isNull());
    EXPECT_EQ(m_var->session(), nullptr);
}

TEST_F(SessionVarFixture, NameAndSessionChangesAnnounceTheValue)
{
    bind(15);
    table().setValue(QStringLiteral("connection.localEcho"), kest::Value(true));
    spy();

    // Setting the current name is silent. Switching to a set variable announces both the new name
    // and the value true.
    m_var->setName(kName);
    EXPECT_EQ(m_nameChanged->count(), 0);
    EXPECT_EQ(m_valueChanged->count(), 0);
    m_var->setName(QStringLiteral("connection.localEcho"));
    EXPECT_EQ(m_nameChanged->count(), 1);
    EXPECT_EQ(m_valueChanged->count(), 1);
    EXPECT_EQ(m_var->value(), QVariant(true));

    // Another session: its own table, and the old one is no longer heard.
    Session other(4);
    other.vars()->setValue(QStringLiteral("connection.localEcho"), kest::Value(false));
    // Setting the same session twice announces it only once. After the switch, the element reads
    // the other table and ignores writes to the first.
    m_var->setSession(&other);
    m_var->setSession(&other);
    EXPECT_EQ(m_sessionChanged->count(), 1);
    EXPECT_EQ(m_valueChanged->count(), 2);
    EXPECT_EQ(m_var->session(), &other);
    EXPECT_EQ(m_var->value(), QVariant(false));
    table().setValue(QStringLiteral("connection.localEcho"), kest::Value(int32_t(2)));
    EXPECT_EQ(m_valueChanged->count(), 2);
    other.vars()->setValue(QStringLiteral("connection.localEcho"), kest::Value(true));
    EXPECT_EQ(m_valueChanged->count(), 3);

    // Without a session, the element falls back to its default of 15 and announces it.
    m_var->setSession(nullptr);
    EXPECT_EQ(m_sessionChanged->count(), 2);
    EXPECT_EQ(m_valueChanged->count(), 4);
    EXPECT_EQ(m_var->value(), QVariant(15));
}

TEST_F(SessionVarFixture, TheTableOutlivesItsSession)
{
    bind(15);
    m_var->setValue(7);
    // vars() returns a shared pointer, so a weak reference can watch whether the table still
    // exists.
    QWeakPointer<ValueTable> weak = m_session->vars().toWeakRef();
    // Dropping the session clears session(), but the element's own reference keeps the table
    // alive. The element still reads 7 from it and can still write 8 into it.
    m_session.reset();
    ASSERT_FALSE(weak.isNull()); // the element still holds it
    EXPECT_EQ(m_var->session(), nullptr);
    EXPECT_EQ(m_var->value(), QVariant(7));
    spy();
    m_var->setValue(8);
    EXPECT_EQ(m_valueChanged->count(), 1);
    EXPECT_EQ(QtValue::toVariant(weak.toStrongRef()->value(kName)).toInt(), 8);

    // Destroying the element releases the last reference, and the table goes with it.
    m_var.reset();
    EXPECT_TRUE(weak.isNull()); // released with the last holder
}

} // namespace

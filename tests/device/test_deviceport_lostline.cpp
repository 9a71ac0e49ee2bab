// A connected device whose line ends under it, with an interface that has
// no supervision of its own: the port reports the device lost at once and
// once, however the line ended, and not for a line it closed itself.

#include "tests/device/PortTestSupport.h"
#include "tests/device/ScriptedPortTest.h"
#include "tests/support/SimProcess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using PortLostLine = ScriptedPortTest;

// The pty as a user names it: the /dev/pts path the link points to, with
// the line settings fixed (a terminal is never scanned for).
QString addressOf(const SimProcess& sim, SimProcess::Transport transport)
{
    return transport == SimProcess::Tcp
               ? sim.address()
               : QFileInfo(sim.devicePath()).canonicalFilePath() + QStringLiteral(":57600,8N1");
}

TEST_F(PortLostLine, ALineThatEndsIsALostDevice)
{
    const struct {
        const char* name;
        SimProcess::Transport transport;
        QJsonObject fault;
    } cases[] = {
        {"tcp close", SimProcess::Tcp, {{"cmd", "close"}}},
        {"tcp reset", SimProcess::Tcp, {{"cmd", "close"}, {"how", "reset"}}},
        {"tcp death", SimProcess::Tcp, {{"cmd", "die"}}},
        {"pty hang-up", SimProcess::Pty, {{"cmd", "close"}}},
        {"pty death", SimProcess::Pty, {{"cmd", "die"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim;
        ASSERT_TRUE(sim.start(QStringLiteral("terminal"), c.transport)) << sim.errorString().toStdString();
        PortHolder holder(addressOf(sim, c.transport), kTerminal);
        ASSERT_TRUE(holder.connectAndWait());
        const qsizetype before = holder.recorder().events.size();

        ASSERT_TRUE(sim.sendControlLine(QJsonDocument(c.fault).toJson(QJsonDocument::Compact)));
        ASSERT_TRUE(holder.recorder().waitFor(QStringLiteral("disconnected"), 10000))
            << holder.recorder().events.join(QLatin1Char(' ')).toStdString();
        const QStringList after = holder.recorder().events.mid(before);
        const QStringList inOrder = {QStringLiteral("logEntry:Disconnecting; Lost device"),
                                     QStringLiteral("stateChanged:Disconnected"),
                                     QStringLiteral("stateError:Lost device"), QStringLiteral("disconnected")};
        qsizetype at = -1;
        for (const QString& event : inOrder) {
            const qsizetype next = after.indexOf(event, at + 1);
            EXPECT_GT(next, at) << event.toStdString() << " in " << after.join(QLatin1Char(' ')).toStdString();
            at = std::max(at, next);
        }
        EXPECT_EQ(script.calls().last(), QStringLiteral("shutdown"));
        EXPECT_TRUE(holder.port()->deviceInfo().isNull());
        // Reported once: once the port has served a request queued after
        // the loss (any request: this one only fails), and its signals are in,
        // nothing more has come.
        holder.port()->metaCommand("none", {});
        QCoreApplication::processEvents();
        EXPECT_EQ(holder.recorder().only(QStringLiteral("stateError")).size(), 1);
        EXPECT_EQ(holder.recorder().only(QStringLiteral("logEntry")).size(), 1);
        holder.stop();
    }
}

TEST_F(PortLostLine, ALineThePortClosedItselfIsNoLostDevice)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("terminal"), SimProcess::Tcp)) << sim.errorString().toStdString();
    PortHolder holder(sim.address(), kTerminal);
    ASSERT_TRUE(holder.connectAndWait());
    holder.disconnectDevice();
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("disconnected"), 10000));
    ASSERT_TRUE(holder.recorder().waitFor(QStringLiteral("disconnected")));
    // The connect that follows finds a line of its own, and keeps it.
    holder.connectDevice();
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.recorder().events.count(QStringLiteral("connected")) == 2; }));
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("connected"), 10000));
    holder.port()->metaCommand("none", {});
    QCoreApplication::processEvents();
    EXPECT_TRUE(holder.recorder().only(QStringLiteral("stateError")).isEmpty())
        << holder.recorder().events.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(holder.recorder().events.last(), QStringLiteral("connected"));
}

} // namespace

#include "AccessibilityBus.h"

#include "ProgramDriver.h"
#include "WaitLimit.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>

namespace {

// The bus and its launcher on an idle machine take well under a second.
int busTimeoutMs() { return waitLimitMs(30000); }

} // namespace

// dbus-daemon runs as a child of the test (not detached as dbus-launch
// leaves it), so that it ends with the test however the test ends.
//
// The launcher names the accessibility bus's socket after the display
// ("at-spi/bus_1") in the user's runtime folder, or in ~/.cache without one.
// Display numbers are used again by the next X server, and a bus that ends
// removes its socket file: in a folder shared by the tests, the end of one
// test's bus took the socket of a later test's bus on the same display, so
// that nothing could reach that bus any more (every read of the tree failed
// while the program, already connected, ran on). Each bus gets a runtime
// folder of its own.
AccessibilityBus::AccessibilityBus(const QByteArray& display)
{
    if (!m_runtime.isValid()) {
        m_error = QStringLiteral("no runtime folder for the bus: ") + m_runtime.errorString();
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_session.setProcessEnvironment(env);
    m_session.setProgram(QStringLiteral("dbus-daemon"));
    m_session.setArguments(
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    m_session.setProcessChannelMode(QProcess::SeparateChannels);
    endWithParent(m_session);
    m_session.start();
    if (!m_session.waitForStarted(waitLimitMs(10000))) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_session.errorString();
        return;
    }
    QByteArray line;
    while (!line.contains('\n') && m_session.state() == QProcess::Running) {
        if (!m_session.waitForReadyRead(busTimeoutMs()))
            break;
        line += m_session.readAllStandardOutput();
    }
    m_address = QString::fromLocal8Bit(line.trimmed());
    if (m_address.isEmpty()) {
        m_error =
            QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(m_session.readAllStandardError());
        return;
    }

    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_launcher.setProgram(QStringLiteral(OSC_ATSPI_BUS_LAUNCHER));
    m_launcher.setArguments({QStringLiteral("--launch-immediately")});
    m_launcher.setProcessEnvironment(env);
    m_launcher.setProcessChannelMode(QProcess::MergedChannels);
    endWithParent(m_launcher);
    m_launcher.start();
    if (!m_launcher.waitForStarted(waitLimitMs(10000))) {
        m_error = QStringLiteral("at-spi-bus-launcher did not start: ") + m_launcher.errorString();
        return;
    }
    // A program that asked before the launcher serves would have the
    // session start a second one.
    QElapsedTimer clock;
    clock.start();
    while (!launcherServes()) {
        if (clock.elapsed() > busTimeoutMs() || m_launcher.state() != QProcess::Running) {
            m_error = QStringLiteral("at-spi-bus-launcher does not serve the bus: ") +
                      QString::fromLocal8Bit(m_launcher.readAll());
            return;
        }
        QThread::msleep(50);
    }
}

AccessibilityBus::~AccessibilityBus()
{
    // The launcher takes its own bus with it.
    stopProcess(m_launcher);
    stopProcess(m_session);
}

bool AccessibilityBus::launcherServes()
{
    QProcess ask;
    ask.setProgram(QStringLiteral("dbus-send"));
    ask.setArguments({QStringLiteral("--bus=") + m_address, QStringLiteral("--print-reply"),
                      QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                      QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.a11y.Bus")});
    ask.start();
    return ask.waitForFinished(waitLimitMs(10000)) && ask.exitCode() == 0 &&
           ask.readAllStandardOutput().contains("boolean true");
}

QList<qint64> AccessibilityBus::processIds() const
{
    QList<qint64> ids;
    for (const QProcess* process : {&m_session, &m_launcher}) {
        if (process->state() == QProcess::Running)
            ids.append(process->processId());
    }
    return ids;
}

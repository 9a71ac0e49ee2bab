#include "WindowManager.h"

#include "ProgramDriver.h"
#include "WaitLimit.h"
#include "XClient.h"

#include <QProcessEnvironment>

namespace {

// openbox manages the screen well within a second on an idle machine.
int manageTimeoutMs() { return waitLimitMs(30000); }

} // namespace

WindowManager::WindowManager(const QByteArray& display, const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.remove(QString::fromLatin1(name));
    m_process.setProgram(QStringLiteral("openbox"));
    // No session manager to talk to.
    m_process.setArguments({QStringLiteral("--sm-disable")});
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    endWithParent(m_process);
    m_process.start();
    if (!m_process.waitForStarted(waitLimitMs(10000))) {
        m_error = QStringLiteral("openbox did not start: ") + m_process.errorString();
        return;
    }
    XClient x(display);
    if (!x.waitForWindowManager(manageTimeoutMs())) {
        m_error = QStringLiteral("openbox does not manage the screen: ") + QString::fromLocal8Bit(m_process.readAll());
    }
}

WindowManager::~WindowManager() { stopProcess(m_process); }

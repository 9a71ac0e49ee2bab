#pragma once

// A window manager (openbox) on a test's X server, for tests that need one:
// it frames, places and focuses windows and answers their requests as a
// desktop does. Settings from the system (HOME is a folder of the test's).

#include <QByteArray>
#include <QProcess>
#include <QString>

class WindowManager
{
public:
    // Starts it and waits until it manages the screen.
    WindowManager(const QByteArray& display, const QString& home);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool isRunning() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    qint64 processId() const { return m_process.processId(); }

private:
    QProcess m_process;
    QString m_error;
};

#pragma once

// lrzsz's rx as the far end of a serial line, for transfers from the
// program: socat joins a pty, DIR/dev (the program's end), to a shell that
// waits at a gate, runs rx on socat's pipes, notes rx's exit status, and
// then keeps the line open, recording in DIR/after.bin whatever still
// arrives. rx runs on pipes rather than on the pty because on a terminal it
// flushes its input after every ACK, losing blocks a quick sender has
// already sent; each such loss costs seconds of rx's time-outs.
//
// rx sends its first "C" (or NAK) at once and the next only some 14 s
// later, so a sender must already be listening when the gate opens: open it
// from another thread while the sender waits (openGateAfter).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>
#include <thread>

class QProcess;

class RxLine
{
public:
    RxLine();
    ~RxLine();
    RxLine(const RxLine&) = delete;
    RxLine& operator=(const RxLine&) = delete;

    // Starts socat and the waiting shell; rxOptions go before the file
    // name ("-c" for the CRC-16). False, with errorString, on failure.
    bool start(const QStringList& rxOptions);
    QString errorString() const { return m_error; }
    // The pty DIR/dev points to: the address the program opens.
    QString devicePath() const { return m_devicePath; }
    QString folder() const { return m_dir.path(); }

    // Lets rx start. Any thread; false when the shell is not there.
    bool openGate();
    // openGate after delayMs, from a thread of its own.
    void openGateAfter(int delayMs);

    // rx's process id once it runs, or 0 after timeoutMs.
    pid_t rxPid(int timeoutMs) const;
    // rx's exit status (128 + the signal when killed), or -1 when it has
    // not ended within timeoutMs.
    int waitForRx(int timeoutMs) const;
    // Waits until rx has written at least bytes of the file; false after
    // timeoutMs.
    bool waitForReceived(qint64 bytes, int timeoutMs) const;

    // The file rx wrote, and what reached the line after rx ended.
    QByteArray received() const;
    QByteArray afterRx() const;

private:
    QString path(const char* name) const;
    QByteArray readFile(const char* name) const;

    QTemporaryDir m_dir;
    QProcess* m_socat = nullptr;
    QString m_devicePath;
    QString m_error;
    std::thread m_gate;
};

#pragma once

// A serial line for tests: socat joins two ptys, DIR/dev for the connection
// under test and DIR/peer, which this class holds open raw, as the device.
// Linux ptys take baud and stop bits but always run 8 data bits without
// parity, so only those two settings can be observed on DIR/dev.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

class QProcess;

class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // Starts socat and opens the peer end; false with errorString on failure.
    bool start();
    QString errorString() const { return m_error; }

    // DIR/dev, the link socat made.
    QString devLink() const;
    // The pty DIR/dev points to ("/dev/pts/N"): a serial address as given
    // by a user.
    QString devicePath() const { return m_devicePath; }
    pid_t socatPid() const { return m_pid; }

    // Reads from the peer end until count bytes came or timeoutMs passed.
    QByteArray readPeer(int count, int timeoutMs);
    // Everything the peer end receives within timeoutMs.
    QByteArray drainPeer(int timeoutMs) { return readPeer(1 << 20, timeoutMs); }
    bool writePeer(const QByteArray& bytes);

    // `stty -a` of DIR/dev: the settings the connection put on its end.
    QString sttyOfDev(QString* error = nullptr) const;

    // Ends socat (SIGTERM to its pid) and waits for it. Safe from any
    // thread only as far as the signal goes: call waitForSocatEnd on the
    // test's thread afterwards.
    void terminateSocat() const;
    bool waitForSocatEnd(int timeoutMs = 3000);

private:
    QTemporaryDir m_dir;
    QProcess* m_socat = nullptr;
    pid_t m_pid = 0;
    int m_peerFd = -1;
    QString m_devicePath;
    QString m_error;
};

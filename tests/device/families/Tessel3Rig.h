#pragma once

// One Tessel3 unit for a test: the simulator's tessel3 personality on
// loopback TCP (or a socat pty pair), a real connection open to it, the
// interface built over that connection, and the session-log lines the
// interface wrote since it was built.

#include "QtPrinters.h"
#include "SimProcess.h"

#include "core/value/Status.h"
#include "core/value/Value.h"
#include "device/DeviceConnection.h"
#include "device/ValueTable.h"
#include "device/families/Tessel3Interface.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>

struct LogLine {
    QString text;
    uint attributes = 0;
    int verbosity = 0;
};

// One piece of a scripted answer: sent `afterMs` after the piece before it
// (the first after the request).
struct AnswerPiece {
    QByteArray data;
    int afterMs = 0;
};

class Tessel3Rig
{
public:
    Tessel3Rig();
    ~Tessel3Rig();
    Tessel3Rig(const Tessel3Rig&) = delete;
    Tessel3Rig& operator=(const Tessel3Rig&) = delete;

    // Starts the simulator with these options and opens the connection;
    // false with errorString when either fails.
    bool start(const QStringList& options = {});
    // The same on a pty, opened by its /dev/pts path with the serial
    // settings given ("38400,8N1").
    bool startSerial(const QString& settings, const QStringList& options = {});
    QString errorString() const { return m_error; }

    // Builds the interface (a subclass when asked) over the connection and
    // collects its log lines from then on.
    template <class Interface = Tessel3Interface>
    Interface* build(const QByteArray& probeReply = QByteArray())
    {
        auto* built = new Interface(values, connection.get(), probeReply);
        adopt(built);
        return built;
    }
    // Takes an interface built elsewhere over the connection.
    void adopt(DeviceInterface* built);
    Tessel3Interface* device() const;

    // Every request with the code is answered by exactly these bytes; no
    // pieces: the usual answer again.
    bool respond(const QByteArray& code, const QList<AnswerPiece>& pieces);
    // Waits (at most 3 s) until the device has sent bytes ending with tail.
    bool waitUntilSent(const QByteArray& tail);
    // What the device received since the last call (all of it at first).
    QByteArray receivedSinceLastLook();

    // The texts of the log lines of that verbosity, in order.
    QStringList linesAt(int verbosity) const;

    SimProcess sim;
    QSharedPointer<ValueTable> values;
    std::unique_ptr<DeviceConnection> connection;
    QList<LogLine> lines;

private:
    bool open(const QString& address);

    std::unique_ptr<DeviceInterface> m_device; // before the connection goes
    QString m_error;
    qsizetype m_seen = 0;
};

// The bytes that open and close a frame (STX, ETX).
inline const QByteArray S("\x02");
inline const QByteArray E("\x03");

// What a request the unit never answered returns.
inline const kest::Value TimedOut = kest::Value::makeError(kest::StatusTimedOut, "Response timed out");

// The frame STX, inner, ETX.
QByteArray framed(const QByteArray& inner);
// A reply content as the transaction returns it.
kest::Value contentOf(const QByteArray& content);

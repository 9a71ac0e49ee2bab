#pragma once

// One simulated Tarn unit and the interface under test over a real
// connection to it: the device pack's descriptors, a parameter manager, a
// test clock and the session-log lines the interface wrote.
//
//     TarnRig rig;
//     ASSERT_TRUE(rig.open({"--set", "model=TarnA"})) << rig.error();

#include "DevtestEnvironment.h"
#include "SimProcess.h"
#include "TestClock.h"

#include "device/DeviceConnection.h"
#include "device/ParameterManager.h"
#include "device/ValueTable.h"
#include "device/families/CsTarnInterface.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TarnRig
{
public:
    struct LogLine {
        QString text;
        uint attributes = 0;
        int verbosity = 0;
    };

    TarnRig() = default;
    ~TarnRig();
    TarnRig(const TarnRig&) = delete;
    TarnRig& operator=(const TarnRig&) = delete;

    // Starts the simulator (with its options) and opens a connection to it;
    // over a pty the address carries settings ("9600,8N1").
    bool start(const QStringList& options = {}, SimProcess::Transport transport = SimProcess::Tcp,
               const QString& settings = QString());
    // Writes the bytes on the bare connection and reads until a prompt:
    // the whole answer.
    QByteArray exchange(const QByteArray& bytes);
    // What a detector gets for "*IDN?": echo, identity line and prompt.
    QByteArray probe() { return exchange(QByteArray("\x11\x18*IDN?\r\n")); }
    // Builds the interface with that answer (the opening line goes out).
    void build(const QByteArray& idnReply);
    // The parameter manager attached: initialize.
    bool attach();
    // All of it: start, probe, build, attach.
    bool open(const QStringList& options = {}, SimProcess::Transport transport = SimProcess::Tcp,
              const QString& settings = QString());

    // What the device received after the last mark (after a round trip to
    // the simulator, so that it is complete).
    QByteArray receivedSinceMark();
    void mark();
    // A control line to the simulator; false when it was refused.
    bool control(const QJsonObject& command);
    // The simulator's unit value or run-time state entry.
    QJsonValue simValue(const QString& key);

    kest::Value value(const char* name) const { return parameters.value(QString::fromLatin1(name)); }
    QString error() const { return m_error; }

    DevtestEnvironment environment;
    SimProcess sim;
    TestClock clock;
    QSharedPointer<ValueTable> values = QSharedPointer<ValueTable>::create();
    std::unique_ptr<DeviceConnection> connection;
    ParameterManager parameters;
    std::unique_ptr<CsTarnInterface> tarn;
    QList<LogLine> log;

private:
    QString m_error;
    qsizetype m_mark = 0;
};

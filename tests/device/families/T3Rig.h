#pragma once

// One simulated T3 unit and the interface under test over a real connection
// to it: the device test pack, a parameter manager, the session-log lines
// the interface wrote, and the requests the unit took.
//
//     T3Rig rig;
//     ASSERT_TRUE(rig.open({"--set", "app=pair"})) << rig.error();

#include "DevtestEnvironment.h"
#include "SimProcess.h"

#include "device/DeviceConnection.h"
#include "device/ParameterManager.h"
#include "device/ValueTable.h"
#include "device/families/T3Interface.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class T3Rig
{
public:
    struct LogLine {
        QString text;
        uint attributes = 0;
        int verbosity = 0;
    };
    struct Request {
        QString command;
        QStringList arguments;
        bool sequenced = false;
        bool checked = false;
    };

    T3Rig() = default;
    ~T3Rig();
    T3Rig(const T3Rig&) = delete;
    T3Rig& operator=(const T3Rig&) = delete;

    // Starts the simulator's t3 unit with the options and opens a connection.
    bool start(const QStringList& options = {}, SimProcess::Transport transport = SimProcess::Tcp);
    // Builds the interface and attaches the parameter manager (initialize).
    bool attach();
    // Both; false when either fails.
    bool open(const QStringList& options = {});

    // The requests the unit took since the last call.
    QList<Request> requestsSinceLastLook();
    // The commands of those requests.
    static QStringList commandsOf(const QList<Request>& requests);
    bool control(const QJsonObject& command);
    // The simulated unit's run-time state entry ("level", "mode").
    QJsonValue simState(const QString& key);
    kest::Value value(const char* name) const { return parameters.value(QString::fromLatin1(name)); }
    kest::Value info(const char* key) const;
    QString error() const { return m_error; }
    // The texts of the log lines.
    QStringList logTexts() const;

    DevtestEnvironment environment;
    SimProcess sim;
    QSharedPointer<ValueTable> values = QSharedPointer<ValueTable>::create();
    std::unique_ptr<DeviceConnection> connection;
    ParameterManager parameters;
    std::unique_ptr<T3Interface> device;
    QList<LogLine> log;
    int disconnects = 0;
    bool initialized = false;

private:
    QString m_error;
    qsizetype m_seenEvents = 0;
};

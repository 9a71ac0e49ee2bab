#pragma once

// A device protocol a test scripts: what its initialise reports and defines,
// and what its firmware upload does; it notes every call the port makes, in
// order, so that tests can see what reached the device and when. Built by
// the detector through the program's creator table (for the terminal hint
// and for T3 units), in the port's thread.

#include "device/DeviceCreators.h"
#include "device/DeviceInterface.h"
#include "device/ParameterDefinition.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class ScriptedInterface;

class InterfaceScript
{
public:
    enum class Record { Named, WithoutName, None };

    // ---- set before the connect ----
    bool initializeResult = true;
    Record record = Record::Named;
    // The record's "type": what the device calls its product.
    QByteArray type = "scripted";
    // Defined at initialise: "Freq" (4 Hz, writable), "Level" (7,
    // read-only) and "Secret" (private).
    bool defineParameters = true;
    // Defined after those, each with the value it carries.
    QList<ParameterDefinition> extraParameters;
    // Runs as the device's "uploadFirmware", in the port's thread; true
    // when none is given.
    std::function<kest::Value(ScriptedInterface& device, const QList<QVariant>& arguments)> upload;
    // Set by the test to end an upload script that waits for it.
    std::atomic<bool> release{false};
    // The creator notes "building" and serves the port's queued requests
    // until release, as a detection that ran an event loop would: the
    // connection is open and no interface exists yet.
    bool serveWhileBuilding = false;

    // ---- what happened, any thread ----
    // "initialize", "command:X", "poll:G", "set:Freq=5[Hz]", "meta:name",
    // "publish:Freq=5[Hz]", "operate:name", "upload", "shutdown", in order,
    // over every interface built.
    QStringList calls() const;
    void note(const QString& call);
    int built() const;
    void noteBuilt();

private:
    mutable QMutex m_mutex;
    QStringList m_calls;
    int m_built = 0;
};

class ScriptedInterface : public DeviceInterface
{
public:
    ScriptedInterface(QSharedPointer<ValueTable> values, DeviceConnection* connection, InterfaceScript& script);

    kest::Value command(const QByteArray& command, const QList<QByteArray>& arguments) override;
    void poll(const QString& group) override;
    kest::Value setValue(const QString& name, const kest::Value& value) override;
    void shutdown() override;
    bool initialize() override;

    InterfaceScript& script() { return m_script; }
    // For upload scripts: the interface's own signals.
    void sendAnnouncement(const QByteArray& msg) { emit announcement(msg); }
    void loseDevice() { emit disconnected(); }

private:
    kest::Value echo(const QList<QVariant>& arguments);
    // "publish": name, value, name, value ...: the values set and published
    // as a poll result with them alone.
    kest::Value publish(const QList<QVariant>& arguments);
    // "operate": name, blocking, a list of progress fractions, success: a
    // device operation of the port that reports each fraction in turn, then
    // waits for the script's release (and takes it back) and ends, with an
    // error value ("Scripted failure") unless success.
    kest::Value operate(const QList<QVariant>& arguments);
    kest::Value runUpload(const QList<QVariant>& arguments);
    // "lose": the device goes away in the middle of a request.
    kest::Value lose(const QList<QVariant>& arguments);

    InterfaceScript& m_script;
};

// Puts creators of scripted interfaces for the terminal and T3 entries into
// the program's table, and takes them out again when it goes. The script
// must outlive every port that may connect meanwhile.
class ScriptedCreators
{
public:
    explicit ScriptedCreators(InterfaceScript& script);
    ~ScriptedCreators();
    ScriptedCreators(const ScriptedCreators&) = delete;
    ScriptedCreators& operator=(const ScriptedCreators&) = delete;

private:
    DeviceCreators m_saved;
};

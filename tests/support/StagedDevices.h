#pragma once

// The devices of a staged QML test run: simulators over loopback TCP
// (tests/sim, started by SimProcess), and silent lines whose sessions get
// the scripted interface (tests/device/ScriptedInterface.h) for exact
// states and progress. Everything is stopped when the run ends, by process
// id, so that no simulator outlives it.

#include "tests/device/ScriptedInterface.h"

#include <QString>
#include <QStringList>

#include <list>
#include <memory>

class LineDevice;
class SimProcess;

class StagedDevices
{
public:
    StagedDevices();
    ~StagedDevices();
    StagedDevices(const StagedDevices&) = delete;
    StagedDevices& operator=(const StagedDevices&) = delete;

    // The detect hint (DeviceKind bits) that opens a simulator of the
    // personality; 0 for an unknown one.
    static unsigned hintOf(const QString& personality);

    // Starts a simulator (at most 5 s) on loopback TCP, or on a socat pty
    // pair, and returns its address (for a pty, the /dev/ name of the end
    // the program opens);
    // empty, with the reason in error and nothing left running, when it did
    // not start.
    QString startSimulator(const QString& personality, const QStringList& options, QString& error,
                           bool overPty = false);
    // The running simulator at that address, or null.
    SimProcess* simulator(const QString& address) const;
    // Stops it; false for an unknown address or one that would not stop.
    bool stopSimulator(const QString& address);

    // What the scripted interfaces do and what reached them, shared by every
    // scripted session of the run.
    InterfaceScript& script() { return m_script; }
    // A silent line for one scripted session (opened with the terminal
    // hint): the program's terminal and T3 entries build scripted
    // interfaces from then on. Its address, or empty with the reason.
    QString scriptedLine(QString& error);

    // Stops every simulator and line and puts the program's creators back.
    void stopAll();

private:
    // The address a test knows the simulator by.
    static QString addressOf(const SimProcess& simulator);

    std::list<std::unique_ptr<SimProcess>> m_simulators;
    std::list<std::unique_ptr<LineDevice>> m_lines;
    InterfaceScript m_script;
    std::unique_ptr<ScriptedCreators> m_creators;
};

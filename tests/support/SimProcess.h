#pragma once

// One simulated device for a test: runs tests/sim/devsim.py (see
// tests/sim/README.md for its personalities, control lines and events) in a
// folder of its own, over loopback TCP or a socat pty pair. The destructor
// stops the simulator and the socat it started, by their process ids.
//
//     SimProcess sim;
//     ASSERT_TRUE(sim.start("tarn", SimProcess::Tcp, {"--serial", "S-1"})) << sim.errorString();
//     ... connect to sim.address() ...
//     sim.control({{"cmd", "scenario"}, {"name", "late:200"}});
//     auto request = sim.waitForEvent("request");

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

class SimProcess
{
public:
    enum Transport { Tcp, Pty };

    // One chunk of the transcript: the seconds since the simulator started,
    // the direction and the bytes.
    struct Record {
        double seconds = 0;
        bool toDevice = false; // "rx": the program sent it; else the device did ("tx")
        QByteArray data;
        // What a pty received: the line settings it came at ("9600,**1", or
        // "9600,7O2" with a declared frame). Empty otherwise.
        QString line;
    };

    SimProcess();
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the simulator and waits at most 5 s for its first event.
    // False (with errorString) when it did not start or its first event
    // was not "ready"; nothing is left running then.
    bool start(const QString& personality, Transport transport, const QStringList& options = {});
    // The same in two steps, for a test that keeps its event loop running
    // meanwhile: launch starts the process (false with errorString when it
    // cannot run), waitUntilReady reads what came within timeoutMs (0: what
    // is there): true once the "ready" event is in, false when the start
    // failed (nothing is left running), nothing while it is still awaited.
    bool launch(const QString& personality, Transport transport, const QStringList& options = {});
    std::optional<bool> waitUntilReady(int timeoutMs);
    QString errorString() const { return m_error; }

    // From the first event: "127.0.0.1:port" or the pty end for the program.
    QString address() const;
    quint16 port() const;
    QString devicePath() const;
    QJsonObject readyEvent() const { return m_ready; }
    qint64 processId() const { return m_pid; }
    qint64 socatProcessId() const { return m_socatPid; }
    // The folder that holds the transcript and the pty links; every process
    // the simulator started has it in its command line.
    QString folder() const { return m_dir.path(); }

    // Writes one control line as it is (malformed ones included).
    bool sendControlLine(const QByteArray& line);
    // Sends a control object with an id and waits for its answer: the "ok"
    // or "error" event, or nothing after timeoutMs.
    std::optional<QJsonObject> control(QJsonObject command, int timeoutMs = 5000);

    // The next event of that name (with those field values) after the one
    // the previous wait returned; nothing after timeoutMs.
    std::optional<QJsonObject> waitForEvent(const QString& name, int timeoutMs = 5000, const QJsonObject& fields = {});
    // Every event read so far, the first one included.
    QList<QJsonObject> events();

    // The transcript so far (after a control round trip, so that every byte
    // already exchanged is in it), and the bytes of one direction.
    QList<Record> transcript();
    QByteArray receivedByDevice();
    QByteArray sentByDevice();

    bool isRunning() const;
    // Stops the simulator (a "stop" line, then SIGTERM and SIGKILL to its
    // pid) and socat (SIGTERM, SIGKILL to its pid). True when both are gone.
    bool stop(int timeoutMs = 3000);
    // Starts it again, once it has ended (a "die" line, a stop), with the
    // personality and options of the last start, at the same address: the
    // same TCP port, or the same pty folder (links a killed socat left are
    // removed first). The events start afresh. False with errorString as
    // start gives it.
    bool restart();
    // restart without waiting for the first event: see waitUntilReady.
    bool relaunch();

    static QString scriptPath();
    static QString pythonPath();

private:
    void readEvents(int timeoutMs);
    void fail(const QString& message);

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_personality; // of the last start
    Transport m_transport = Tcp;
    QStringList m_options;
    QString m_error;
    QJsonObject m_ready;
    QList<QJsonObject> m_events;
    int m_next = 0;
    int m_nextId = 0;
    qint64 m_pid = 0;
    qint64 m_socatPid = 0;
};

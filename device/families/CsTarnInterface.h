#pragma once

// The Tarn cesium-beam frequency standards, spoken to in SCPI in their
// terminal mode: every request is one line ending CR LF, which the device
// echoes as it receives it, then answers (query answers separated by ";")
// and ends with a prompt of five characters and "> ". A prompt whose first
// character is "E" carries the signed number of an error the device has
// queued ("E-113> "), which the interface reports and then clears with
// "*CLS". Commands that need remote mode and were refused for it (+201) are
// sent once more behind "SYST:REM 1;*CLS;".
//
// The detector builds the interface with the device's whole answer to
// "*IDN?"; construction switches the device to remote mode, initialize
// identifies it, defines its 39 parameters and starts polling. Every tick
// of the poll timer reads the diagnostics, every 30 s the status and every
// 60 s the time of day; more than 3 failed ticks in a row spanning more than
// two poll intervals count as a lost device. Shutdown hands the front panel
// back ("SYST:REM 0") when the device is in remote mode.
//
// Everything runs in the port's thread; transactions block it.

#include "device/DeviceInterface.h"
#include "device/PollTimer.h"
#include "device/families/PollDispatch.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <functional>

class DeviceConnection;
struct DeviceCreators;
class ValueTable;

class CsTarnInterface : public DeviceInterface
{
    Q_OBJECT

public:
    // The time in UTC; tests hand in a clock they move themselves.
    using Clock = std::function<QDateTime()>;

    // The status code of an error the device reported in its prompt.
    static constexpr int DeviceErrorCode = 83;
    // A read waits this long for the reply, and the shorter time once the
    // buffer holds more than the echo of the request.
    static constexpr int kReplyWaitMs = 1000;
    static constexpr int kTrailingWaitMs = 100;
    // Bytes the device keeps sending unasked for longer than this, or more
    // of them than a reply may hold (ReplyLimits), stop a request from
    // going out.
    static constexpr int kChatterLimitMs = 10000;
    // The verbosity of the lines the device sends on its own.
    static constexpr int kDeviceLineVerbosity = 1;
    // When the periodic poll reads the status and the time of day again.
    static constexpr int kStatusPollDueMs = 29500;
    static constexpr int kTimePollDueMs = 59500;
    // How far back a status change moves the last status poll, so that the
    // next tick reads the status.
    static constexpr int kStatusRecheckMs = 59000;
    // Failed periodic polls in a row beyond which the device may count as lost.
    static constexpr int kMaxPollFailures = 3;

    // The opening line goes out here. connection is the port's, open, and
    // stays the port's; clock null means the system clock.
    CsTarnInterface(QSharedPointer<ValueTable> values, DeviceConnection* connection, const QByteArray& idnReply,
                    Clock clock = {});
    ~CsTarnInterface() override;

    // One raw SCPI line: the command and each argument after a blank. A line
    // that switches remote mode sets "Remote"; one that leaves standby or
    // resets makes the next periodic poll read the status.
    kest::Value command(const QByteArray& command, const QList<QByteArray>& arguments) override;
    void poll(const QString& group) override;
    kest::Value setValue(const QString& name, const kest::Value& value) override;
    void shutdown() override;
    bool initialize() override;

    // Sends one line (ending CR LF) and reads its reply: the reply text as a
    // string, or the error 5 (chatter, write or read failure), 4 (no reply)
    // or 83 (the device's error, with its number and text). With logTraffic
    // the line, the reply and communication failures go to the session log;
    // lines the device sends on its own go there always. A reply that goes
    // on past the reply limits (replyLimits) ends in "Read failed". After a
    // device error the error queue is cleared with one "*CLS", and a line
    // refused for want of remote mode (+201) is repeated once in remote mode.
    kest::Value transact(const QByteArray& line, bool logTraffic);

    // Runs a poll group by name (letter case ignored); false for an unknown
    // group.
    bool runPollGroup(const QByteArray& group);
    // Stores a value read from the device in the parameter's own kind.
    bool publishValue(const QString& name, const kest::Value& value);

    // One tick of the poll timer: the diagnostics, and the status and time
    // of day when they are due; publishes, or reports a lost device.
    void periodicPoll();

    PollTimer& pollTimer() { return m_pollTimer; }
    QDateTime now() const;

private:
    // ---- transactions ----
    // One line out and its reply in, without the device-error handling of
    // transact: the reply text, a communication failure or the device error.
    kest::Value exchange(const QByteArray& line, bool logTraffic);
    static bool isDeviceError(const kest::Value& result);
    // Sends "*CLS" through exchange; its result is of no interest.
    void clearErrors();
    // Reads away what the device sent unasked; null when it fell silent.
    kest::Value drainChatter(bool logTraffic);
    // Logs each whole line of bytes as a device line and removes it; with
    // whole, what remains too (a line cut short).
    void logDeviceLines(QByteArray& bytes, bool whole);
    // The error value of a communication failure, logged with logTraffic.
    kest::Value failure(int code, const char* message, bool logTraffic);
    // A device error from the prompt at the end of rest: true and the error.
    static bool promptError(const QByteArray& rest, kest::Value& error);
    // Sets "Remote" and publishes the change.
    void storeRemote(bool on);

    // ---- identification and parameters ----
    kest::Value identify();
    void defineParameters();

    // ---- poll groups ----
    void registerPollGroups();
    // The reply's answers when the reply is a string with exactly count of
    // them.
    bool answers(const kest::Value& reply, int count, QList<QByteArray>& out) const;
    bool pollStatus();
    bool pollTime();
    bool pollRosc();
    bool pollPtime();
    bool pollRemote();
    bool pollSerial();
    bool pollDisplay();
    bool pollTelemetry();
    bool pollFirst();
    bool pollDiagnostics();
    // Publishes the answer as a number; false when it is none.
    bool publishNumber(const QString& name, const QByteArray& answer);
    bool publishText(const QString& name, const QByteArray& text);
    // The parity of a SerialConfig as the device names it.
    static QByteArray parityName(int parity);

    // ---- parameter writes ----
    void registerWriteHandlers();
    kest::Value writeSwitch(const QByteArray& name, const kest::Value& requested, const kest::Value& current);
    kest::Value writeFrequencyOffset(const QByteArray& name, const kest::Value& requested, const kest::Value& current);
    kest::Value writeLeapDuration(const QByteArray& name, const kest::Value& requested, const kest::Value& current);
    kest::Value writeLeapEnabled(const QByteArray& name, const kest::Value& requested, const kest::Value& current);
    kest::Value writeLeapMjd(const QByteArray& name, const kest::Value& requested, const kest::Value& current);
    kest::Value writeMjd(const QByteArray& name, const kest::Value& requested, const kest::Value& current);
    kest::Value writePortFrequency(const QByteArray& name, const kest::Value& requested, const kest::Value& current);
    kest::Value writeTime(const QByteArray& name, const kest::Value& requested, const kest::Value& current);
    // Sends a write whose reply is one answer, stores that answer as a
    // number under name and returns the parameter's value (or the error).
    kest::Value writeAndRead(const QByteArray& name, const QByteArray& line);

    // ---- meta commands ----
    kest::Value setLeap(const QList<QVariant>& arguments);
    kest::Value setSerial(const QList<QVariant>& arguments);

    PollTimer m_pollTimer;
    PollDispatch m_dispatch;
    QByteArray m_deviceType;
    QByteArray m_app;
    QByteArray m_idnReply;
    Clock m_clock;
    QDateTime m_lastSuccess;
    QDateTime m_lastStatusPoll;
    QDateTime m_lastTimePoll;
    int m_failures = 0;
    // Set only while a serial-settings change waits for its reply, which the
    // device may send at its new settings: a lost reply counts as success.
    bool m_replyOptional = false;
};

// Fills the Tarn entry of a detector's creator table.
void registerTarnCreator(DeviceCreators& creators);

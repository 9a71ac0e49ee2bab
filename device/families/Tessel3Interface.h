#pragma once

// The Tessel3 family of cesium clocks (the Hollin and Varden units among
// them) on its STX/ETX bus. Every request is one frame: STX, a
// three-character command code, a space, a five-character unit id ("00000"
// addresses any unit), a space, the data and ETX, without checksum or line
// end. The device answers with a frame of the same kind, mostly echoing the
// request between CR LF pairs, or with plain text lines, and sends lines of
// its own between frames.
//
// This unit holds the frame, the one transaction every exchange goes
// through, the raw command, identification, and the registries of poll
// groups and parameter writes with the dispatch of poll and setValue.
//
// The detector builds the interface in the port's thread with the reply to
// its probe; the port adopts it and drives it there. Nothing here takes a
// lock: the port runs one call at a time, and another thread ends a waiting
// transaction only through the connection's abort.

#include "device/DeviceInterface.h"
#include "device/PollTimer.h"
#include "device/families/PollDispatch.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSharedPointer>
#include <QVariant>
#include <QString>

#include <functional>

struct DeviceCreators;

class Tessel3Interface : public DeviceInterface
{
    Q_OBJECT

public:
    // The unit address every unit answers to.
    static inline const QByteArray AnyUnit = QByteArrayLiteral("00000");
    // The verbosity of the log entries of device-line traffic.
    static constexpr int kDeviceLineVerbosity = 1;

    static constexpr char Stx = 0x02;
    static constexpr char Etx = 0x03;
    // A read takes at most this many bytes.
    static constexpr int kReadChunkBytes = 512;
    // How long a read waits for reply bytes; once the bytes received begin
    // a frame, the shorter wait, so that a frame is recognised quickly also
    // when the device sends no line end after it.
    static constexpr int kReplyWaitMs = 1000;
    static constexpr int kInFrameWaitMs = 100;
    // Identification asks this many times before it gives up.
    static constexpr int kIdentifyAttempts = 3;

    // What the unit field of a request carries. A secret (the factory code,
    // the user password) never shows: the traffic lines and the echo in the
    // returned reply carry "*****" in its place, and the connection logs
    // only byte counts while the frame goes out and the reply comes in. The
    // frame on the wire is the same.
    enum class UnitField { Plain, Secret };

    // Sends the opening frame ("A15" to "00000" with the data "0") and
    // identifies the unit; the connection must be open. The device type
    // stays empty when identification fails, and initialize then fails.
    Tessel3Interface(QSharedPointer<ValueTable> values, DeviceConnection* connection, const QByteArray& probeReply);
    ~Tessel3Interface() override;

    // One raw request as typed: "<code> <unit> <data>", the code upper-cased
    // ("XXX" when shorter than three characters), the unit "00000" when the
    // text has none; a first argument replaces the data, a second the unit
    // (left-padded with '0' to five). Traffic lines go to the session log.
    kest::Value command(const QByteArray& command, const QList<QByteArray>& arguments) override;
    void poll(const QString& group) override;
    kest::Value setValue(const QString& name, const kest::Value& value) override;
    void shutdown() override;
    // Whether identification found a device type. Publishes the device
    // record, defines the parameters the device database describes,
    // registers the poll groups, starts the poll timer and queues the full
    // first poll, which runs once the caller has returned.
    bool initialize() override;

    // The device record: identity, firmware version and capabilities.
    kest::Value fillDeviceInfo() const;
    // The parameters of the device type that the device database
    // describes; a name it does not describe is logged and left undefined.
    void defineParameters();
    // The firmware version in a probe reply: the text after "Version ",
    // cut to one character after its last dot ("2.05" gives "2.0").
    static QByteArray firmwareVersion(const QByteArray& probeReply);

    // The poll groups' readers; true when the block was read completely.
    // A failed request or a reply of the wrong shape publishes nothing of
    // that block.
    bool pollConstants();       // "D*2": DAC gain, stored message, Zeeman nominal
    bool pollNvram();           // "D*5": 36 stored settings
    bool pollTelemetry();       // "D*1": three labelled lines
    bool pollTelemetryHollin(); // "D*4": 53 fields, with date and time
    bool pollPowerOn();         // "A14"
    bool pollTime();            // "A08"
    bool pollSecurity();        // "C10"
    bool pollOutliers();        // "A24"
    bool pollAll();             // the full first read, then the power-on hours
    // One tick of the poll timer: the telemetry, and the time, the power-on
    // hours and (after an outage) the stored settings when they are due.
    // Publishes only when the telemetry was read; a device that stopped
    // answering stays connected, its polls failing quietly.
    void onPollTimer();

    // Parameter writes. Each sends its request through command(), so that
    // the write shows in the session log as traffic and a guarded code
    // carries the factory code or the user's password. The result is the
    // new value when the device took it (also published), and the current
    // value unchanged in every other case: a value of the wrong kind, out
    // of range or refused. Never an error value.
    kest::Value setDate(const QByteArray& name, const kest::Value& requested, const kest::Value& current);
    kest::Value setManufactureDate(const QByteArray& name, const kest::Value& requested, const kest::Value& current);
    kest::Value setTime(const QByteArray& name, const kest::Value& requested, const kest::Value& current);
    kest::Value setMjd(const QByteArray& name, const kest::Value& requested, const kest::Value& current);
    kest::Value setFreqOffset(const QByteArray& name, const kest::Value& requested, const kest::Value& current);
    kest::Value setRestartIsPersistent(const QByteArray& name, const kest::Value& requested,
                                       const kest::Value& current);
    kest::Value setTimeConstant(const QByteArray& name, const kest::Value& requested, const kest::Value& current);
    kest::Value setUnitId(const QByteArray& name, const kest::Value& requested, const kest::Value& current);
    kest::Value setEudicsMessage(const QByteArray& name, const kest::Value& requested, const kest::Value& current);

    // Meta commands. "setSerial" (baud, data bits, parity, stop bits): the
    // device's line settings, then the connection's own.
    kest::Value setSerial(const QList<QVariant>& arguments);
    // "unlock": the unlock request with the factory code; factory mode only.
    kest::Value unlock(const QList<QVariant>& arguments);
    // "setSN" (serial number of up to ten digits): the unit id and the
    // stored text that together make it. Factory mode only.
    kest::Value setSerialNumber(const QList<QVariant>& arguments);
    // "startTest" (test 1 to 3, argument) and "stopTest" ([test 0 to 3]).
    kest::Value startTest(const QList<QVariant>& arguments);
    kest::Value stopTest(const QList<QVariant>& arguments);
    // "sweepuwf" (width Hz, steps, [offset Hz]): steps the microwave
    // synthesizer across a band and announces the signal read at each step.
    // Blocks the port's thread for the whole sweep; the session variable
    // "spectrum.abort" set to true (from any thread) stops it.
    kest::Value sweepMicrowave(const QList<QVariant>& arguments);
    // Sets the device clock from the computer's when the device reported it
    // unset; true when it wrote the clock.
    bool syncClock();

    // The factory test last started (0 for none).
    int runningTest() const { return m_runningTest; }
    // The command codes that carry the factory code in factory mode, and
    // those that carry the user's password.
    QList<QByteArray> factoryCommands() const { return m_factoryCommands; }
    QList<QByteArray> passwordCommands() const { return m_passwordCommands; }

    // The clock of the schedule and of what is published; the system's
    // UTC clock unless a test sets another.
    void setClock(std::function<QDateTime()> clock);
    QDateTime now() const { return m_clock(); }
    PollTimer& pollTimer() { return m_pollTimer; }
    // Telemetry polls of the timer that failed since the last success.
    int failedPolls() const { return m_failedPolls; }
    bool factoryMode() const { return m_factoryMode; }
    // What guarded requests carry in their unit field; follows the unit id
    // outside factory mode.
    QByteArray factoryCode() const { return m_factoryCode; }

    // STX, code, space, the unit (or "00000" unless it has exactly five
    // characters), space, data, ETX.
    static QByteArray buildFrame(const QByteArray& code, const QByteArray& unit, const QByteArray& data);

    // Writes one complete frame and reads one reply: the reply frame's
    // content (without STX and ETX) as a string, or the errors 5 "Write
    // failed", 5 "Read failed", 4 "Response timed out", and, when the device
    // echoed the request and marked it with '?' or '!', 1 "Invalid command"
    // and 33 "Invalid Unit ID". Lines the device sends outside the frame go
    // to the session log at verbosity 1. With logTraffic (raw commands) the
    // request and the reply frame are logged as traffic, and the first
    // three errors as "Client: " lines. A device that keeps talking ends
    // the transaction with "Read failed" once the reply passes the reply
    // limits (replyLimits), as the connection's abort does at any time.
    kest::Value transact(const QByteArray& frame, bool logTraffic, UnitField unitField = UnitField::Plain);

    // The group's handler, case-insensitively; false for an unknown group.
    bool runPollGroup(const QByteArray& group);
    // A value read from the device, stored in the parameter's kind (see
    // PollDispatch::publishValue); true when it changed.
    bool publishValue(const QString& name, const kest::Value& value);
    // When the token begins (ends) with the label and the rest reads as a
    // number, publishes that number under the name and returns it; else
    // publishes nothing and returns 0. An empty label takes the whole token.
    double publishPrefixed(const QByteArray& name, const QByteArray& token, const QByteArray& prefix);
    double publishSuffixed(const QByteArray& name, const QByteArray& token, const QByteArray& suffix);

    // What the probe and identification found.
    QByteArray probeReply() const { return m_probeReply; }
    // The unit id of the interface's own requests ("00000" when unknown).
    QByteArray unitId() const { return m_unitId; }
    // The serial number: the unit id, or five digits of the unit's stored
    // text before it.
    QByteArray serialText() const { return m_serialText; }
    // "Hollinb", "varden" or empty; also the tag of the traffic lines.
    QByteArray deviceType() const { return m_deviceType; }
    // "clock" once identified.
    QByteArray app() const { return m_app; }
    // The device-database segment of the device type.
    QString tagSegment() const { return m_tagSegment; }
    bool isHollin() const { return m_isHollin; }
    bool hasTelecom() const { return m_hasTelecom; }
    bool hasSecurity() const { return m_hasSecurity; }
    bool hasFactoryCode() const { return m_hasFactoryCode; }

protected:
    // Registers a member function of the family as the reader of a poll
    // group (names compared without regard to letter case), replacing an
    // earlier one.
    template <class Family>
    void registerPollHandler(const QByteArray& group, bool (Family::*handler)())
    {
        m_dispatch.registerPollHandler(group, PollDispatch::bind(static_cast<Family*>(this), handler));
    }
    // Registers a member function of the family as the writer of the
    // parameter of exactly that name, replacing an earlier one.
    template <class Family>
    void registerSetValueHandler(const QByteArray& name, PollDispatch::SetValueMember<Family> handler)
    {
        m_dispatch.registerSetValueHandler(name, PollDispatch::bind(static_cast<Family*>(this), handler));
    }

    // Set by the full first poll; until then "?" runs it.
    bool initialPollDone() const { return m_dispatch.initialPollDone(); }
    void setInitialPollDone(bool done) { m_dispatch.setInitialPollDone(done); }

private:
    // Registers the groups of the device type's readers.
    void registerPollGroups();
    // The start-up steps of access control: the factory code and factory
    // mode (with its command list and meta commands, and "authMode" in the
    // record), then the commands that carry the user's password.
    void setUpAccessControl(kest::Value& record);
    void setUpPasswordCommands();
    void registerSetValueHandlers();
    // A device-database entry of the device type: a text, or the texts of
    // a list (anything else gives none).
    kest::Value deviceEntry(const char* name) const;
    QList<QByteArray> deviceCodeList(const char* name) const;
    // The factory code from the device database, decoded; empty when there
    // is none or it does not decode.
    QByteArray storedFactoryCode() const;
    // The whole number a meta command's argument holds: a number without a
    // fraction, or a text that reads as one.
    static bool wholeNumber(const QVariant& argument, qint64& out);
    // Sends one request through command() with the data as its argument.
    kest::Value send(const QByteArray& code, const QByteArray& data);
    // Sends a request for one of the interface's own polls.
    kest::Value ask(const char* code, const QByteArray& unit, UnitField unitField = UnitField::Plain);
    // Writes a frame and reads nothing (a sweep step), the connection
    // logging only byte counts when the unit field is secret.
    bool writeOnly(const QByteArray& frame, UnitField unitField);
    // Whether the unit field is a secret: the factory code in factory mode,
    // or the user's password.
    UnitField unitFieldOf(const QByteArray& unit) const;
    // The sweep after its arguments were checked.
    kest::Value runSweep(double widthHz, int steps, double offsetHz);
    // Queues a "time" poll, which runs after the current call.
    void queueTimePoll();
    // Reads line 2 of the labelled telemetry; the DC level and clock
    // signal as read (0 when not).
    void readLabelledLine(const QByteArray& line, double& dcLevel, double& clockSignal);
    // Publishes the number under the name when the text reads as one.
    void publishDouble(const char* name, const QByteArray& text, double factor = 1);
    void publishInteger(const char* name, const QByteArray& text, int base = 10);
    void publishText(const char* name, const QByteArray& text);
    // Date, time and MJD from a UTC date-time and the time as sent.
    void publishDateTime(const QDateTime& at, const QByteArray& timeText, const QByteArray& dateText);

    // Asks "D*2" up to kIdentifyAttempts times and reads the unit id, the
    // serial text and the device type from the reply.
    void identify();
    // Sets the capability flags of the device type.
    void applyDeviceType();
    // The step of the raw command at which a guarded command code may carry
    // a secret in its unit field instead of the unit typed (marking the
    // field Secret), or be refused with an error before anything is sent.
    kest::Value guardUnit(const QByteArray& code, QByteArray& unit, UnitField& unitField);
    // A failed transaction, logged as a "Client: " line when it logs traffic.
    kest::Value failure(int code, const char* message, bool logTraffic);
    // Publishes the text as a number when it reads as one; the number, or 0.
    double publishNumber(const QByteArray& name, const QByteArray& text);

    PollTimer m_pollTimer;
    PollDispatch m_dispatch;
    QByteArray m_probeReply;
    QByteArray m_unitId = "00000";
    QByteArray m_serialText = "00000";
    QByteArray m_deviceType;
    QByteArray m_app;
    QString m_tagSegment;
    bool m_hasTelecom = false;
    bool m_isHollin = false;
    bool m_hasSecurity = false;
    bool m_hasFactoryCode = false;
    bool m_factoryMode = false;
    QByteArray m_factoryCode = "00000";
    QList<QByteArray> m_factoryCommands;
    QList<QByteArray> m_passwordCommands;
    int m_runningTest = 0;
    // Whether the device reports its clock as set (read by the settings).
    bool m_clockSet = true;
    int m_failedPolls = 0;
    // When the time and the power-on hours were last asked for (also when
    // the request then failed); unset until asked.
    QDateTime m_lastTimeRead;
    QDateTime m_lastPowerOnRead;
    std::function<QDateTime()> m_clock;
};

// Fills the Tessel3 entry of a detector's creator table.
void registerTessel3Creator(DeviceCreators& creators);

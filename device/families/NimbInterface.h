#pragma once

// The chip-scale clock family. Requests are ASCII lines that start with "!"
// and end with CR LF, optionally protected by "*" and a two-digit XOR
// checksum; replies end with CR LF and may carry the same checksum; "?",
// "Unknown." and "Overflow..." refuse a request and "*" asks for a
// checksum. Announcements arrive between "<" and ">" anywhere in the byte
// stream and are taken out of replies. The boot loader takes bare lines
// ending in CR.
//
// Everything runs in the port's thread; a transaction blocks it while it
// waits, and another thread ends a waiting one only through the
// connection's abort.

#include "device/DeviceInterface.h"
#include "device/PollTimer.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

class NimbParameter;
class XModem;
struct DeviceCreators;

class NimbInterface : public DeviceInterface
{
    Q_OBJECT

public:
    // A reply wait when none is set.
    static constexpr int kDefaultLimitMs = 1000;
    // "!T?" and "!S" take this long at least.
    static constexpr int kTimeRequestLimitMs = 2000;
    static constexpr int kSaveRequestLimitMs = 5000;
    // A multi-line or boot-loader reply ends after this much silence.
    static constexpr int kSilenceMs = 100;
    static constexpr int kDrainChunkBytes = 256;
    static constexpr int kReplyChunkBytes = 512;

    NimbInterface(QSharedPointer<ValueTable> values, DeviceConnection* connection, const QByteArray& device,
                  const QByteArray& app, const QByteArray& family, bool checksums);
    ~NimbInterface() override;

    // One request typed by the user or a script: trimmed (unless exactly
    // one blank, or "! ..."), refused with 1 "Invalid command" before
    // anything is sent when it holds a byte outside CR, LF and 0x20..0x7E,
    // an LF that is not last, or a "!" after the first byte.
    kest::Value command(const QByteArray& command, const QList<QByteArray>& arguments) override;
    void poll(const QString& group) override;
    kest::Value setValue(const QString& name, const kest::Value& value) override;
    void shutdown() override;

    // The silence that ends a multi-line or boot-loader reply (kSilenceMs
    // unless set): a test on a loaded machine, where a simulated unit's line
    // gaps stretch, widens it.
    void setSilenceMs(int ms) { m_silenceMs = ms; }

    // The one exchange: frame, drain, write, read until complete, classify.
    // The reply text as a string, or an error value. A device that keeps
    // sending past the reply limits (replyLimits), before the request or in
    // a reply that never completes, fails it with 5 "Communication failed".
    kest::Value transact(const QByteArray& command, const QList<QByteArray>& arguments, bool logTraffic);

    // The frame the command text and arguments give in the current mode.
    enum class FrameKind { Raw, Complete, Built, BootLoader };
    QByteArray buildFrame(const QByteArray& command, const QList<QByteArray>& arguments, FrameKind* kind) const;

    static int xorChecksum(const QByteArray& bytes);
    // Printable bytes only, "!" only as the first; with allowLineEnd also
    // CR anywhere and LF as the last byte.
    static bool isValidCommandText(const QByteArray& text, bool allowLineEnd);
    // Moves the data into the reply, taking announcements out (emitted);
    // a half-received announcement waits for the next call.
    void splitIncoming(QByteArray& data, QByteArray& reply);
    // The key:value fields of "[...=k:v,...]" (or of a bare list).
    static QMap<QString, QString> parseBracketReply(const QString& text);

    // "uploadFirmware": the first argument is the image's path.
    kest::Value uploadFirmware(const QList<QVariant>& arguments);
    // "sweepuwf": width, step count and an optional offset. The result is
    // the column header of the sweep's data, which arrive as announcements.
    kest::Value sweepUwf(const QList<QVariant>& arguments);

    // ---- identification and supervision ----
    // Identifies the unit, enters or leaves factory mode, defines the
    // parameters, polls once and starts the timer; always true.
    bool initialize() override;
    // The firmware version text, or empty.
    QString readVersion();
    // One telemetry line into the parameters; false when the poll failed.
    bool pollTelemetry();

    // ---- telemetry header and templates ----
    // Reads the header and the first values and defines every parameter.
    void setupTelemetry();
    // One parameter; column -1 for one the database defines without a
    // column.
    void defineHeaderParameter(const QString& header, const QString& valueText, int column);
    NimbParameter* parameterByHeader(const QString& header) const;
    // That parameter's current value, or null.
    kest::Value headerValue(const QString& header) const;
    // Sets the parameter from a device text; true when its value changed.
    bool applyParameterText(NimbParameter* parameter, const QByteArray& text);
    // Reads one parameter by its query command.
    void queryParameter(NimbParameter* parameter);
    // Fills the "%...%" fields of a command template.
    QByteArray expandTemplate(const QByteArray& pattern, const QByteArray& value) const;
    // Matches a reply against a pattern from its start and collects the
    // "%Name%" captures (converted by their factors) in order.
    static bool matchReply(const QString& reply, const QString& pattern, QStringList& names, QStringList& values);

    // The time in UTC; tests hand in a clock they move themselves.
    using Clock = std::function<QDateTime()>;
    // Also starts the reply and telemetry times afresh on that clock.
    void setClock(Clock clock);

    bool checksums() const { return m_checksums; }
    bool bootLoader() const { return m_bootLoader; }
    QByteArray device() const { return m_device; }
    QByteArray app() const { return m_app; }
    QByteArray family() const { return m_family; }
    QString segment() const { return m_segment; }
    QDateTime lastReply() const { return m_lastReply; }
    QDateTime lastTelemetry() const { return m_lastTelemetry; }
    bool factoryMode() const { return m_factoryMode; }
    QByteArray factoryCommand() const { return m_factoryCommand; }
    QByteArray version() const { return m_version; }
    QByteArray serial() const { return m_serial; }
    QStringList headers() const { return m_headers; }
    int failedPolls() const { return m_failedPolls; }
    const PollTimer& pollTimer() const { return m_pollTimer; }
    // Every parameter under its published name.
    const QMap<QString, NimbParameter*>& parametersByName() const { return m_byName; }

public slots:
    // Delivers announcements that arrive between requests.
    void onReadyRead();
    // One tick of the poll timer: a telemetry line, and the watch for a
    // lost, swapped or reset unit.
    void onPollTimer();

private:
    enum class Step { Done, Read, Fail };
    // Reads the reply into buffer until complete; null, or the error.
    kest::Value readReply(QByteArray& buffer, int limitMs, bool expectSum, bool multiLine);
    kest::Value classify(const QByteArray& frame, QByteArray reply, bool sentSum, const QByteArray& command,
                         const QList<QByteArray>& arguments, bool logTraffic);
    kest::Value failure(int code, const char* text, bool logTraffic);
    void onXModemProgress();
    // The upload's steps after the boot loader has answered.
    kest::Value loadImage(const QByteArray& image);
    kest::Value eraseFlash();
    kest::Value readResultLines(QByteArray& lines);
    void setUploadProgress(double fraction);
    // The device database entry under the name for this unit's tags.
    bool lookupEntry(const QString& name, kest::Value& out) const;
    // The telemetry line's fields when the reply is one, else nothing.
    bool applyTelemetryLine(const kest::Value& reply);
    // Whether the unit is still the one identified (after a refused values
    // request in factory mode); logs a reset it sees.
    bool sameDeviceAfterRefusal();
    bool reenterFactoryMode();
    void disconnectWith(const char* reason);
    QString columnText(const QString& header) const;
    // The older sweep: the "yS" stream read straight from the line.
    kest::Value sweepStream(int width, bool modeChanged);
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }

    PollTimer m_pollTimer;
    XModem* m_xmodem = nullptr;
    QByteArray m_factoryCommand;
    QStringList m_headers;
    QMap<QString, NimbParameter*> m_byHeader;
    QMap<QString, NimbParameter*> m_byName;
    QDateTime m_lastReply;
    QDateTime m_lastTelemetry;
    int m_failedPolls = 0;
    bool m_bootLoader = false;
    bool m_bootLoaderProbed = false;
    bool m_checksums = false;
    bool m_factoryMode = false;
    int m_timeoutMs = 0;
    int m_silenceMs = kSilenceMs;
    bool m_inAnnouncement = false;
    QByteArray m_announcementBuffer;
    QString m_segment;
    QByteArray m_app;
    QByteArray m_device;
    QByteArray m_version;
    QByteArray m_family;
    QByteArray m_serial;
    Clock m_clock;
};

// Fills the Nimb entry of a detector's creator table.
void registerNimbCreator(DeviceCreators& creators);

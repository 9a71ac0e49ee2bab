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

    // The one exchange: frame, drain, write, read until complete, classify.
    // The reply text as a string, or an error value.
    kest::Value transact(const QByteArray& command, const QList<QByteArray>& arguments, bool logTraffic);

    // The frame the command text and arguments give in the current mode.
    enum class FrameKind { Raw, Complete, Built, BootLoader };
    QByteArray buildFrame(const QByteArray& command, const QList<QByteArray>& arguments, FrameKind* kind) const;

    static int xorChecksum(const QByteArray& bytes);
    // Moves the data into the reply, taking announcements out (emitted);
    // a half-received announcement waits for the next call.
    void splitIncoming(QByteArray& data, QByteArray& reply);
    // The key:value fields of "[...=k:v,...]" (or of a bare list).
    static QMap<QString, QString> parseBracketReply(const QString& text);

    // "uploadFirmware": the first argument is the image's path.
    kest::Value uploadFirmware(const QList<QVariant>& arguments);

    bool checksums() const { return m_checksums; }
    bool bootLoader() const { return m_bootLoader; }
    QByteArray device() const { return m_device; }
    QByteArray app() const { return m_app; }
    QByteArray family() const { return m_family; }
    QString segment() const { return m_segment; }
    QDateTime lastReply() const { return m_lastReply; }

public slots:
    // Delivers announcements that arrive between requests.
    void onReadyRead();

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
    bool m_inAnnouncement = false;
    QByteArray m_announcementBuffer;
    QString m_segment;
    QByteArray m_app;
    QByteArray m_device;
    QByteArray m_version;
    QByteArray m_family;
    QByteArray m_serial;
};

// Fills the Nimb entry of a detector's creator table.
void registerNimbCreator(DeviceCreators& creators);

#pragma once

// The T3 family: units that speak the framed line protocol of device/link/
// (backslash "{" requests with sequence numbers and check bytes, "[" reply
// frames, ">" announcements). The interface identifies the unit, logs in at
// the highest access level whose shared secret it finds, learns the unit's
// parameter list through the browser, polls it with "upd", writes with
// "set", passes typed raw frames through and supervises the link: a unit
// that stops answering, restarts, is exchanged or lets an authenticated
// session expire is reported and disconnected.
//
// Everything runs in the port's thread and blocks there while a request is
// outstanding; the link client is not thread-safe and needs nothing more.

#include "core/units/Unit.h"
#include "device/DeviceInterface.h"
#include "device/PollTimer.h"
#include "device/XModem.h"
#include "device/link/LinkBrowser.h"
#include "device/link/LinkClient.h"
#include "device/link/LinkSession.h"

#include <QByteArray>
#include <QDateTime>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <utility>

struct DeviceCreators;

class T3Interface : public DeviceInterface
{
    Q_OBJECT

public:
    static constexpr size_t kLinkBufferBytes = 65536;
    static constexpr int kCommandTimeoutMs = 10000;
    static constexpr int kQueryTimeoutMs = 1000;
    // Sessions above customer level end on the unit after this long without
    // traffic; polls at factory level stay below it.
    static constexpr int kSessionLifeMs = 14000;
    // Attribute word: the unit code, read-only, read-only below factory level.
    static constexpr int kUnitMask = 0xFC00;
    static constexpr int kReadOnlyBit = 0x4;
    static constexpr int kFactoryWriteBit = 0x2;
    static constexpr int kBooleanCode = 0x4400;
    // Login: a busy unit (error 6) is asked again this often, this far apart.
    static constexpr int kLoginAttempts = 12;
    static constexpr int kLoginRetryMs = 500;
    // Entering the boot loader: how often the close, reopen and "bsl"
    // sequence repeats, and the reopen attempts within each.
    static constexpr int kBootLoaderRounds = 3;
    static constexpr int kReopenAttempts = 20;
    static constexpr int kReopenWaitMs = 100;

    T3Interface(QSharedPointer<ValueTable> values, DeviceConnection* connection);
    ~T3Interface() override;

    kest::Value command(const QByteArray& command, const QList<QByteArray>& arguments) override;
    void poll(const QString& group) override;
    kest::Value setValue(const QString& name, const kest::Value& value) override;
    void shutdown() override;
    bool initialize() override;

    // One logged transaction; see the raw command for what goes out.
    kest::Value sendCommand(const QByteArray& command, const QList<QByteArray>& arguments, int timeoutMs, bool log);
    // Fills the device information record from the unit's queries.
    void identify(kest::Value& record);
    // Logs in at the highest level with a known secret; sets authLevel.
    void authenticate();
    kest::Value uploadFirmware(const QList<QVariant>& arguments);

    // A failed request's result as an error value: negative codes become
    // 20, the text is the status table's or "Error #<code>".
    static kest::Value errorValue(int code);
    // The unit of an attribute word's unit code; empty when it has none.
    static kest::Unit decodeUnit(int attributes);

    // How the interface pauses between attempts (identification, login,
    // reopening the line): the thread sleeps unless a pause is set; the
    // fuzz harness makes them pass at once.
    using Pause = std::function<void(int ms)>;
    void setPause(Pause pause) { m_pause = std::move(pause); }

    int authLevel() const { return m_authLevel; }
    QByteArray deviceType() const { return m_deviceType; }
    QByteArray app() const { return m_app; }

private:
    static bool writeCallback(void* context, const char* data, int length);
    static int readCallback(void* context, char* buffer, int maxLength, int timeoutMs);
    static void announcementCallback(void* context, const char* text);
    static void changeCallback(void* context, int id, double value);

    void defineParameters();
    void onPollTimer();
    void onValueChanged(int id, double value);
    void onReadyRead();
    void onXModemProgress();
    kest::Value typedValue(int id, double number);
    bool toDeviceNumber(int id, const kest::Value& value, double& out);
    // A query without logging: the reply text, empty on failure.
    QByteArray queryText(const char* request, int timeoutMs = kQueryTimeoutMs);
    // One login at the level in the connection's sensitive mode.
    int loginQuietly(int level);
    void disconnectWith(const QString& text);
    void waitMs(int ms);
    // The upload's steps after reading the image.
    kest::Value enterBootLoader(const QByteArray& target);
    int sendUpload(const QByteArray& target);
    int sendBootLoaderRequest();
    bool reopen();
    void setProgress(double fraction);

    LinkClient m_client;
    LinkBrowser m_browser;
    LinkSession m_session;
    QString m_segment;
    QByteArray m_deviceType;
    QByteArray m_app;
    QString m_serial;
    PollTimer m_pollTimer;
    XModem m_xmodem;
    QDateTime m_lastGoodUpdate = QDateTime::currentDateTimeUtc();
    int m_failedUpdates = 0;
    int m_authLevel = 0;
    QByteArray m_lastFrame;
    bool m_readyReadConnected = false;
    Pause m_pause;
};

// Fills the T3 entry of a detector's creator table.
void registerT3Creator(DeviceCreators& creators);

#pragma once

// The base of every device protocol: the raw terminal and each device
// family derive from it. The detector builds the family's interface over the
// port's open connection; the port adopts it, attaches it to its parameter
// manager, drives it through the five operations below and named meta
// commands, and hears from it through its seven signals. Everything an
// interface does runs in its port's thread.
//
// Beside that the class carries what the families and other parts share
// without an interface object: the parameter descriptors of the device
// database with the formats and units derived from them, and the reading and
// description of firmware image files. Those may be called from any thread.

#include "core/value/Value.h"
#include "device/ReplyBudget.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

class DeviceConnection;
class DeviceOperation;
class ParameterManager;
class ValueTable;

class DeviceInterface : public QObject
{
    Q_OBJECT

public:
    using MetaCommand = std::function<kest::Value(const QList<QVariant>& arguments)>;

    ~DeviceInterface() override;

    // ---- what each protocol does ----
    // One raw device command.
    virtual kest::Value command(const QByteArray& command, const QList<QByteArray>& arguments) = 0;
    // Reads the parameters of the poll group and publishes them through the
    // parameter manager; what a group (and the empty name) selects is the
    // family's.
    virtual void poll(const QString& group) = 0;
    // Writes one device parameter; the value to report, or an error value.
    virtual kest::Value setValue(const QString& name, const kest::Value& value) = 0;
    // Stops polling and releases device-side state before the port drops
    // the interface. The base does nothing.
    virtual void shutdown();
    // Identifies the device, defines the parameters, sets the device
    // information record and starts polling; false makes the port give the
    // connection up. The base returns true.
    virtual bool initialize();

    // Stores the manager (owned by the port) and runs initialize; once per
    // connection, after the port has reset the manager with this interface.
    // From then on a line that ends by itself (the connection's
    // resourceLost: a TCP peer that closed or reset, a vanished serial
    // device) is a lost device whatever the family's own supervision says:
    // "Disconnecting; Lost device" is logged and disconnected emitted, once.
    bool attach(ParameterManager* manager);

    // Runs the meta command registered under exactly that name (letter case
    // counts) with the arguments and returns its result; an unknown name
    // gives the error 1 "Invalid meta command".
    kest::Value metaCommand(const QByteArray& name, const QList<QVariant>& arguments);

    // Tells the connection whether to log its own traffic, as the session
    // variable "connection.logComms" says now (true for true or a non-zero
    // number). Families call it at the start of each exchange.
    void syncLogComms();
    // "connection.logComms" of the table read as syncLogComms reads it.
    static bool logCommsRequested(const ValueTable* values);
    // One session-log line marked as device traffic (0x08 added).
    void logMessage(const QString& text, uint attributes, int verbosity);
    // One session-log line about a failed exchange, marked as traffic and
    // error (0x18): "Client: " and the error's display text when this side
    // gave up (4 no response, 5 communication failed), "Device: " and the
    // text for anything the device answered.
    void logError(const kest::Value& error, int verbosity);

    // What one request may spend on a reply that does not end (ReplyBudget);
    // the families start a budget with these after each write.
    const ReplyLimits& replyLimits() const { return m_replyLimits; }
    void setReplyLimits(ReplyLimits limits) { m_replyLimits = std::move(limits); }

    const QSharedPointer<ValueTable>& values() const { return m_values; }
    DeviceConnection* connection() const { return m_connection; }
    ParameterManager* parameterManager() const { return m_parameterManager; }
    // The port's blocking operation while it uploads firmware through this
    // interface, else null.
    DeviceOperation* operation() const { return m_operation; }
    void setOperation(DeviceOperation* operation) { m_operation = operation; }

    // ---- the device database's parameter descriptors ----
    // The entry "parameters." + name in the segment of the device type's
    // pack, for the tags "dev", "app" and "factory" ("1" or "0"); null when
    // none matches.
    static kest::Value parameterDescriptor(const QString& name, const QString& deviceType, const QString& app,
                                           bool factory);
    // The named entry of the descriptor's "attributes" map (descriptor
    // looked up with factory false); null whenever either is missing or no
    // map.
    static kest::Value parameterAttribute(const QString& name, const QString& attribute, const QString& deviceType,
                                          const QString& app);
    // The attribute "Format" when it is a string, else the fallback.
    static QString parameterFormat(const QString& deviceType, const QString& app, const QString& name,
                                   const QString& fallback);
    // The unit quantity of a parameter: the quantity 1.0 of the bracketed
    // unit that ends the format (when its "[" is not the first character
    // and it names a unit), else the fallback; an attribute "Units" that is
    // a quantity wins over both.
    static kest::Value parameterUnits(const QString& deviceType, const QString& app, const QString& name,
                                      const kest::Value& fallback, const QString& format);
    // The attribute "NativeUnits" when it is a quantity, else the fallback.
    static kest::Value parameterNativeUnits(const QString& deviceType, const QString& app, const QString& name,
                                            const kest::Value& fallback);

    // ---- firmware image files ----
    // Firmware images are read whole, up to this size.
    static constexpr qint64 kMaxFirmwareBytes = 20 * 1024 * 1024;
    // Reads the whole file into data: true, or the error 26 "Failed to open
    // firmware file" (missing or unreadable), 26 "Not a regular file" (a
    // FIFO, a device or a folder, never read) or 22 "File is too large"
    // (over kMaxFirmwareBytes). data is emptied first and filled only on
    // success.
    static kest::Value readFirmwareFile(const QString& path, QByteArray& data);
    // Whether the file can be an image, without reading it: true, or the
    // error 26 "File not found" (missing), 26 "Not a regular file", 26
    // "Failed to open firmware file" (unreadable) or 22 "File is too
    // large", as readFirmwareFile would fail. An upload asks this before it lets go of
    // the device, so that a bad file never disconnects it.
    static kest::Value checkFirmwareFile(const QString& path);
    // A map describing the image: "t" = the family, then the key=value pairs
    // of the trailer (after the last "?", when that lies within the last
    // 1024 bytes and is not the last byte), and, unless "platform" is then a
    // non-empty text, "platform", "target" and "app" from the firmware
    // mapping entries of the default segment for the tag "t".
    static kest::Value describeFirmware(const QByteArray& data, const QByteArray& family);
    // describeFirmware of the file, the family taken from its name: "nimbb"
    // when the base name holds it, else "nimb" when it holds that, else
    // empty (letter case ignored). An empty map when the file cannot be
    // read.
    static kest::Value firmwareDescriptionFromFile(const QString& path);
    // The family describeFirmware is given for a file.
    static QByteArray firmwareFamilyFromFileName(const QString& path);

signals:
    // An unsolicited message from the device.
    void announcement(QByteArray msg);
    // Raw bytes arrived (the terminal reads them).
    void bytesAvailable();
    void bytesRead(QByteArray bytes);
    void bytesWritten(QByteArray bytes);
    // The connection's display name changed (new serial settings).
    void connectionDetailsChanged(QString details);
    // The device is lost; the port closes it.
    void disconnected();
    // One line for the session log, with LogEntry's attribute bits and
    // verbosity.
    void logEntry(QString text, uint attributes, int verbosity);

protected:
    // Registers the base "uploadFirmware", which refuses: a family that can
    // upload registers its own in its constructor, replacing it.
    DeviceInterface(QSharedPointer<ValueTable> values, DeviceConnection* connection, QObject* parent = nullptr);

    // Registers a member function of the family as a meta command.
    template <class Family>
    void registerMetaCommand(const QByteArray& name, kest::Value (Family::*function)(const QList<QVariant>&))
    {
        Family* self = static_cast<Family*>(this);
        insertMetaCommand(name,
                          [self, function](const QList<QVariant>& arguments) { return (self->*function)(arguments); });
    }
    // Stores the function under the name, replacing any registered before.
    void insertMetaCommand(const QByteArray& name, MetaCommand function);

private:
    kest::Value refuseFirmwareUpload(const QList<QVariant>& arguments);
    void onLineEnded();

    QSharedPointer<ValueTable> m_values;
    DeviceConnection* m_connection;                 // the port's; not owned
    ParameterManager* m_parameterManager = nullptr; // the port's; not owned
    DeviceOperation* m_operation = nullptr;         // the port's; not owned
    QHash<QByteArray, MetaCommand> m_metaCommands;  // exact names
    ReplyLimits m_replyLimits;
    bool m_lineLost = false; // the loss of the line has been reported
};

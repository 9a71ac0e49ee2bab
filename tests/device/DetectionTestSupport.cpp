/*
 * Implements the recording creator table, the declaring serial connection and the helpers that
 * turn line settings and simulator events into texts. The closures from table() capture this, so
 * each creator call goes through record(), which appends a CreatorCall to m_calls and returns a
 * new RecordedInterface; texts() renders those calls in order. DeclaringSerialConnection sends a
 * "line" control message to the simulator after open and after each setSerialConfig.
 * observedSettings then reads the simulator's "line" events back as texts.
 */
#include "DetectionTestSupport.h"

#include "SimProcess.h"

#include "device/ControlChars.h"

#include <QFileInfo>
#include <QJsonObject>

QString CreatorCall::text() const
{
    // Only nimb calls carry the device, app, family and checksums arguments; the flag prints as
    // "checksums" or "plain".
    if (creator == QLatin1String("nimb"))
        return QStringLiteral("nimb(%1,%2,%3,%4)")
            .arg(device, app, family, checksums ? QStringLiteral("checksums") : QStringLiteral("plain"));
    // Replies go through escapeControlChars so that control bytes print in their log form; t3 and
    // terminal fall through to "t3()" and "terminal()".
    if (creator == QLatin1String("tarn") || creator == QLatin1String("tessel3"))
        return QStringLiteral("%1(%2)").arg(creator, QString::fromLatin1(escapeControlChars(reply)));
    return creator + QStringLiteral("()");
}

DeviceInterface* RecordingCreators::record(CreatorCall call, QSharedPointer<ValueTable> values,
                                           DeviceConnection* connection)
{
    // The recorded call keeps raw pointers so tests can compare identities, while the shared
    // pointer itself moves into the new interface.
    call.values = values.data();
    call.connection = connection;
    m_calls.append(call);
    return new RecordedInterface(std::move(values), connection);
}

namespace {

CreatorCall callOf(const char* creator, const QByteArray& reply = QByteArray())
{
    CreatorCall call;
    call.creator = QLatin1String(creator);
    call.reply = reply;
    return call;
}

} // namespace

DeviceCreators RecordingCreators::table()
{
    DeviceCreators creators;
    creators.nimb = [this](DeviceCreators::Values values, DeviceConnection* connection, const QString& device,
                           const QString& app, const QString& family, bool checksums) {
        CreatorCall call = callOf("nimb");
        call.device = device;
        call.app = app;
        call.family = family;
        call.checksums = checksums;
        return record(call, std::move(values), connection);
    };
    // Each closure captures the creator name as a const char*, which stays valid because only
    // string literals are passed below.
    const auto plain = [this](const char* creator) {
        return [this, creator](DeviceCreators::Values values, DeviceConnection* connection) {
            return record(callOf(creator), std::move(values), connection);
        };
    };
    const auto withReply = [this](const char* creator) {
        return [this, creator](DeviceCreators::Values values, DeviceConnection* connection, const QByteArray& reply) {
            return record(callOf(creator, reply), std::move(values), connection);
        };
    };
    creators.t3 = plain("t3");
    creators.tarn = withReply("tarn");
    creators.tessel3 = withReply("tessel3");
    creators.terminal = plain("terminal");
    return creators;
}

QStringList RecordingCreators::texts() const
{
    QStringList out;
    for (const CreatorCall& call : m_calls)
        out.append(call.text());
    return out;
}

DeclaringSerialConnection::DeclaringSerialConnection(const QString& address, SimProcess& sim)
    : SerialConnection(address)
    , m_sim(sim)
{}

int DeclaringSerialConnection::open()
{
    const int result = SerialConnection::open();
    // The frame is declared even when the base open fails, and the base result is returned
    // unchanged.
    declare();
    return result;
}

void DeclaringSerialConnection::setSerialConfig(const SerialConfig& config)
{
    // The pty refuses what it cannot carry; a real port would not.
    SerialConnection::setSerialConfig(config);
    // The requested config is stored and named as in force whatever the pty accepted, so callers
    // see the frame they asked for.
    m_serialConfig = config;
    m_displayName = serialDisplayName(m_address, config);
    declare();
}

void DeclaringSerialConnection::declare()
{
    // settingText gives e.g. "9600,7O2"; section from field 1 keeps only "7O2", the part the pty
    // cannot carry.
    const QString frame = settingText(m_serialConfig).section(QLatin1Char(','), 1);
    const auto answer = m_sim.control({{"cmd", "line"}, {"frame", frame}});
    // A missing answer or any event other than "ok" sets the flag, and nothing here clears it
    // again.
    if (!answer || answer->value(QStringLiteral("event")).toString() != QLatin1String("ok"))
        m_declarationsFailed = true;
}

QString settingText(const SerialConfig& config)
{
    // The connection's own display form, without a port name.
    return DeviceConnection::serialDisplayName(QString(), config).mid(1);
}

QStringList rowTexts(int count)
{
    QStringList texts;
    // count must not exceed the number of rows in serialSettings().
    for (int row = 0; row < count; ++row)
        texts.append(settingText(DeviceDetector::serialSettings().at(row).config));
    return texts;
}

QString ptyAddress(const SimProcess& sim) { return QFileInfo(sim.devicePath()).symLinkTarget(); }

QStringList observedSettings(SimProcess& sim, const char* field)
{
    // events() takes only what has already been read from the simulator;
    // its answer to "sync" comes after every event it sent before.
    if (sim.isRunning())
        sim.control({{"cmd", "sync"}});
    QStringList settings;
    // Events of other kinds are skipped; a "line" event without the field adds an empty string.
    for (const QJsonObject& event : sim.events()) {
        if (event.value(QStringLiteral("event")).toString() == QLatin1String("line"))
            settings.append(event.value(QLatin1String(field)).toString());
    }
    return settings;
}

QStringList baudsOf(const QStringList& settings)
{
    QStringList bauds;
    for (const QString& setting : settings)
        bauds.append(setting.section(QLatin1Char(','), 0, 0));
    return bauds;
}

// Declared inside Qt's namespace so googletest finds this printer for QByteArray by
// argument-dependent lookup.
QT_BEGIN_NAMESPACE
void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << escapeControlChars(bytes).constData() << '"';
}
QT_END_NAMESPACE

void PrintTo(const SerialConfig& config, std::ostream* out) { *out << settingText(config).toStdString(); }

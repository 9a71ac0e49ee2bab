#include "device/families/NimbInterface.h"

#include "device/DeviceConnection.h"
#include "device/DeviceCreators.h"
#include "device/DeviceServices.h"
#include "device/XModem.h"
#include "device/families/NimbParameter.h"
#include "qtvalue/QtValue.h"

NimbInterface::NimbInterface(QSharedPointer<ValueTable> values, DeviceConnection* connection, const QByteArray& device,
                             const QByteArray& app, const QByteArray& family, bool checksums)
    : DeviceInterface(values, connection)
    , m_pollTimer(values, this)
    , m_xmodem(new XModem(this))
    , m_lastReply(QDateTime::currentDateTimeUtc().addDays(-1))
    , m_lastTelemetry(QDateTime::currentDateTimeUtc())
    , m_bootLoader(app == "bsl")
    , m_checksums(checksums)
    , m_app(app)
    , m_device(device)
    , m_family(family)
{
    m_segment = DeviceServices::current().packSegment(QString::fromUtf8(device));
    connect(m_xmodem, &XModem::progressChanged, this, &NimbInterface::onXModemProgress);
    registerMetaCommand("uploadFirmware", &NimbInterface::uploadFirmware);
    if (m_app == "clock")
        registerMetaCommand("sweepuwf", &NimbInterface::sweepUwf);
}

void NimbInterface::setClock(Clock clock)
{
    m_clock = std::move(clock);
    const QDateTime start = now();
    m_lastReply = start.addDays(-1);
    m_lastTelemetry = start;
}

NimbInterface::~NimbInterface() = default;

bool NimbInterface::isValidCommandText(const QByteArray& text, bool allowLineEnd)
{
    if (text.isEmpty())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text.at(i));
        if (byte == '!' && i != 0)
            return false;
        const bool lineEnd = byte == '\r' || (byte == '\n' && i == text.size() - 1);
        if (allowLineEnd && lineEnd)
            continue;
        if (byte < 0x20 || byte > 0x7E)
            return false;
    }
    return true;
}

kest::Value NimbInterface::command(const QByteArray& command, const QList<QByteArray>& arguments)
{
    QByteArray text = command;
    if (text != " " && !text.startsWith("! "))
        text = text.trimmed();
    if (!isValidCommandText(text, true))
        return kest::Value::makeError(1, "Invalid command");
    return transact(text, arguments, true);
}

void NimbInterface::shutdown() { m_pollTimer.stop(); }

int NimbInterface::xorChecksum(const QByteArray& bytes)
{
    int sum = 0;
    for (const char byte : bytes)
        sum ^= static_cast<unsigned char>(byte);
    return sum;
}

void NimbInterface::splitIncoming(QByteArray& data, QByteArray& reply)
{
    const QByteArray pending = data;
    data.clear();
    qsizetype start = 0; // first byte not yet placed
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const auto byte = static_cast<unsigned char>(pending.at(i));
        if (!m_inAnnouncement) {
            if (byte == '<') {
                reply += pending.mid(start, i - start);
                m_inAnnouncement = true;
                start = i + 1;
            }
        } else if (byte == '>') {
            const QByteArray text = m_announcementBuffer + pending.mid(start, i - start);
            m_announcementBuffer.clear();
            m_inAnnouncement = false;
            start = i + 1;
            emit announcement(text);
        } else if (byte < 0x20 || byte >= 0x7F) {
            // Not an announcement after all: everything goes to the reply,
            // the offending byte included.
            reply += '<' + m_announcementBuffer + pending.mid(start, i + 1 - start);
            m_announcementBuffer.clear();
            m_inAnnouncement = false;
            start = i + 1;
        }
    }
    if (m_inAnnouncement)
        m_announcementBuffer += pending.mid(start);
    else
        reply += pending.mid(start);
}

void NimbInterface::onReadyRead()
{
    QByteArray data;
    if (connection()->read(data, kDrainChunkBytes, 0) <= 0)
        return;
    QByteArray ordinary;
    splitIncoming(data, ordinary);
}

QMap<QString, QString> NimbInterface::parseBracketReply(const QString& text)
{
    QMap<QString, QString> fields;
    QString kept = text;
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (equals < 0)
            return fields;
        kept = text.mid(equals + 1, text.size() - 1 - (equals + 1));
    }
    const QStringList pieces = kept.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        const QStringList parts = piece.split(QLatin1Char(':'));
        if (parts.size() == 2 && !parts.at(0).isEmpty())
            fields.insert(parts.at(0), parts.at(1));
    }
    return fields;
}

void registerNimbCreator(DeviceCreators& creators)
{
    creators.nimb = [](DeviceCreators::Values values, DeviceConnection* connection, const QString& device,
                       const QString& app, const QString& family, bool checksums) -> DeviceInterface* {
        return new NimbInterface(std::move(values), connection, device.toUtf8(), app.toUtf8(), family.toUtf8(),
                                 checksums);
    };
}

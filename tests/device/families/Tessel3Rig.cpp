#include "Tessel3Rig.h"

#include "qtvalue/QtValue.h"

#include "tests/support/WaitLimit.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

Tessel3Rig::Tessel3Rig() : values(QSharedPointer<ValueTable>::create()) {}

Tessel3Rig::~Tessel3Rig()
{
    m_device.reset();
    connection.reset();
}

bool Tessel3Rig::start(const QStringList& options)
{
    if (!sim.start(QStringLiteral("tessel3"), SimProcess::Tcp, options)) {
        m_error = sim.errorString();
        return false;
    }
    return open(sim.address());
}

bool Tessel3Rig::startSerial(const QString& settings, const QStringList& options)
{
    if (!sim.start(QStringLiteral("tessel3"), SimProcess::Pty, options)) {
        m_error = sim.errorString();
        return false;
    }
    // The simulator names its link to the pty; a user gives the pty itself.
    const QString pty = QFileInfo(sim.devicePath()).canonicalFilePath();
    if (!pty.startsWith(QLatin1String("/dev/"))) {
        m_error = QStringLiteral("no pty behind %1").arg(sim.devicePath());
        return false;
    }
    return open(pty + QLatin1Char(':') + settings);
}

bool Tessel3Rig::open(const QString& address)
{
    connection.reset(DeviceConnection::create(address));
    const int opened = connection->open();
    if (opened != 0) {
        m_error = QStringLiteral("open gave %1").arg(opened);
        return false;
    }
    return true;
}

void Tessel3Rig::adopt(DeviceInterface* built)
{
    m_device.reset(built);
    QObject::connect(built, &DeviceInterface::logEntry, built,
                     [this](const QString& text, uint attributes, int verbosity) {
                         lines.append(LogLine{text, attributes, verbosity});
                     });
}

Tessel3Interface* Tessel3Rig::device() const { return static_cast<Tessel3Interface*>(m_device.get()); }

bool Tessel3Rig::respond(const QByteArray& code, const QList<AnswerPiece>& pieces)
{
    QJsonArray list;
    for (const AnswerPiece& piece : pieces)
        list.append(QJsonObject{{"data", QString::fromLatin1(piece.data)}, {"after", piece.afterMs}});
    const auto answer =
        sim.control(QJsonObject{{"cmd", "respond"}, {"code", QString::fromLatin1(code)}, {"pieces", list}});
    return answer && answer->value(QStringLiteral("event")).toString() == QStringLiteral("ok");
}

bool Tessel3Rig::waitUntilSent(const QByteArray& tail)
{
    const QDeadlineTimer deadline(waitLimitMs(3000));
    while (!sim.sentByDevice().endsWith(tail)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

QByteArray Tessel3Rig::receivedSinceLastLook()
{
    const QByteArray all = sim.receivedByDevice();
    const QByteArray fresh = all.mid(m_seen);
    m_seen = all.size();
    return fresh;
}

QStringList Tessel3Rig::linesAt(int verbosity) const
{
    QStringList texts;
    for (const LogLine& line : lines) {
        if (line.verbosity == verbosity)
            texts.append(line.text);
    }
    return texts;
}

QByteArray framed(const QByteArray& inner) { return '\x02' + inner + '\x03'; }

kest::Value contentOf(const QByteArray& content) { return QtValue::fromByteArray(content); }

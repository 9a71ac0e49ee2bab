#include "TarnRig.h"

#include "tests/support/WaitLimit.h"

#include <QDeadlineTimer>
#include <QFileInfo>

TarnRig::~TarnRig()
{
    // The interface holds the connection and the manager: it goes first.
    tarn.reset();
    connection.reset();
}

bool TarnRig::start(const QStringList& options, SimProcess::Transport transport, const QString& settings)
{
    if (!environment.isValid()) {
        m_error = QStringLiteral("no test environment");
        return false;
    }
    if (!sim.start(QStringLiteral("tarn"), transport, options)) {
        m_error = sim.errorString();
        return false;
    }
    // The simulator names the pty by a link in its folder; a serial address
    // is the /dev/pts path behind it.
    QString address = transport == SimProcess::Pty ? QFileInfo(sim.devicePath()).canonicalFilePath() : sim.address();
    if (!settings.isEmpty())
        address += QLatin1Char(':') + settings;
    connection.reset(DeviceConnection::create(address));
    const int opened = connection->open();
    if (opened != 0) {
        m_error = QStringLiteral("open gave %1").arg(opened);
        return false;
    }
    return true;
}

QByteArray TarnRig::exchange(const QByteArray& bytes)
{
    connection->write(bytes);
    QByteArray answer;
    QByteArray chunk;
    const QDeadlineTimer deadline(waitLimitMs(3000));
    while (!answer.endsWith("> ") && !deadline.hasExpired()) {
        if (connection->read(chunk, 512, 100) < 0)
            break;
        answer += chunk;
    }
    return answer;
}

void TarnRig::build(const QByteArray& idnReply)
{
    tarn = std::make_unique<CsTarnInterface>(values, connection.get(), idnReply, clock.function());
    QObject::connect(tarn.get(), &DeviceInterface::logEntry, tarn.get(),
                     [this](const QString& text, uint attributes, int verbosity) {
                         log.append(LogLine{text, attributes, verbosity});
                     });
}

bool TarnRig::attach()
{
    parameters.reset(tarn.get());
    return tarn->attach(&parameters);
}

bool TarnRig::open(const QStringList& options, SimProcess::Transport transport, const QString& settings)
{
    if (!start(options, transport, settings))
        return false;
    const QByteArray idn = probe();
    if (!idn.endsWith("> ")) {
        m_error = QStringLiteral("no answer to *IDN?: ") + QString::fromLatin1(idn.toHex());
        return false;
    }
    build(idn);
    if (!attach()) {
        m_error = QStringLiteral("initialize failed");
        return false;
    }
    mark();
    return true;
}

QByteArray TarnRig::receivedSinceMark() { return sim.receivedByDevice().mid(m_mark); }

void TarnRig::mark() { m_mark = sim.receivedByDevice().size(); }

bool TarnRig::control(const QJsonObject& command)
{
    const auto answer = sim.control(command);
    return answer && answer->value(QStringLiteral("event")).toString() == QStringLiteral("ok");
}

QJsonValue TarnRig::simValue(const QString& key)
{
    // The run-time state first: "remote" is also the power-on value of the
    // same name, which a switch does not change.
    if (!control({{"cmd", "state"}}))
        return QJsonValue();
    const auto event = sim.waitForEvent(QStringLiteral("state"), 2000);
    if (!event)
        return QJsonValue();
    const QJsonObject state = event->value(QStringLiteral("state")).toObject();
    if (state.contains(key))
        return state.value(key);
    return event->value(QStringLiteral("values")).toObject().value(key);
}

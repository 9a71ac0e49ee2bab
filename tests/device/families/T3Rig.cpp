#include "T3Rig.h"

#include "qtvalue/QtValue.h"

#include <QFileInfo>
#include <QJsonArray>

T3Rig::~T3Rig()
{
    // The interface holds the connection and the manager: it goes first.
    device.reset();
    connection.reset();
}

bool T3Rig::start(const QStringList& options, SimProcess::Transport transport)
{
    if (!environment.isValid()) {
        m_error = QStringLiteral("no test environment");
        return false;
    }
    if (!sim.start(QStringLiteral("t3"), transport, options)) {
        m_error = sim.errorString();
        return false;
    }
    const QString address =
        transport == SimProcess::Pty ? QFileInfo(sim.devicePath()).canonicalFilePath() : sim.address();
    connection.reset(DeviceConnection::create(address));
    const int opened = connection->open();
    if (opened != 0) {
        m_error = QStringLiteral("open gave %1").arg(opened);
        return false;
    }
    return true;
}

bool T3Rig::attach()
{
    device = std::make_unique<T3Interface>(values, connection.get());
    QObject::connect(device.get(), &DeviceInterface::logEntry, device.get(),
                     [this](const QString& text, uint attributes, int verbosity) {
                         log.append(LogLine{text, attributes, verbosity});
                     });
    QObject::connect(device.get(), &DeviceInterface::disconnected, device.get(), [this] { ++disconnects; });
    parameters.reset(device.get());
    initialized = device->attach(&parameters);
    return initialized;
}

bool T3Rig::open(const QStringList& options)
{
    if (!start(options))
        return false;
    if (!attach()) {
        m_error = QStringLiteral("initialize failed");
        return false;
    }
    requestsSinceLastLook();
    return true;
}

QList<T3Rig::Request> T3Rig::requestsSinceLastLook()
{
    sim.control(QJsonObject{{"cmd", "sync"}});
    const QList<QJsonObject> all = sim.events();
    QList<Request> found;
    for (qsizetype i = m_seenEvents; i < all.size(); ++i) {
        const QJsonObject& event = all.at(i);
        if (event.value(QStringLiteral("event")).toString() != QLatin1String("request"))
            continue;
        Request request;
        request.command = event.value(QStringLiteral("text")).toString();
        for (const QJsonValue& argument : event.value(QStringLiteral("arguments")).toArray())
            request.arguments.append(argument.toString());
        request.sequenced = !event.value(QStringLiteral("sequence")).isNull();
        request.checked = event.value(QStringLiteral("checked")).toBool();
        found.append(request);
    }
    m_seenEvents = all.size();
    return found;
}

QStringList T3Rig::commandsOf(const QList<Request>& requests)
{
    QStringList commands;
    for (const Request& request : requests)
        commands.append(request.command);
    return commands;
}

bool T3Rig::control(const QJsonObject& command)
{
    const auto answer = sim.control(command);
    return answer && answer->value(QStringLiteral("event")).toString() == QLatin1String("ok");
}

QJsonValue T3Rig::simState(const QString& key)
{
    if (!sim.control(QJsonObject{{"cmd", "state"}}))
        return QJsonValue();
    const auto event = sim.waitForEvent(QStringLiteral("state"), 2000);
    if (!event)
        return QJsonValue();
    return event->value(QStringLiteral("state")).toObject().value(key);
}

kest::Value T3Rig::info(const char* key) const
{
    const kest::Value record = parameters.deviceInfo();
    return record.isMap() ? record.get(kest::Value::fromStatic(key)) : kest::Value();
}

QStringList T3Rig::logTexts() const
{
    QStringList texts;
    for (const LogLine& line : log)
        texts.append(line.text);
    return texts;
}

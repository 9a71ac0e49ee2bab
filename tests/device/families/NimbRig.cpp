#include "NimbRig.h"

#include "qtvalue/QtValue.h"

NimbRig::~NimbRig()
{
    m_device.reset();
    connection.reset();
}

bool NimbRig::start(const QStringList& options, const QByteArray& app, bool checksums, const QByteArray& device)
{
    if (!sim.start(QStringLiteral("nimb"), SimProcess::Tcp, options)) {
        m_error = sim.errorString();
        return false;
    }
    connection.reset(DeviceConnection::create(sim.address()));
    const int opened = connection->open();
    if (opened != 0) {
        m_error = QStringLiteral("open gave %1").arg(opened);
        return false;
    }
    m_device = std::make_unique<NimbInterface>(values, connection.get(), device, app, device, checksums);
    QObject::connect(m_device.get(), &DeviceInterface::logEntry, m_device.get(),
                     [this](const QString& text, uint attributes, int) {
                         logged.append(Logged{text, attributes});
                     });
    QObject::connect(m_device.get(), &DeviceInterface::announcement, m_device.get(),
                     [this](const QByteArray& text) { announcements.append(text); });
    return true;
}

bool NimbRig::attach()
{
    m_device->setClock(clock.function());
    parameters.reset(m_device.get());
    return m_device->attach(&parameters);
}

int NimbRig::loggedCount(const QString& text) const
{
    int found = 0;
    for (const Logged& line : logged)
        found += line.text == text ? 1 : 0;
    return found;
}

bool NimbRig::control(const QJsonObject& command)
{
    const auto answer = sim.control(command);
    return answer && answer->value(QStringLiteral("event")).toString() == QStringLiteral("ok");
}

bool NimbRig::set(const QString& key, const QJsonValue& value)
{
    return control(QJsonObject{{"cmd", "set"}, {"key", key}, {"value", value}});
}

QByteArray NimbRig::receivedSinceLastLook()
{
    const QByteArray all = sim.receivedByDevice();
    const QByteArray fresh = all.mid(m_seen);
    m_seen = all.size();
    return fresh;
}

QString errorText(const kest::Value& value)
{
    if (!value.isError())
        return QStringLiteral("no error: %1").arg(QtValue::toDisplayString(value));
    return QStringLiteral("%1 %2").arg(value.errorCode()).arg(QString::fromUtf8(value.errorMessage()));
}

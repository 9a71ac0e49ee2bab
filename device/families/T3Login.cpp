// Login of a T3 unit at the highest access level whose shared secret is
// known. The secrets come from the user's settings and the device database
// at run time; no login material reaches the logs: each login runs with the
// connection in its sensitive mode, and the warning names only the type.

#include "core/value/Status.h"
#include "device/DeviceConnection.h"
#include "device/DeviceServices.h"
#include "device/ValueTable.h"
#include "device/families/T3Interface.h"
#include "qtvalue/QtValue.h"

#include <QVariant>

namespace {

constexpr int kFactoryLevel = 2;
constexpr int kExtendedLevel = 1;

// Candidate secrets of one level, in order: the settings store first, then
// the device database. A null entry is a position without a secret.
QList<kest::Value> candidates(const QString& segment, const QByteArray& type, const QByteArray& app, const char* level)
{
    QList<kest::Value> list;
    const QString key = QStringLiteral("devices.config.d_%1.a_%2.%3")
                            .arg(QString::fromLatin1(type), QString::fromLatin1(app), QLatin1String(level));
    const QVariant stored = DeviceServices::current().preference(key);
    if (stored.typeId() == QMetaType::QString)
        list.append(QtValue::fromString(stored.toString()));
    kest::Value entry;
    const TagDB::Tags tags{{"dev", type.toStdString()}, {"app", app.toStdString()}};
    if (lookupDeviceEntry(segment, QStringLiteral("devices.") + QLatin1String(level), tags, entry)) {
        if (entry.isList()) {
            for (int i = 1; i <= entry.size(); ++i)
                list.append(entry.at(i));
        } else if (entry.isString()) {
            list.append(entry);
        }
    }
    return list;
}

void giveSecret(LinkSession& session, int level, const QList<kest::Value>& list, qsizetype position)
{
    const kest::Value candidate = position < list.size() ? list.at(position) : kest::Value();
    if (!candidate.isString()) {
        setSecret(session, level, nullptr, 0);
        return;
    }
    const QByteArray secret = QtValue::toByteArray(candidate);
    setSecret(session, level, secret.constData(), size_t(secret.size()));
}

bool factoryModeWanted(const ValueTable* values)
{
    const kest::Value flag = values ? values->value(QStringLiteral("connection.useFactoryMode")) : kest::Value();
    if (flag.type() == kest::Value::TypeBoolean) {
        bool truth = false;
        return flag.truthValue(truth) && truth;
    }
    return flag.isNumber() && flag.number() != 0;
}

} // namespace

int T3Interface::loginQuietly(int level)
{
    DeviceConnection* line = connection();
    const bool before = line->isSensitive();
    line->setSensitive(true);
    const int result = login(m_session, level);
    line->setSensitive(before);
    return result;
}

void T3Interface::authenticate()
{
    m_authLevel = 0;
    if (!factoryModeWanted(values().data())) {
        loginQuietly(0);
        return;
    }
    const QList<kest::Value> factory = candidates(m_segment, m_deviceType, m_app, "factory");
    const QList<kest::Value> extended = candidates(m_segment, m_deviceType, m_app, "extended");
    const qsizetype positions = std::max(factory.size(), extended.size());
    for (qsizetype position = 0; position < positions; ++position) {
        giveSecret(m_session, kFactoryLevel, factory, position);
        giveSecret(m_session, kExtendedLevel, extended, position);
        for (const int level : {kFactoryLevel, kExtendedLevel}) {
            int result = kest::StatusInvalidOperation;
            for (int attempt = 0; attempt < kLoginAttempts && result == kest::StatusInvalidOperation; ++attempt) {
                loginQuietly(level);
                result = lastError(m_client);
                if (result == 0) {
                    m_authLevel = level;
                    return;
                }
                if (result == kest::StatusInvalidOperation)
                    waitMs(kLoginRetryMs);
            }
            // A unit that stays busy is not asked for the lower level here.
            if (result == kest::StatusInvalidOperation)
                break;
        }
    }
    setSecret(m_session, kFactoryLevel, nullptr, 0);
    setSecret(m_session, kExtendedLevel, nullptr, 0);
    qWarning("T3Interface: Missing shared secret for %s[%s] - using customer mode only", m_deviceType.constData(),
             m_app.constData());
}

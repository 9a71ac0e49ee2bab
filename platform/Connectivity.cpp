#include "platform/Connectivity.h"

#include <QMutex>
#include <QMutexLocker>
#include <QNetworkInformation>

namespace platform {

namespace {

QMutex& probeMutex()
{
    static QMutex mutex;
    return mutex;
}

ConnectivityProbe& installedProbe()
{
    static ConnectivityProbe probe;
    return probe;
}

} // namespace

bool systemIsOnline()
{
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return false;
    const QNetworkInformation* info = QNetworkInformation::instance();
    return info && info->supports(QNetworkInformation::Feature::Reachability) &&
           info->reachability() == QNetworkInformation::Reachability::Online;
}

bool isOnline()
{
    ConnectivityProbe probe;
    {
        QMutexLocker lock(&probeMutex());
        probe = installedProbe();
    }
    return probe ? probe() : systemIsOnline();
}

ConnectivityProbe setConnectivityProbe(ConnectivityProbe probe)
{
    QMutexLocker lock(&probeMutex());
    ConnectivityProbe previous = std::move(installedProbe());
    installedProbe() = std::move(probe);
    return previous;
}

} // namespace platform

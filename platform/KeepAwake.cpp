#include "platform/KeepAwake.h"

#include <QMutex>
#include <QMutexLocker>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

namespace {

QMutex& requestMutex()
{
    static QMutex mutex;
    return mutex;
}

KeepAwakeRequest& installedRequest()
{
    static KeepAwakeRequest request;
    return request;
}

} // namespace

void systemKeepAwake(bool on)
{
#ifdef Q_OS_WIN
    SetThreadExecutionState(on ? (ES_CONTINUOUS | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS);
#else
    (void)on;
#endif
}

void requestKeepAwake(bool on)
{
    KeepAwakeRequest request;
    {
        QMutexLocker lock(&requestMutex());
        request = installedRequest();
    }
    if (request)
        request(on);
    else
        systemKeepAwake(on);
}

KeepAwakeRequest setKeepAwakeRequest(KeepAwakeRequest request)
{
    QMutexLocker lock(&requestMutex());
    KeepAwakeRequest previous = std::move(installedRequest());
    installedRequest() = std::move(request);
    return previous;
}

} // namespace platform

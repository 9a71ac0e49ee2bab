#include "session/Telemetry.h"

Telemetry::Telemetry(QObject* parent) : QObject(parent) {}

void Telemetry::setPath(const QString& path)
{
    if (path == m_path)
        return;
    m_path = path;
    emit pathChanged();
}

#include "platform/Graphics.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

namespace platform {

bool softwareRenderingRequested()
{
    const QByteArray value = qgetenv(kSoftwareRenderingVariable).trimmed();
    return !value.isEmpty() && value != "0";
}

void selectGraphicsApi()
{
    if (softwareRenderingRequested()) {
        // Software rendering is a scene graph backend of its own.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return;
    }
    // The default backend (no earlier choice of software rendering stays)
    // drawing with OpenGL.
    QQuickWindow::setSceneGraphBackend(QString());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

} // namespace platform

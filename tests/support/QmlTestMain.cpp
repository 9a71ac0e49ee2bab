// Qt Quick Test runner: runs the tst_*.qml files named by "-input" against
// the module "Oscillarium". The stock runner makes a QGuiApplication; pages
// with charts and native menus need a QApplication, so it is made here first.
// The application object with the services that pages reach through the
// module singleton "Oscillarium" exists for the whole run, as in the program.

#include "app/Application.h"

#include <QApplication>
#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)
Q_IMPORT_QML_PLUGIN(OscControlsFixturePlugin)

namespace {

class Setup : public QObject
{
    Q_OBJECT

public slots:
    // The module's qmldir lies at qrc:/Oscillarium/qmldir.
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::unique_ptr<Application> application(Application::instance());
    application->createPageServices();
    Setup setup;
    const int result = quick_test_main_with_setup(argc, argv, "oscillarium", nullptr, &setup);
    // The image cache lets go of its images only when the test window goes,
    // after the window's last frame; their textures wait for the next frame
    // on the shared render context to be freed. One frame of a window of our
    // own frees them, so that the leak check sees nothing of Qt's left over.
    {
        QQuickWindow flush;
        flush.grabWindow();
    }
    return result;
}

#include "QmlTestMain.moc"

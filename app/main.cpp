// The program's entry: prepares Qt and the process, has the Application
// build everything, opens what the command line names and runs the event
// loop until shut-down ends it.

#include "app/Application.h"
#include "app/CursorBlinkRest.h"
#include "app/accessibility/AccessibilityFactory.h"
#include "app/ProgramStart.h"
#include "app/Version.h"
#include "platform/Com.h"
#include "platform/Graphics.h"
#include "platform/NumberFormat.h"
#include "platform/PopupMenuPlacement.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QList>
#include <QQuickStyle>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdlib>

Q_IMPORT_QML_PLUGIN(OscillariumPlugin)

int main(int argc, char* argv[])
{
    // COM lives as long as main: every return below uninitialises it.
    platform::ComScope com;

    // Name and organisation decide the per-user configuration folder.
    ProgramStart::setProgramNames();

    platform::selectGraphicsApi();
    ProgramStart::setIconTheme();

    QApplication qtApp(argc, argv);
    platform::useCNumberFormat();
    platform::keepPopupMenusInsideWindows(&qtApp);
    AccessibilityFactory::install();
    CursorBlinkRest cursorBlinkRest;

    std::srand(unsigned(std::llabs(QDateTime::currentSecsSinceEpoch())));
    // Files named on the command line are relative to where the program was
    // started from, not to its own folder.
    const QDir startFolder = QDir::current();
    // Relative names (packs, documents) are taken from the program's folder.
    const QString programFolder = QCoreApplication::applicationDirPath();
    QDir::setCurrent(programFolder);
    QQuickStyle::setStyle(QStringLiteral("Universal"));

    Application* app = Application::instance();
    const int started = app->initialize();
    if (started != 0) {
        // A failed start still writes the settings back.
        app->finalize();
        // The sessions finalize let go of, as the event loop would have
        // deleted them on its way out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete app;
        return started;
    }

    // The Application decides when to quit: sessions close first.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&qtApp, &QGuiApplication::lastWindowClosed, app, &Application::onLastWindowClosed);
    QObject::connect(&qtApp, &QCoreApplication::aboutToQuit, app, &Application::finalize);

    // Qt has taken its own options out of argv by now.
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i)
        urls.append(QUrl::fromLocalFile(startFolder.absoluteFilePath(QString::fromUtf8(argv[i]))));
    if (const int first = app->openFiles(urls); first != 0)
        emit app->focusSession(first);

    const int result = qtApp.exec();
    delete app;
    return result;
}

#pragma once
// What the benchmarks of Qt code share: one application object for the
// whole run (a QApplication for the benchmarks that link Qt Widgets, for Qt
// Quick scenes) and one scratch folder, both made on first use.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif
#ifdef QT_QUICK_LIB
#include <QEventLoop>
#include <QQuickWindow>
#include <QTimer>
#endif

#include <functional>

namespace oscbench {

inline QCoreApplication& qtApp()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

#ifdef QT_WIDGETS_LIB
// Offscreen, drawn by Qt Quick's software renderer, as the program draws
// where it has no graphics driver. Never destroyed: a QApplication that goes
// with the other statics at exit crashes in Qt Quick's theme.
inline QApplication& qtGuiApp()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        return new QApplication(argc, argv);
    }();
    return *instance;
}
#endif

#ifdef QT_QUICK_LIB
// Asks the window for a frame and waits until it has been drawn, or
// timeoutMs have passed.
inline void drawFrame(QQuickWindow& window, int timeoutMs = 10000)
{
    QEventLoop loop;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
}
#endif

// Runs the event loop until the condition holds; false after timeoutMs.
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline const QTemporaryDir& scratchDir()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace oscbench

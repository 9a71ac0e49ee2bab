#pragma once
// What the benchmarks of Qt code share: one application object for the whole
// run and one scratch folder, both made on first use. A process holds one
// application object: the benchmarks without a user interface call qtApp(),
// those with one uiApp(), never both.

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>

namespace oscbench {

inline QCoreApplication& qtApp()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Windows drawn offscreen by Qt Quick's software renderer unless the run
// names another platform.
inline QApplication& uiApp()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication& instance = []() -> QApplication& {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
        static QApplication made(argc, argv);
        return made;
    }();
    return instance;
}

inline const QTemporaryDir& scratchDir()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace oscbench

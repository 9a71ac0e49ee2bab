#pragma once
// What the benchmarks of Qt code share: one QCoreApplication for the whole
// run and one scratch folder, both made on first use. A benchmark of the
// user interface takes uiApp() instead of qtApp(): a process holds one
// application object.

#include <QCoreApplication>
#include <QTemporaryDir>

class QApplication;

namespace oscbench {

// A QApplication on the offscreen platform, made on first use; linked from
// the library benchui (Qt Widgets).
QApplication& uiApp();

inline QCoreApplication& qtApp()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

inline const QTemporaryDir& scratchDir()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace oscbench

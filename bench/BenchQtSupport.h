#pragma once
// What the benchmarks of Qt code share: one QCoreApplication for the whole
// run and one scratch folder, both made on first use.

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

inline const QTemporaryDir& scratchDir()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace oscbench

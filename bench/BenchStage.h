#pragma once
// The application as the QML tests start it (a program folder and home of
// its own, tests/support/StagedProgram.h), for the benchmarks of the
// program's pages: started once, offscreen, and never shut down.

#include "BenchQtSupport.h"
#include "app/Application.h"
#include "tests/support/StagedProgram.h"

#include <QQmlEngine>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace oscbench {

// Says what went wrong, after the benchmark's name, and ends the run.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    std::exit(1);
}

// The staged application, started on first use (ending the run when it
// cannot start).
inline Application& stagedApplication()
{
    static StagedProgram* program = [] {
        auto* staged = new StagedProgram; // before the application object
        qtGuiApp();
        if (!staged->start())
            fail(qPrintable(staged->errorString()));
        return staged;
    }();
    return *program->application();
}

// An engine of its own that finds the program's QML module.
inline std::unique_ptr<QQmlEngine> moduleEngine()
{
    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/"));
    return engine;
}

// Ends the process, once everything is printed, without shutting the
// program down. Called once what the run measures is made: the exit
// handlers of the Qt statics made after this call run before it, and the
// window's destruction would reach what they freed; Qt's own clean-up would
// fail as well, on an application object that outlives main.
inline void endWithoutShutDown()
{
    std::atexit([] {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    });
}

} // namespace oscbench

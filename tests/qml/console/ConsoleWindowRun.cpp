/*
 * Brings the program up on the console window and drives its Lua command line the way a user
 * would. startOnGenericChart chains these steps: it starts a simulator, stages the program with
 * consoleDeviceSetting, then calls startOnConsoleWindow. openConsole needs a window id from
 * startOnConsoleWindow. typeLuaLine needs the command-line node that openConsole returns. Most
 * failures are reported with ADD_FAILURE and come back as 0 or nullopt, so callers assert on the
 * returned value.
 */
#include "ConsoleWindowRun.h"

#include "tests/support/SimProcess.h"

#include <gtest/gtest.h>

bool key(ProgramDriver& driver, const QString& keys) { return driver.xdotool({QStringLiteral("key"), keys}); }

QByteArray consoleDeviceSetting(const SimProcess& unit)
{
    // The unit's address goes in double quotes on one line that ends with a newline, in the form
    // stageWith takes.
    return "test.consoleDevice := \"" + unit.address().toUtf8() + "\"\n";
}

unsigned long startOnConsoleWindow(ProgramDriver& driver, const QString& program)
{
    if (program.isEmpty()) {
        ADD_FAILURE() << "the program was not staged";
        return 0;
    }
    // The environment variable makes the program open the console window file instead of its main
    // window.
    if (!driver.start(program, {},
                      {{QStringLiteral("OSCILLARIUM_TEST_MAIN_WINDOW"), QStringLiteral(OSC_CONSOLE_WINDOW)}})) {
        ADD_FAILURE() << "the program did not start: " << driver.errorString().toStdString();
        return 0;
    }
    return driver.waitForWindow();
}

std::optional<AccessibleNode> openConsole(ProgramDriver& driver, unsigned long window)
{
    // The window is activated and synced first, so that ctrl+grave reaches it rather than
    // whichever window had the focus.
    if (!driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}) ||
        !key(driver, QStringLiteral("ctrl+grave"))) {
        ADD_FAILURE() << "the console's shortcut could not be pressed";
        return std::nullopt;
    }
    // Waiting until the node is at rest keeps a later click from landing while the console is
    // still sliding in.
    return driver.waitForNodeAtRest(QStringLiteral("text"), QStringLiteral("Command line"));
}

bool typeLuaLine(ProgramDriver& driver, const AccessibleNode& commandLine, const QString& line)
{
    // Each step runs only if the one before it succeeded, so nothing is typed once the click or
    // the Lua pick has failed.
    return driver.click(commandLine.centre()) && key(driver, QStringLiteral("ctrl+Up")) &&
           driver.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), line}) &&
           key(driver, QStringLiteral("Return"));
}

bool runLuaLine(ProgramDriver& driver, unsigned long window, const QString& line)
{
    const std::optional<AccessibleNode> commandLine = openConsole(driver, window);
    return commandLine && typeLuaLine(driver, *commandLine, line);
}

unsigned long startOnGenericChart(ProgramDriver& driver)
{
    // Version 7.9.0 is the firmware for which the device test pack lists the generic chart tool
    // first.
    const SimProcess* nimb =
        driver.startSimulator(QStringLiteral("nimb"), {QStringLiteral("--version"), QStringLiteral("7.9.0")});
    if (nimb == nullptr)
        return 0;
    const unsigned long window =
        startOnConsoleWindow(driver, driver.stageWith(consoleDeviceSetting(*nimb), {QStringLiteral("devtest")}));
    // The tool's live-data button has to show before the id is returned; a missing button gives 0.
    if (window == 0 || !driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Track live data stream")))
        return 0;
    return window;
}

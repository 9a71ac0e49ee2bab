#include "TerminalMode.h"

#include "ProgramDriver.h"

#include <QElapsedTimer>
#include <QThread>

::testing::AssertionResult enabledNode(ProgramDriver& driver, const QString& role, const QString& name)
{
    QElapsedTimer clock;
    clock.start();
    QString seen;
    bool shown = false;
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        const AccessibleNode* node = tree ? tree->find(role, name) : nullptr;
        if (node && node->states.contains(QStringLiteral("enabled")))
            return ::testing::AssertionSuccess();
        shown = node != nullptr;
        seen = tree ? tree->text() : QStringLiteral("(no tree)");
        QThread::msleep(200);
    }
    // A control that is not there at all is another fault than one that
    // stays disabled: say which.
    return ::testing::AssertionFailure() << role.toStdString() << " '" << name.toStdString()
                                         << (shown ? "' is not enabled in\n" : "' is not shown in\n")
                                         << seen.toStdString();
}

::testing::AssertionResult connectInTerminalMode(ProgramDriver& driver, const QString& address)
{
    const auto press = [&](const QString& name) -> ::testing::AssertionResult {
        if (::testing::AssertionResult enabled = enabledNode(driver, QStringLiteral("push button"), name); !enabled)
            return enabled;
        const std::optional<AccessibleNode> button = driver.waitForNode(QStringLiteral("push button"), name);
        if (!button || !driver.click(button->centre()))
            return ::testing::AssertionFailure() << "'" << name.toStdString() << "' took no click";
        return ::testing::AssertionSuccess();
    };
    if (!driver.connectFromStartPage(address))
        return ::testing::AssertionFailure() << "the start page took no address";
    // The tab tries the families of Auto Detect until paused.
    if (::testing::AssertionResult paused = press(QStringLiteral("Pause Reconnecting")); !paused)
        return paused;
    if (::testing::AssertionResult terminal = press(QStringLiteral("Connect in terminal mode")); !terminal)
        return terminal;
    return enabledNode(driver, QStringLiteral("text"), QStringLiteral("Line to send"));
}

#pragma once

// Where the keyboard focus is, read from the program's accessibility tree,
// for the program tests of the window's keys.

#include "tests/app/window/PageChecks.h"
#include "tests/support/ProgramDriver.h"

#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <optional>

// Polls the tree until its one focused control passes `wanted`; that node
// as last seen (nothing while the tree shows none, or several). *seen
// describes the focus as last read, for the failure message.
inline std::optional<AccessibleNode>
waitForFocus(ProgramDriver& driver, const std::function<bool(const AccessibleNode&)>& wanted, QString* seen)
{
    std::optional<AccessibleNode> last;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        if (const std::optional<AccessibleTree> tree = driver.accessibleTree()) {
            const std::vector<const AccessibleNode*> focused = focusedNodes(*tree);
            *seen = describeFocus(*tree);
            last = focused.size() == 1 ? std::optional<AccessibleNode>(*focused.front()) : std::nullopt;
            if (last && wanted(*last))
                return last;
        }
        QThread::msleep(200);
    }
    return last;
}

// A predicate: the control of that role and name.
inline std::function<bool(const AccessibleNode&)> isNode(const QString& role, const QString& name)
{
    return [role, name](const AccessibleNode& node) { return node.role == role && node.name == name; };
}

// A predicate: a control that shows within the page, a node of the tree
// (the frame of the current tab, "panel" named by the tab).
inline std::function<bool(const AccessibleNode&)> showsWithin(const AccessibleNode& page)
{
    const QRect area = page.extents;
    return [area](const AccessibleNode& node) {
        return node.isShowing() && !node.extents.isEmpty() && area.contains(node.extents);
    };
}

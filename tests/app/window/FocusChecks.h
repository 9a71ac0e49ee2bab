#pragma once

// Where the keyboard focus is, read from the program's accessibility tree,
// for the program tests of the window's keys.

#include "tests/app/window/PageChecks.h"
#include "tests/support/ProgramDriver.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// Polls the tree until its one focused control passes `wanted`; that node,
// or nothing when none did in time. *seen describes the focus as last
// read, for the failure message.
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
    return std::nullopt;
}

// Reads the tree until `taken` accepts it; the last tree read, and a test
// failure naming `what` when none was accepted in time.
inline std::optional<AccessibleTree> waitForTree(ProgramDriver& driver, const char* what,
                                                 const std::function<bool(const AccessibleTree&)>& taken)
{
    QElapsedTimer clock;
    clock.start();
    std::optional<AccessibleTree> tree;
    do {
        if (tree)
            QThread::msleep(250);
        tree = driver.accessibleTree();
        if (tree && taken(*tree))
            return tree;
    } while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs);
    ADD_FAILURE() << "the tree never showed " << what << ":\n" << (tree ? tree->text().toStdString() : "(no tree)");
    return tree;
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

namespace focus_checks_detail {
// The focused control and where it shows: two buttons of one name in a row
// are two steps of the focus.
inline QString focusKey(const AccessibleNode& node)
{
    const QRect& r = node.extents;
    return QStringLiteral("%1 at %2,%3").arg(node.label()).arg(r.x()).arg(r.y());
}
} // namespace focus_checks_detail

// Presses `key` (Tab, or shift+Tab) until a control that passes `target`
// holds the focus, at most `most` times; the control. Each control reached
// on the way must show inside `view` (unless it is empty), which a page
// that does not scroll to it fails: those that did not, with where they
// were, go to *outOfView.
inline std::optional<AccessibleNode> tabTo(ProgramDriver& driver,
                                           const std::function<bool(const AccessibleNode&)>& target, int most,
                                           const QRect& view = {}, QStringList* outOfView = nullptr,
                                           const QString& key = QStringLiteral("Tab"))
{
    using focus_checks_detail::focusKey;
    QString seen;
    std::optional<AccessibleNode> focused = waitForFocus(
        driver, [](const AccessibleNode&) { return true; }, &seen);
    QString previous = focused ? focusKey(*focused) : QString();
    for (int press = 0; press < most; ++press) {
        if (!driver.xdotool({QStringLiteral("key"), key}))
            return std::nullopt;
        focused = waitForFocus(
            driver, [&previous](const AccessibleNode& node) { return focusKey(node) != previous; }, &seen);
        if (!focused) {
            ADD_FAILURE() << key.toStdString() << " after " << previous.toStdString() << " left the focus at "
                          << seen.toStdString();
            return std::nullopt;
        }
        previous = focusKey(*focused);
        if (outOfView && !view.isEmpty() && (!focused->isShowing() || !view.contains(focused->extents)))
            outOfView->append(seen);
        if (target(*focused))
            return focused;
    }
    ADD_FAILURE() << key.toStdString() << " never reached the control wanted; the focus is at " << seen.toStdString();
    return std::nullopt;
}

// Tab to the control of that role and name; false (the test failed) when
// it was not reached.
inline bool tabTo(ProgramDriver& driver, const QString& role, const QString& name, const QRect& view, int most,
                  QStringList* outOfView)
{
    return tabTo(driver, isNode(role, name), most, view, outOfView).has_value();
}

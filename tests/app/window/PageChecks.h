#pragma once

// Checks the program-driver tests of the pages share.

#include "tests/support/AccessibleTree.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// The unnamed controls on the pages; the tab frames themselves (pages of
// the window's stack, drawn by the frame) are not the pages' to name.
inline QStringList pageControlsWithoutName(const AccessibleTree& tree)
{
    QStringList unnamed = tree.unnamedControls();
    unnamed.removeIf([](const QString& path) { return path.endsWith(QStringLiteral("> page tab ''")); });
    return unnamed;
}

// The mean lightness (0 dark to 1 light) of a picture's pixels; -1 for none.
inline double meanLightness(const QImage& image)
{
    if (image.isNull())
        return -1;
    double sum = 0;
    qint64 count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            sum += QColor(image.pixel(x, y)).lightnessF();
            ++count;
        }
    }
    return count > 0 ? sum / double(count) : -1;
}

// How many pixels of the picture are plainly red (text drawn in "#FF0000",
// with its anti-aliased edges).
inline int redPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            count += c.red() > 200 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
        }
    }
    return count;
}

// The nodes that read as holding the keyboard ("focused"): the
// innermost of each chain (Qt Quick gives the focus scopes around the
// control, a tab's page among them, the state too). A control the program
// hides is not in the tree: a focus left on a hidden page reads as none.
inline QList<const AccessibleNode*> focusedNodes(const AccessibleTree& tree)
{
    QList<const AccessibleNode*> found;
    // Whether the node or one below it is focused.
    const auto visit = [&found](const auto& self, const AccessibleNode& node) -> bool {
        bool below = false;
        for (const AccessibleNode& child : node.children)
            below = self(self, child) || below;
        const bool focused = node.states.contains(QStringLiteral("focused"));
        if (focused && !below)
            found.append(&node);
        return focused || below;
    };
    for (const AccessibleNode& window : tree.windows())
        visit(visit, window);
    return found;
}

// The nodes that hold the keyboard, as "role 'name'" with where each shows,
// or "(no focused node)": for a failure message.
inline QString describeFocus(const AccessibleTree& tree)
{
    QStringList labels;
    for (const AccessibleNode* node : focusedNodes(tree)) {
        const QRect& r = node->extents;
        labels.append(QStringLiteral("%1 at %2,%3 %4x%5%6")
                          .arg(node->label())
                          .arg(r.x())
                          .arg(r.y())
                          .arg(r.width())
                          .arg(r.height())
                          .arg(node->isShowing() ? QString() : QStringLiteral(" (not showing)")));
    }
    return labels.isEmpty() ? QStringLiteral("(no focused node)") : labels.join(QStringLiteral("; "));
}

#pragma once

// Checks the program-driver tests of the pages share.

#include "tests/support/AccessibleTree.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

// The unnamed controls on the pages; the tab frames themselves (pages of
// the window's stack, drawn by the frame) are not the pages' to name.
inline QStringList pageControlsWithoutName(const AccessibleTree& tree)
{
    QStringList unnamed = tree.unnamedControls();
    unnamed.removeIf([](const QString& path) { return path.endsWith(QStringLiteral("> page tab ''")); });
    return unnamed;
}

namespace page_checks_detail {
inline void collectFocused(const AccessibleNode& node, std::vector<const AccessibleNode*>& out)
{
    if (node.states.contains(QStringLiteral("focused")))
        out.push_back(&node);
    for (const AccessibleNode& child : node.children)
        collectFocused(child, out);
}
} // namespace page_checks_detail

// The nodes that read focused, in tree order: a screen reader reads the
// one the keyboard acts on there.
inline std::vector<const AccessibleNode*> focusedNodes(const AccessibleTree& tree)
{
    std::vector<const AccessibleNode*> out;
    for (const AccessibleNode& window : tree.windows())
        page_checks_detail::collectFocused(window, out);
    return out;
}

// Their labels, as failure messages name them.
inline QStringList focusedLabels(const AccessibleTree& tree)
{
    QStringList labels;
    for (const AccessibleNode* node : focusedNodes(tree))
        labels.append(node->label());
    return labels;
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

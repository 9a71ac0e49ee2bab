#pragma once

// Checks the program-driver tests of the pages share.

#include "tests/support/AccessibleTree.h"

#include <QColor>
#include <QImage>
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

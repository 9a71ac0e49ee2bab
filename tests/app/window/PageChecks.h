#pragma once

// Checks the program-driver tests of the pages share.

#include "tests/support/AccessibleTree.h"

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

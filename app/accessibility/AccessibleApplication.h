#pragma once

// The program's node at the root of the accessibility tree: the windows
// that show. Qt lists every window there but those that pop up, also the
// hidden ones, so the context menus of the widgets world (the native menus
// of Qt.labs.platform under a QApplication) could not be reached.

#include <QAccessibleApplication>
#include <QObjectList>

class AccessibleApplication : public QAccessibleApplication
{
public:
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* child(int index) const override;

private:
    // The objects behind the windows listed, in the order of the windows.
    static QObjectList windowObjects();
};

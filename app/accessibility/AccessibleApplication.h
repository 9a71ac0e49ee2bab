#pragma once

// The program's node at the root of the accessibility tree. Qt lists the
// program's windows there but leaves out every pop-up window, so the
// context menus of the widgets world (the native menus of Qt.labs.platform
// under a QApplication) could not be reached; this one lists a pop-up
// window too while it shows.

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

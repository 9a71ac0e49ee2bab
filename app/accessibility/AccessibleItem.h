#pragma once

// The accessibility interface the program gives each Qt Quick item and
// window: Qt Quick's own interface, with what Qt 6.4 gets wrong put right.
// A disabled item reads as disabled and offers no actions; a hidden item
// (ItemVisibility) is left out of the tree, and so is an ignored one
// (Accessible.ignored), whose children stand in its place; an item
// scrolled out of view reads as off screen; the box is the item's own on
// the screen; the rows of a view are listed in the order they stand in;
// only the node the keyboard acts on reads as focused, not every focus
// scope around it. A
// button acted on by holding it (DelayButton) is a push button, not the
// check box Qt Quick calls it; the current tab reads as selected, a tab's
// page as a panel, not as a second tab. The field of a combo box the user
// cannot type into is left out (the box reads its choice), and one the user
// types into is named by its box; a scroll indicator is left out too. A control whose command has a shortcut
// gives it as the key binding of its press action. Everything else (names,
// text, values) is Qt Quick's. An item partway through its destruction
// reads invalid and answers nothing of Qt Quick's (ObjectLifetime.h).

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMetaObject>

class QQuickItem;

class AccessibleItem : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // Takes Qt Quick's interface for the same object, which the
    // accessibility cache holds under innerId; deletes it from there when
    // it goes itself.
    AccessibleItem(QAccessibleInterface* inner, QAccessible::Id innerId);
    ~AccessibleItem() override;

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match = QAccessible::AllRelations) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QColor foregroundColor() const override;
    QColor backgroundColor() const override;
    void virtual_hook(int id, void* data) override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    QString localizedActionName(const QString& name) const override;
    QString localizedActionDescription(const QString& name) const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    // Where the cache keeps Qt Quick's interface while this one lives.
    QAccessible::Id innerId() const { return m_innerId; }

private:
    // The item, or null for a window.
    QQuickItem* item() const;
    bool isDisabled() const;
    bool isHoldButton() const;
    bool isTabButton() const;
    // Qt Quick's children that show, in its order.
    QList<QAccessibleInterface*> shownChildren() const;
    // Qt Quick's interface, null while it may not be asked anything.
    QAccessibleInterface* live() const;
    // Qt Quick's actions, as it offers them for the item's role now.
    QAccessibleActionInterface* innerActions() const;

    QAccessibleInterface* m_inner;
    QAccessible::Id m_innerId;
    QMetaObject::Connection m_enabledChanges;
};

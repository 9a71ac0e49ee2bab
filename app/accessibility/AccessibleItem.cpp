#include "app/accessibility/AccessibleItem.h"

#include "app/accessibility/ItemVisibility.h"
#include "app/accessibility/ObjectLifetime.h"

#include <QColor>
#include <QCoreApplication>
#include <QJSValue>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <vector>

namespace {

void collectShown(const QQuickItem* parent, QList<QAccessibleInterface*>& out);

// Whether the item holds the rows of a view (a list, a grid, a menu), which
// the view makes in any order and places where they belong.
bool holdsViewRows(const QQuickItem* item)
{
    const QQuickItem* view = item->parentItem();
    return view && view->inherits("QQuickFlickable") && view->property("contentItem").value<QQuickItem*>() == item;
}

// Whether the item's Accessible.ignored is set: Qt 6.4 stores it and then
// lists the item all the same.
bool isIgnored(const QQuickItem* item)
{
    const QObjectList attached = item->children();
    for (const QObject* object : attached) {
        if (object->inherits("QQuickAccessibleAttached"))
            return object->property("ignored").toBool();
    }
    return false;
}

// The combo box whose text field the item is; null for any other item.
QQuickItem* comboBoxOfField(const QQuickItem* item)
{
    QQuickItem* box = item->parentItem();
    return box && box->inherits("QQuickComboBox") && box->property("contentItem").value<QQuickItem*>() == item
               ? box
               : nullptr;
}

// The field of a combo box the user cannot type into only shows the
// current choice, which the box itself reads out; the style disables it,
// so that it would read as a greyed, nameless field inside an enabled box.
bool isReadOnlyComboField(const QQuickItem* item)
{
    const QQuickItem* box = comboBoxOfField(item);
    return box && !box->property("editable").toBool();
}

// A scroll indicator only shows, for a moment, where a view has scrolled
// to; the view reports that itself. Qt Quick gives it a role that the
// AT-SPI bridge of Qt 6.4 cannot name ("unknown").
bool isScrollIndicator(const QQuickItem* item) { return item->inherits("QQuickScrollIndicator"); }

// The item's node in the tree: none for an item Qt Quick leaves out, that
// is being destroyed, is ignored, only repeats its combo box or indicates
// scrolling.
QAccessibleInterface* nodeOf(QQuickItem* item)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
    return node && node->isValid() && !isIgnored(item) && !isReadOnlyComboField(item) && !isScrollIndicator(item)
               ? node
               : nullptr;
}

// The keys of the item's command: its Action's shortcut, else a shortcut
// property of its own (a menu item that triggers the command's action
// itself, and shows its keys beside its text). Empty when it has none.
QString shortcutOf(const QQuickItem* item)
{
    QVariant shortcut;
    if (const QObject* action = item->property("action").value<QObject*>())
        shortcut = action->property("shortcut");
    if (!shortcut.isValid() || shortcut.isNull())
        shortcut = item->property("shortcut");
    // A QML property of type var holds what the document gave it.
    if (shortcut.metaType() == QMetaType::fromType<QJSValue>())
        shortcut = shortcut.value<QJSValue>().toVariant();
    QKeySequence keys;
    if (shortcut.metaType() == QMetaType::fromType<QKeySequence>())
        keys = shortcut.value<QKeySequence>();
    else if (shortcut.metaType() == QMetaType::fromType<QString>())
        keys = QKeySequence::fromString(shortcut.toString());
    else if (shortcut.canConvert<int>() && shortcut.toInt() != 0)
        keys = QKeySequence(QKeySequence::StandardKey(shortcut.toInt()));
    return keys.toString(QKeySequence::PortableText);
}

// The shown accessible items in one child's branch.
QList<QAccessibleInterface*> shownIn(QQuickItem* child)
{
    QList<QAccessibleInterface*> out;
    if (!child->isVisible() || qFuzzyIsNull(child->opacity()))
        return out;
    if (QAccessibleInterface* node = nodeOf(child)) {
        if (!ItemVisibility::isHidden(child))
            out.append(node);
    } else if (!(child->clip() && (child->width() <= 0 || child->height() <= 0))) {
        collectShown(child, out);
    }
    return out;
}

// The accessible items below parent that show, the first level of them on
// each branch: in the order of the items, and the rows of a view in the
// order they stand in (top to bottom, then left to right). A hidden item
// hides what lies inside it.
void collectShown(const QQuickItem* parent, QList<QAccessibleInterface*>& out)
{
    const QList<QQuickItem*> items = parent->childItems();
    if (!holdsViewRows(parent)) {
        for (QQuickItem* child : items)
            out.append(shownIn(child));
        return;
    }
    struct Row {
        QPointF place;
        QList<QAccessibleInterface*> nodes;
    };
    std::vector<Row> rows;
    for (QQuickItem* child : items)
        rows.push_back({child->position(), shownIn(child)});
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.place.y() < b.place.y() || (a.place.y() == b.place.y() && a.place.x() < b.place.x());
    });
    for (const Row& row : rows)
        out.append(row.nodes);
}

// Whether the keyboard acts on the item: it is the window's active focus
// item, or it is a control and that item is a part of it that the tree
// does not list (a spin box's text, held for the box), which the reader
// then hears as the control.
bool holdsKeyboard(const QQuickItem* item)
{
    const QQuickWindow* window = item->window();
    QQuickItem* focus = window ? window->activeFocusItem() : nullptr;
    if (focus == item)
        return true;
    // A pane or a container holds other controls, not parts of its own:
    // what has the keys inside it is read by itself, or not at all.
    if (!focus || !item->inherits("QQuickControl") || item->inherits("QQuickPane") || item->inherits("QQuickContainer"))
        return false;
    for (QQuickItem* part = focus; part; part = part->parentItem()) {
        if (part == item)
            return true;
        if (nodeOf(part))
            return false;
    }
    return false;
}

// Tells the tree that the item's enabled state changed.
void announceEnabledChange(QQuickItem* item)
{
    QAccessible::State changed;
    changed.disabled = true;
    QAccessibleStateChangeEvent event(item, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace

// The node may be made while the item is being destroyed (the bridge asks
// for the node of each item whose visibility changes, and the item
// destructor changes it): nothing here asks Qt Quick's interface anything.
AccessibleItem::AccessibleItem(QAccessibleInterface* inner, QAccessible::Id innerId)
    : m_inner(inner)
    , m_innerId(innerId)
{
    if (QQuickItem* quickItem = item())
        m_enabledChanges = QObject::connect(quickItem, &QQuickItem::enabledChanged, quickItem,
                                            [quickItem] { announceEnabledChange(quickItem); });
}

AccessibleItem::~AccessibleItem()
{
    QObject::disconnect(m_enabledChanges);
    // At the program's end the cache deletes what it holds itself.
    if (QCoreApplication::instance() && QAccessible::accessibleInterface(m_innerId) == m_inner)
        QAccessible::deleteAccessibleInterface(m_innerId);
}

QQuickItem* AccessibleItem::item() const { return qobject_cast<QQuickItem*>(m_inner->object()); }

bool AccessibleItem::isDisabled() const
{
    const QQuickItem* quickItem = item();
    return quickItem && !quickItem->isEnabled();
}

QList<QAccessibleInterface*> AccessibleItem::shownChildren() const
{
    QList<QAccessibleInterface*> out;
    if (const QQuickItem* quickItem = item())
        collectShown(quickItem, out);
    else if (const auto* quickWindow = qobject_cast<QQuickWindow*>(m_inner->object()))
        collectShown(quickWindow->contentItem(), out);
    return out;
}

// An item whose own class's destructor has run is no longer what Qt Quick's
// interface takes it for: that interface would call virtual functions the
// object no longer has (the role of a destroyed control, asked when the item
// destructor reports it hidden, crashed the program at its end while a
// screen reader listened for "showing" changes). The bridge asks an invalid
// node nothing more.
bool AccessibleItem::isValid() const
{
    return m_inner->isValid() && !ObjectLifetime::isBeingDestroyed(m_inner->object());
}

QAccessibleInterface* AccessibleItem::live() const { return isValid() ? m_inner : nullptr; }

QAccessibleActionInterface* AccessibleItem::innerActions() const
{
    QAccessibleInterface* inner = live();
    return inner ? inner->actionInterface() : nullptr;
}

QObject* AccessibleItem::object() const { return m_inner->object(); }
QWindow* AccessibleItem::window() const { return m_inner->window(); }

QList<QPair<QAccessibleInterface*, QAccessible::Relation>> AccessibleItem::relations(QAccessible::Relation match) const
{
    QAccessibleInterface* inner = live();
    return inner ? inner->relations(match) : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
}

QAccessibleInterface* AccessibleItem::focusChild() const
{
    QAccessibleInterface* inner = live();
    return inner ? inner->focusChild() : nullptr;
}

QAccessibleInterface* AccessibleItem::childAt(int x, int y) const
{
    const QList<QAccessibleInterface*> children = shownChildren();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if ((*it)->rect().contains(x, y))
            return *it;
    }
    return nullptr;
}

QAccessibleInterface* AccessibleItem::parent() const
{
    const QQuickItem* quickItem = item();
    if (!quickItem)
        return m_inner->parent();
    QQuickWindow* window = quickItem->window();
    const QQuickItem* root = window ? window->contentItem() : nullptr;
    for (QQuickItem* level = quickItem->parentItem(); level; level = level->parentItem()) {
        if (level == root)
            return QAccessible::queryAccessibleInterface(window);
        if (QAccessibleInterface* node = nodeOf(level))
            return node;
    }
    return nullptr;
}

QAccessibleInterface* AccessibleItem::child(int index) const
{
    const QList<QAccessibleInterface*> children = shownChildren();
    return index >= 0 && index < children.size() ? children.at(index) : nullptr;
}

int AccessibleItem::childCount() const { return int(shownChildren().size()); }

int AccessibleItem::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    const QList<QAccessibleInterface*> children = shownChildren();
    for (int i = 0; i < children.size(); ++i) {
        if (children.at(i)->object() == child->object())
            return i;
    }
    return -1;
}

QString AccessibleItem::text(QAccessible::Text t) const
{
    QAccessibleInterface* inner = live();
    if (!inner)
        return QString();
    const QString text = inner->text(t);
    // A field the user types a combo box's choice into is named by its box.
    if (t == QAccessible::Name && text.isEmpty()) {
        if (const QQuickItem* quickItem = item()) {
            if (QQuickItem* box = comboBoxOfField(quickItem)) {
                if (QAccessibleInterface* boxNode = QAccessible::queryAccessibleInterface(box))
                    return boxNode->text(QAccessible::Name);
            }
        }
    }
    return text;
}
void AccessibleItem::setText(QAccessible::Text t, const QString& text)
{
    if (QAccessibleInterface* inner = live())
        inner->setText(t, text);
}

QRect AccessibleItem::rect() const
{
    const QQuickItem* quickItem = item();
    return quickItem ? ItemVisibility::screenRect(quickItem) : m_inner->rect();
}

bool AccessibleItem::isHoldButton() const
{
    const QQuickItem* quickItem = item();
    return quickItem && quickItem->inherits("QQuickDelayButton");
}

bool AccessibleItem::isTabButton() const
{
    const QQuickItem* quickItem = item();
    return quickItem && quickItem->inherits("QQuickTabButton");
}

QAccessible::Role AccessibleItem::role() const
{
    QAccessibleInterface* inner = live();
    if (!inner)
        return QAccessible::NoRole;
    if (isHoldButton())
        return QAccessible::Button;
    const QAccessible::Role role = inner->role();
    // Qt Quick calls a Page a page tab, so that each tab's page reads as a
    // second tab of its name outside the tab bar: a page is what a tab
    // shows, a panel.
    if (role == QAccessible::PageTab && !isTabButton()) {
        const QQuickItem* quickItem = item();
        if (quickItem && quickItem->inherits("QQuickPage"))
            return QAccessible::Pane;
    }
    return role;
}

QAccessible::State AccessibleItem::state() const
{
    QAccessibleInterface* inner = live();
    if (!inner) {
        QAccessible::State gone;
        gone.invalid = true;
        gone.invisible = true;
        return gone;
    }
    QAccessible::State state = inner->state();
    if (const QQuickItem* quickItem = item()) {
        state.disabled = !quickItem->isEnabled();
        state.invisible = ItemVisibility::isHidden(quickItem);
        state.offscreen = state.invisible || ItemVisibility::isOutOfView(quickItem);
        // Only the item the keyboard acts on: Qt Quick reads every item
        // with active focus as focused, and every focus scope around the
        // focus item has it, so that the page around a field read focused.
        state.focused = holdsKeyboard(quickItem);
    }
    if (isHoldButton()) {
        state.checkable = false;
        state.checked = false;
    }
    // The current tab of a bar is its selected one, as screen readers
    // expect of a page tab; Qt Quick reports the button's checked state.
    if (isTabButton()) {
        state.selectable = true;
        state.selected = item()->property("checked").toBool();
        state.checkable = false;
        state.checked = false;
    }
    return state;
}

QColor AccessibleItem::foregroundColor() const
{
    QAccessibleInterface* inner = live();
    return inner ? inner->foregroundColor() : QColor();
}

QColor AccessibleItem::backgroundColor() const
{
    QAccessibleInterface* inner = live();
    return inner ? inner->backgroundColor() : QColor();
}

void AccessibleItem::virtual_hook(int id, void* data)
{
    if (QAccessibleInterface* inner = live())
        inner->virtual_hook(id, data);
}

void* AccessibleItem::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return innerActions() ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    QAccessibleInterface* inner = live();
    return inner ? inner->interface_cast(type) : nullptr;
}

QStringList AccessibleItem::actionNames() const
{
    QAccessibleActionInterface* actions = innerActions();
    return actions && !isDisabled() ? actions->actionNames() : QStringList();
}

QString AccessibleItem::localizedActionName(const QString& name) const
{
    QAccessibleActionInterface* actions = innerActions();
    return actions ? actions->localizedActionName(name) : QString();
}

QString AccessibleItem::localizedActionDescription(const QString& name) const
{
    QAccessibleActionInterface* actions = innerActions();
    return actions ? actions->localizedActionDescription(name) : QString();
}

void AccessibleItem::doAction(const QString& actionName)
{
    QAccessibleActionInterface* actions = innerActions();
    if (actions && !isDisabled())
        actions->doAction(actionName);
}

QStringList AccessibleItem::keyBindingsForAction(const QString& actionName) const
{
    QAccessibleActionInterface* actions = innerActions();
    QStringList keys = actions ? actions->keyBindingsForAction(actionName) : QStringList();
    if (keys.isEmpty() && actionName == QAccessibleActionInterface::pressAction()) {
        if (const QQuickItem* quickItem = item()) {
            const QString shortcut = shortcutOf(quickItem);
            if (!shortcut.isEmpty())
                keys.append(shortcut);
        }
    }
    return keys;
}

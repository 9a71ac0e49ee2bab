import QtQml

// A menu: its title and its entries (MenuSetItem, MenuSetSeparator,
// MenuSetRows, and MenuSetMenu for a submenu) in the order they show.
QtObject {
    readonly property string kind: "menu"
    property string title
    property bool enabled: true
    default property list<QtObject> entries
}

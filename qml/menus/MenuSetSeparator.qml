import QtQml

// A separator line between two groups of items.
QtObject {
    readonly property string kind: "separator"
}

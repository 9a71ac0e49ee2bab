import QtQml

// One item per row of a model, at this place in the menu and in row order,
// following every change of the model. An item's text is the row's
// textRole; choosing it emits triggered() with the row's index and its roles
// (row.path for a role "path").
QtObject {
    readonly property string kind: "rows"
    property var model: null
    property string textRole: "display"
    property bool enabled: true

    signal triggered(int index, var row)

    // A row's text as an item shows it: an "&" in a file name is no
    // mnemonic's marker.
    function textOf(row) {
        const text = row[textRole]
        return text === undefined || text === null ? "" : String(text).replace(/&/g, "&&")
    }
}

import QtQuick
import Qt.labs.platform as Native

// The context menu of a start page list's rows: it remembers the row that
// opened it, which is drawn highlighted while the menu is up. Its items read
// what was remembered, which stays set after the menu has closed, whichever
// of hiding and triggering comes first. It keeps nothing else.
Native.Menu {
    property bool shown: false
    property int delegateIndex: -1
    property string delegatePath
    readonly property int showingDelegateIndex: shown ? delegateIndex : -1

    function showForDelegate(index, path) {
        delegateIndex = index
        delegatePath = path || ""
        open()
    }

    onAboutToShow: shown = true
    onAboutToHide: shown = false
}

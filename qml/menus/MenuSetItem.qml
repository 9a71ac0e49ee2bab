import QtQml
import QtQuick.Controls

// A menu item: its text, the Action it triggers and when it can be chosen
// (by default whenever the action can). Choosing it triggers the action,
// then emits triggered(); an item without an action only emits triggered().
QtObject {
    id: entry

    readonly property string kind: "item"
    property string text
    property Action action: null
    property bool enabled: action ? action.enabled : true
    // The key sequence the native menu shows beside the text (the action's).
    property var shortcut: action ? action.shortcut : undefined

    signal triggered()

    function trigger() {
        if (!enabled)
            return
        if (action)
            action.trigger()
        triggered()
    }
}

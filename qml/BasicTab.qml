import QtQuick
import QtQuick.Dialogs
import Oscillarium

// The page of a tab: what every page of the program extends and what the
// tab frame relies on. The frame passes the session in, reads
// consoleEnabled once the page has loaded, hears openConsole() and calls
// selectToolById and toolCommand, which a page overrides to act on. The base
// versions only log. The session's errors are shown in a message box.
Item {
    id: tab

    required property Session session
    property bool consoleEnabled: false
    readonly property alias errorDialog: errorDialog

    // Asks the frame to open the console, whatever consoleEnabled says.
    signal openConsole

    function selectToolById(toolId) {
        console.debug("BasicTab.selectToolById('" + toolId + "');")
    }

    function toolCommand(toolId, command, args) {
        console.debug("BasicTab.toolCommand('" + command + "');")
    }

    // A closed tab takes its open box with it: the box outlives the page
    // otherwise, holding the window modal for a session that is gone.
    Component.onDestruction: errorDialog.close()

    MessageDialog {
        id: errorDialog

        modality: Qt.WindowModal
        buttons: MessageDialog.Ok
    }

    Connections {
        target: tab.session

        function onShowError(title, message, details) {
            errorDialog.title = title
            errorDialog.text = message
            errorDialog.informativeText = details
            errorDialog.open()
        }
    }
}

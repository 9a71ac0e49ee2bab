import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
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

    // A message box of the window's own, over every tab: the window takes no
    // input until OK (or Enter, or Esc) answers it. A click elsewhere, a
    // switch of tabs or this page being hidden leaves it open (the fallback
    // box of Qt Quick Dialogs closes on any click outside it, unread).
    Dialog {
        id: errorDialog

        property string text
        property string informativeText

        objectName: "errorDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.CloseOnEscape
        focus: true
        standardButtons: Dialog.Ok
        padding: Theme.em(1)
        width: parent ? Math.min(implicitWidth, Math.floor(parent.width * 0.8)) : implicitWidth

        // Holds the focus while the box shows, so that Enter answers it.
        contentItem: ColumnLayout {
            spacing: Theme.em(1)
            focus: true

            Keys.onReturnPressed: errorDialog.accept()
            Keys.onEnterPressed: errorDialog.accept()

            Label {
                objectName: "errorText"
                text: errorDialog.text
                visible: text !== ""
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.maximumWidth: Theme.em(40)
            }
            Label {
                objectName: "errorInformativeText"
                text: errorDialog.informativeText
                visible: text !== ""
                wrapMode: Text.WrapAnywhere
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.maximumWidth: Theme.em(40)
            }
        }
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

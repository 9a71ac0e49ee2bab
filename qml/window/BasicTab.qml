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
    // The session's errors: the texts of the last one and its message box.
    // The box is made at the first error, so that a page that never has one
    // (fifty file tabs opening at once) costs nothing for it.
    readonly property QtObject errorDialog: QtObject {
        property string title
        property string text
        property string informativeText
        // The box once made, else null.
        property Dialog box: null
        readonly property bool visible: box !== null && box.visible

        function open() {
            if (!box)
                box = errorBoxComponent.createObject(tab)
            box.open()
        }
        function close() {
            if (box)
                box.close()
        }
    }

    // Asks the frame to open the console, whatever consoleEnabled says.
    signal openConsole

    function selectToolById(toolId) {
        console.debug("BasicTab.selectToolById('" + toolId + "');")
    }

    function toolCommand(toolId, command, args) {
        console.debug("BasicTab.toolCommand('" + command + "');")
    }

    // Leaves the keyboard focus on a control that shows: the one that has
    // it, else the first that Tab reaches from this page (or, hidden, from
    // the window's start). The window hands the focus back to the scope it
    // was in, which may be a page out of sight or no control at all.
    function focusShownControl() {
        const window = tab.Window.window
        if (!window)
            return
        const current = window.activeFocusItem
        if (current && current.visible && current.activeFocusOnTab)
            return
        const from = tab.visible ? tab : window.contentItem
        const next = from.nextItemInFocusChain(true)
        if (next && next.visible)
            next.forceActiveFocus(Qt.OtherFocusReason)
    }

    // A closed tab takes its open box with it: the box outlives the page
    // otherwise, holding the window modal for a session that is gone.
    Component.onDestruction: errorDialog.close()

    // A message box of the window's own, over every tab: the window takes no
    // input until OK (or Enter, or Esc) answers it. A click elsewhere, a
    // switch of tabs or this page being hidden leaves it open (the fallback
    // box of Qt Quick Dialogs closes on any click outside it, unread).
    Component {
        id: errorBoxComponent

        Dialog {
            id: errorBox

            objectName: "errorBox"
            title: tab.errorDialog.title
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            closePolicy: Popup.CloseOnEscape
            focus: true
            padding: Theme.em(1)
            // A set width, which the texts wrap at: a width that followed
            // the wrapped texts would feed back into itself.
            contentWidth: Theme.em(32)

            // OK holds the focus while the box shows: a screen reader reads
            // the box and its button as the focus arrives, and Enter (or
            // Space) answers it.
            onOpened: footer.standardButton(DialogButtonBox.Ok).forceActiveFocus(Qt.PopupFocusReason)
            // The window gives the focus back to where it was before, which
            // may be a control of a page that no longer shows.
            onClosed: tab.focusShownControl()

            footer: DialogButtonBox {
                standardButtons: DialogButtonBox.Ok

                Keys.onReturnPressed: errorBox.accept()
                Keys.onEnterPressed: errorBox.accept()
            }

            contentItem: ColumnLayout {
                spacing: Theme.em(1)

                Label {
                    objectName: "errorText"
                    text: tab.errorDialog.text
                    visible: text !== ""
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "errorInformativeText"
                    text: tab.errorDialog.informativeText
                    visible: text !== ""
                    wrapMode: Text.WrapAnywhere
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                }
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

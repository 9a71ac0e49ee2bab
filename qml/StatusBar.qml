import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// The footer of a tab's frame. So far it holds only the console button; its
// status items come later and ask for their tools through requestedTool.
Pane {
    id: bar

    required property Session session
    // The button is enabled only when true and fully transparent when false,
    // keeping its place.
    property bool consoleEnabled: false
    property bool consoleOpen: false

    signal toggleConsole
    // A status item asks for its tool ("tool.eventlog").
    signal requestedTool(string toolName)

    readonly property alias consoleButton: consoleButton

    implicitHeight: Theme.em(2)
    padding: 0

    ToolButton {
        id: consoleButton

        readonly property string tip: bar.consoleOpen ? qsTr("Click to close console window (Ctrl+~)")
                                                       : qsTr("Click to open console window (Ctrl+~)")

        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: parent.height
        width: height
        padding: 2
        enabled: bar.consoleEnabled
        opacity: bar.consoleEnabled ? 1 : 0
        focusPolicy: Qt.NoFocus
        display: AbstractButton.IconOnly
        icon.name: bar.consoleOpen ? "tray-down" : "tray-up"
        icon.color: Universal.baseHighColor
        Accessible.name: tip

        ToolTip.text: tip
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: 5000

        onClicked: bar.toggleConsole()
    }
}

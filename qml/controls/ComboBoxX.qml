import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// A combo box whose choice the user can take back with a clear button laid
// over its right end. A combo box cannot show "nothing chosen" again once
// an item was chosen, so `selected` says whether the user's choice stands:
// a pick sets it, the clear button resets it, and while it is reset the box
// shows unselectedText; the current item itself never changes here.
// backgroundColor must be opaque: the button's underlay in it is what hides
// the drop-down indicator under the flat button.
Item {
    id: root

    property alias model: combo.model
    readonly property alias count: combo.count
    property alias currentIndex: combo.currentIndex
    readonly property alias currentValue: combo.currentValue
    readonly property string editText: combo.editText
    readonly property string displayText: combo.displayText
    property string toolTip
    property bool selected: false
    property bool xHidden: false
    property string xToolTip: "Clear selection"
    property color backgroundColor: Universal.altHighColor
    property string unselectedText: combo.currentText
    property string disabledText: unselectedText

    signal activated(int index)
    signal xClicked

    function indexOfValue(value) {
        return combo.indexOfValue(value)
    }

    implicitWidth: combo.implicitWidth
    implicitHeight: clearButton.implicitHeight

    Rectangle {
        anchors.fill: parent
        color: root.backgroundColor
    }

    ComboBox {
        id: combo

        objectName: "combo"
        anchors.fill: parent
        editable: false
        focusPolicy: Qt.StrongFocus
        displayText: !root.enabled ? root.disabledText
                                   : root.selected || root.xHidden ? currentText : root.unselectedText

        // The choice shown, else what the box is for.
        Accessible.name: displayText !== "" ? displayText : root.toolTip
        ToolTip.text: root.toolTip
        ToolTip.visible: hovered && root.toolTip !== ""
        ToolTip.delay: 1000
        ToolTip.timeout: 5000

        onActivated: function (index) {
            root.selected = true
            root.activated(index)
        }
    }

    // Hides the indicator under the flat button.
    Rectangle {
        objectName: "underlay"
        x: clearButton.x + 2
        y: clearButton.y + 2
        width: clearButton.width - 4
        height: clearButton.height - 4
        visible: clearButton.visible
        color: root.backgroundColor
    }

    // Hidden while the box is pressed, so that the pressed shading shows.
    Button {
        id: clearButton

        objectName: "clearButton"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: implicitHeight
        visible: root.selected && !root.xHidden && !combo.pressed
        flat: true
        focusPolicy: Qt.NoFocus
        display: AbstractButton.IconOnly
        icon.name: "x-small"
        Accessible.name: root.xToolTip

        ToolTip.text: root.xToolTip
        ToolTip.visible: hovered && root.xToolTip !== ""
        ToolTip.delay: 1000
        ToolTip.timeout: 5000

        onClicked: {
            root.selected = false
            root.xClicked()
        }
    }
}

import QtQuick
import QtQuick.Controls
import Qt.labs.platform as Platform
import Oscillarium

// A flat icon button beside a bit-field value (a status or alarm word whose
// bits the device database describes); a click opens a native menu of the
// bits set in the value (a BitsMenu). The menu is made on the first click,
// in the background, and then kept; the click that asked for it is replayed
// once it is there. Hidden for a parameter that is no bit field.
//
// The value it describes is not named "value": the accessibility layer
// takes an item's "value" property for a value it shows, and would tell a
// screen reader of each change, which a button cannot carry (Qt's bridge
// logs every such change instead).
Button {
    id: root

    required property TelemetryParameter parameter
    required property var fieldValue
    property alias color: root.icon.color
    property alias size: root.icon.height
    property bool menuShowing: false

    visible: bitsModel.isBitfield
    flat: true
    focusPolicy: Qt.NoFocus
    padding: 0
    // The style derives the vertical padding from the padding (minus 4).
    verticalPadding: 0
    display: AbstractButton.IconOnly
    icon.name: "bits"
    icon.width: icon.height
    Accessible.name: "Show active bits"
    // One for each bit field: its parameter tells them apart.
    Accessible.description: parameter ? parameter.name : ""

    ToolTip.text: "Show active bits"
    ToolTip.visible: hovered
    ToolTip.delay: 0
    ToolTip.timeout: 5000

    onClicked: {
        if (popupLoader.status !== Loader.Ready) {
            popupLoader.active = true
            return
        }
        popupLoader.item.open()
    }

    BitfieldModel {
        id: bitsModel

        parameter: root.parameter
        value: root.fieldValue
    }

    Loader {
        id: popupLoader

        active: false
        asynchronous: true
        sourceComponent: BitsMenu {
            heading: (root.parameter ? root.parameter.name : "") + " Bits"
            bits: bitsModel

            onAboutToShow: root.menuShowing = true
            onAboutToHide: root.menuShowing = false

            // After the bits, which go in before it.
            Platform.MenuItem {
                text: "No active bits"
                visible: bitsModel.count === 0
            }
        }
        onStatusChanged: {
            if (status === Loader.Ready)
                root.clicked()
        }
    }
}

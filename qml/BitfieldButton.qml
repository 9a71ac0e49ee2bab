import QtQuick
import QtQuick.Controls
import Qt.labs.platform as Platform
import Oscillarium

// A flat icon button beside a bit-field value (a status or alarm word whose
// bits the device database describes); a click opens a native menu of the
// bits set in the value. The menu is made on the first click, in the
// background, and then kept; the click that asked for it is replayed once
// it is there. Hidden for a parameter that is no bit field.
Button {
    id: root

    required property TelemetryParameter parameter
    required property var value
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
        value: root.value
    }

    Loader {
        id: popupLoader

        active: false
        asynchronous: true
        sourceComponent: Platform.Menu {
            id: popup

            onAboutToShow: root.menuShowing = true
            onAboutToHide: root.menuShowing = false

            Platform.MenuItem {
                text: (root.parameter ? root.parameter.name : "") + " Bits"
            }
            Platform.MenuSeparator {}
            // Each bit goes in after the title and the separator, in row
            // order, so that the note below ends up last.
            Instantiator {
                id: bitsMenuItemInstantiator

                model: bitsModel
                delegate: Platform.MenuItem {
                    required property int bit
                    required property string description

                    text: "[" + bit + "] " + description
                }
                // Made in the background, rows can come out of order: the
                // bits of earlier rows already in the menu come first.
                onObjectAdded: (index, object) => {
                    let position = 2
                    for (let row = 0; row < index; ++row) {
                        const made = objectAt(row)
                        for (let i = 0; made && i < popup.items.length; ++i) {
                            if (popup.items[i] === made) {
                                ++position
                                break
                            }
                        }
                    }
                    popup.insertItem(position, object)
                }
                onObjectRemoved: (index, object) => popup.removeItem(object)
            }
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

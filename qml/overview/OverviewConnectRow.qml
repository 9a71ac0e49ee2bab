import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Oscillarium

// The overview page's title and connect row: an address, its connect mode
// and factory mode, and Connect, which opens the address without a tab. It
// keeps the typed address and the choices of the row (the mode starts at
// the "app.detectHint" key's, once); the modes come from the page.
RowLayout {
    id: connectRow

    // The page's connect modes, which the mode list shows.
    required property ConnectModesModel connectModes

    readonly property alias connectPort: connectPort
    readonly property alias connectMode: connectMode
    readonly property alias connectFactoryMode: connectFactoryMode
    readonly property alias connectButton: connectButton

    // Opens the typed address without a tab. A serial address's settings
    // go with the mode: cut off where it takes no baud rate (the field
    // shows what is opened), refused where it needs one.
    function connectToDevice() {
        const typed = connectPort.text
        const address = connectRow.connectModes.addressToOpen(connectMode.currentIndex, typed)
        if (address === "")
            return
        if (address !== typed)
            connectPort.text = address
        // No mode at all names no device kind.
        const hint = connectMode.currentValue !== undefined ? connectMode.currentValue : 0
        Oscillarium.app.openDevice(address, hint, connectFactoryMode.checked, false)
    }

    spacing: 5

    TextH1 {
        text: qsTr("Device Overview")
    }

    Item {
        Layout.fillWidth: true
    }

    TextFieldX {
        id: connectPort

        Layout.preferredWidth: Theme.em(12)
        placeholderText: qsTr("COM / Hostname")
        // Also with the button disabled: an empty text opens nothing.
        onAccepted: connectRow.connectToDevice()
    }

    ComboBoxSolid {
        id: connectMode

        readonly property ConnectMode selectedMode: connectRow.connectModes.getMode(currentIndex)
        readonly property bool baudAccepted: selectedMode !== null && selectedMode.baudAccepted
        readonly property bool baudRequired: selectedMode !== null && selectedMode.baudRequired
        readonly property Preference detectHint: Preference {
            name: "app.detectHint"
            defaultValue: connectRow.connectModes.DefaultHint
        }

        Layout.preferredWidth: Theme.em(12)
        model: connectRow.connectModes
        textRole: "text"
        valueRole: "hint"
        // A click opens the list without taking the keyboard.
        focusPolicy: Qt.TabFocus
        Accessible.name: displayText

        // Once: a later change of the setting does not move the box.
        Component.onCompleted: currentIndex = Math.max(0, connectRow.connectModes.findRowByHint(detectHint.value))
    }

    CheckBox {
        id: connectFactoryMode

        text: qsTr("Factory Mode")
        // The selection row has a switch of this name for the rows.
        Accessible.description: qsTr("For the connection to open")
        checked: true
        enabled: connectMode.selectedMode !== null && connectMode.selectedMode.factoryModeSupported
    }

    OverviewIconButton {
        id: connectButton

        text: qsTr("Connect")
        icon.name: "play"
        enabled: connectPort.text !== ""

        onClicked: connectRow.connectToDevice()
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The start page's connect panel: the connect mode, then a serial port with
// its rate and frame or a network address, Connect, and factory mode. It
// keeps the connect choices, each in a settings key ("app.detectHint", the
// "app.serial..." keys, "app.defaultFactoryMode") or in the current row of
// its list, and opens the device sessions the page asks for.
ColumnLayout {
    id: panel

    // The selected connect mode, or null while none is.
    readonly property ConnectMode selectedMode: connectMode.selectedMode

    spacing: Theme.em(0.5)

    // The device session now showing the address, or 0. The address goes as
    // passed: opening trims it.
    function connect(address) {
        return Oscillarium.app.openDevice(address, detectHint.value, defaultFactoryMode.value, true)
    }

    // Both do nothing while Connect is disabled, whoever calls them.
    function connectAndShow(address) {
        if (!connectButton.enabled)
            return
        Oscillarium.app.focusSession(connect(address))
    }

    function connectAndStay(address) {
        if (!connectButton.enabled)
            return
        Oscillarium.app.highlightSession(connect(address))
    }

    // The address Connect would use: the port with the rate on show (also
    // while the rate list is disabled, so that detection need not try every
    // rate) and, once the port is picked or the mode needs it, the frame;
    // else the typed text as it is.
    function getAddressToConnect() {
        if (!serialPort.enabled)
            return anyPort.text
        let address = serialPort.editText
        if (serialBaud.visible)
            address += ":" + serialBaud.currentText
        if (connectMode.serialBitsVisible)
            address += "," + serialDataBits.currentText + serialParity.currentText.charAt(0) + serialStop.currentText
        return address
    }

    // A mode picked, by the user or at completion: the port is no longer
    // picked, and a mode picked with the mouse leaves the user ready to type
    // an address; stepping through the modes by keyboard keeps the focus.
    // The page completes after the window shows: a menu the user opened
    // meanwhile keeps the keyboard.
    function modeActivated(atCompletion) {
        serialPort.selected = false
        if (atCompletion && inPopup(Window.activeFocusItem))
            return
        if (!connectMode.activeFocus && anyPort.visible)
            anyPort.forceActiveFocus()
    }

    function inPopup(item) {
        for (let up = item; up; up = up.parent) {
            if (up === Overlay.overlay)
                return true
        }
        return false
    }

    // An address row clicked: the address goes into the field where it is
    // shown, which also enables Connect for it.
    function addressClicked(address) {
        if (anyPort.visible)
            anyPort.text = address
        connectAndShow(address)
    }

    // A middle click fills the field with another address and waits; on the
    // address the field holds, or without the field, it connects and stays.
    function addressMiddleClicked(address) {
        if (anyPort.visible && anyPort.text !== address) {
            anyPort.text = address
            anyPort.forceActiveFocus()
        } else {
            connectAndStay(address)
        }
    }

    // Selects the row of the stored value once the list has rows (the first
    // row when the value is not listed), then stores every change of the
    // current row. While the list has no current row nothing is written, and
    // the stored value's row is sought again when rows come back: starting
    // with an adapter unplugged keeps the user's port.
    component StoredChoice: QtObject {
        required property Item list
        required property Preference preference
        property bool following: false

        function restore() {
            if (following || list.count === 0)
                return
            const row = list.indexOfValue(preference.value)
            list.currentIndex = row >= 0 ? row : 0
            following = true
            store()
        }

        function store() {
            // Rows leaving may report the current value gone before the
            // current row.
            if (list.currentIndex < 0 || list.currentValue === undefined)
                following = false
            else if (following)
                preference.value = list.currentValue
        }

        readonly property Connections watcher: Connections {
            target: list

            function onCurrentValueChanged() {
                store()
            }
            // Rows come one at a time: the stored row is sought once all
            // of a refresh's rows are in.
            function onCountChanged() {
                if (list.count === 0)
                    following = false
                else if (!following)
                    Qt.callLater(restore)
            }
        }
    }

    ConnectModesModel {
        id: connectModes
    }

    Preference {
        id: detectHint

        name: "app.detectHint"
        defaultValue: connectModes.DefaultHint
    }
    Preference {
        id: serialPortPref

        name: "app.serialPort"
        defaultValue: ""
    }
    Preference {
        id: serialBaudPref

        name: "app.serialBaud"
        defaultValue: 0
    }
    Preference {
        id: serialBitsPref

        name: "app.serialBits"
        defaultValue: 8
    }
    Preference {
        id: serialParityPref

        name: "app.serialParity"
        defaultValue: "None"
    }
    Preference {
        id: serialStopPref

        name: "app.serialStop"
        defaultValue: 1
    }
    Preference {
        id: defaultFactoryMode

        name: "app.defaultFactoryMode"
        defaultValue: true
    }

    StoredChoice {
        id: storedMode

        list: connectMode
        preference: detectHint
    }
    StoredChoice {
        id: storedPort

        list: serialPort
        preference: serialPortPref
    }
    StoredChoice {
        id: storedBits

        list: serialDataBits
        preference: serialBitsPref
    }
    StoredChoice {
        id: storedParity

        list: serialParity
        preference: serialParityPref
    }
    StoredChoice {
        id: storedStop

        list: serialStop
        preference: serialStopPref
    }

    TextH1 {
        text: "Connect"
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Universal.baseHighColor
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.em(0.5)

        TextH2 {
            text: "To device"
        }
        ComboBoxSolid {
            id: connectMode

            readonly property ConnectMode selectedMode: connectModes.getMode(currentIndex)
            readonly property bool baudAccepted: selectedMode ? selectedMode.baudAccepted : false
            readonly property bool baudRequired: selectedMode ? selectedMode.baudRequired : false
            readonly property bool allowSerialPortUnselect: baudAccepted && !baudRequired
            readonly property bool serialBitsVisible: baudRequired || (baudAccepted && serialPort.selected)
            readonly property bool anyPortVisible: !serialBitsVisible

            objectName: "connectMode"
            Layout.fillWidth: true
            model: connectModes
            textRole: "text"
            valueRole: "hint"
            // The stored mode from the start, so that the address rows it
            // shows or hides are settled before the panel is first laid
            // out: a row or column shown later, while the window was busy,
            // was at times left at the width it had hidden (the port row
            // gone, the address field narrow).
            currentIndex: Math.max(0, connectModes.findRowByHint(Number(detectHint.value)))
            focusPolicy: Qt.TabFocus
            Accessible.name: "To device"

            onActivated: panel.modeActivated()
            Component.onCompleted: {
                storedMode.restore()
                panel.modeActivated(true)
            }
        }
    }

    // Never taller than the address controls, so that Connect
    // is exactly as tall as they are.
    RowLayout {
        Layout.fillWidth: true
        Layout.fillHeight: false
        spacing: Theme.em(0.5)

        ColumnLayout {
            id: addressColumn

            objectName: "addressColumn"
            Layout.fillWidth: true
            spacing: Theme.em(0.5)

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.em(0.5)

                ComboBoxX {
                    id: serialPort

                    objectName: "serialPort"
                    Layout.fillWidth: true
                    model: SerialPortsModel {}
                    enabled: count > 0 && (!connectMode.anyPortVisible || anyPort.text === "")
                    xHidden: connectMode.baudRequired || !connectMode.baudAccepted
                    // Disabled, it would show a port Connect does not use.
                    disabledText: ""
                    toolTip: "Select a serial port"
                    xToolTip: "Unselect the serial port"

                    onXClicked: anyPort.forceActiveFocus()
                    Component.onCompleted: storedPort.restore()
                }
                ComboBoxSolid {
                    id: serialBaud

                    // Algorithm of the rate on show: the stored rate, else
                    // the mode's default; only a user's pick is stored.
                    function selectRate() {
                        let row = indexOfValue(serialBaudPref.value)
                        if (row < 0 && connectMode.selectedMode)
                            row = indexOfValue(connectMode.selectedMode.defaultBaud)
                        if (row >= 0)
                            currentIndex = row
                    }

                    objectName: "serialBaud"
                    Layout.fillHeight: true
                    visible: connectMode.baudAccepted
                    enabled: serialPort.enabled && (connectMode.baudRequired || serialPort.selected)
                    model: connectMode.selectedMode ? connectMode.selectedMode.baudList : []
                    Accessible.name: "Baud rate"
                    ToolTip.text: "Baud rate"
                    ToolTip.visible: hovered
                    ToolTip.delay: 1000
                    ToolTip.timeout: 5000

                    // The mode's rates come while the box is
                    // made, before it can find a rate in them.
                    Component.onCompleted: selectRate()
                    onModelChanged: selectRate()
                    onActivated: serialBaudPref.value = currentValue
                }
            }

            RowLayout {
                id: serialBitsParityStop

                objectName: "serialBitsParityStop"
                Layout.fillWidth: true
                spacing: Theme.em(0.5)
                visible: connectMode.serialBitsVisible

                ComboBoxSolid {
                    id: serialDataBits

                    objectName: "serialDataBits"
                    Layout.fillWidth: true
                    Layout.maximumWidth: Theme.em(5)
                    enabled: serialPort.enabled
                    model: [8, 7]
                    Accessible.name: "Data bits"
                    ToolTip.text: "Data bits"
                    ToolTip.visible: hovered
                    ToolTip.delay: 1000
                    ToolTip.timeout: 5000

                    Component.onCompleted: storedBits.restore()
                }
                ComboBoxSolid {
                    id: serialParity

                    objectName: "serialParity"
                    Layout.fillWidth: true
                    enabled: serialPort.enabled
                    model: ["None", "Odd", "Even"]
                    Accessible.name: "Frame parity"
                    ToolTip.text: "Frame parity"
                    ToolTip.visible: hovered
                    ToolTip.delay: 1000
                    ToolTip.timeout: 5000

                    Component.onCompleted: storedParity.restore()
                }
                ComboBoxSolid {
                    id: serialStop

                    objectName: "serialStop"
                    Layout.fillWidth: true
                    Layout.maximumWidth: Theme.em(5)
                    enabled: serialPort.enabled
                    model: [1, 2]
                    Accessible.name: "Stop bits"
                    ToolTip.text: "Stop bits"
                    ToolTip.visible: hovered
                    ToolTip.delay: 1000
                    ToolTip.timeout: 5000

                    Component.onCompleted: storedStop.restore()
                }
            }

            TextFieldX {
                id: anyPort

                objectName: "anyPort"
                Layout.fillWidth: true
                visible: connectMode.anyPortVisible
                placeholderText: "Hostname:Port"

                onAccepted: panel.connectAndShow(panel.getAddressToConnect())
            }
        }

        Button {
            id: connectButton

            objectName: "connectButton"
            Layout.fillHeight: true
            text: "Connect"
            icon.name: "play"
            display: AbstractButton.TextUnderIcon
            enabled: serialPort.enabled || (connectMode.anyPortVisible && anyPort.text !== "")

            onClicked: panel.connectAndShow(panel.getAddressToConnect())

            Rectangle {
                anchors.fill: parent
                z: -1
                color: Universal.altHighColor
            }

            // Middle and Ctrl+left clicks connect and stay; any other
            // press goes on to the button beneath.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.MiddleButton
                propagateComposedEvents: true
                cursorShape: Qt.PointingHandCursor

                function staying(mouse) {
                    return mouse.button === Qt.MiddleButton
                            || (mouse.button === Qt.LeftButton && (mouse.modifiers & Qt.ControlModifier))
                }

                onPressed: function (mouse) {
                    mouse.accepted = staying(mouse)
                }
                onClicked: function (mouse) {
                    if (!staying(mouse))
                        return
                    panel.connectAndStay(panel.getAddressToConnect())
                    mouse.accepted = true
                }
            }
        }
    }

    CheckBox {
        id: factoryModeBox

        objectName: "factoryModeBox"
        text: "Connect in factory mode"
        visible: connectMode.selectedMode !== null && connectMode.selectedMode.factoryModeSupported
        // Follows the key, which the preferences page edits too;
        // every change, the first one included, is stored.
        checked: defaultFactoryMode.value
        onCheckedChanged: defaultFactoryMode.value = checked
    }
}

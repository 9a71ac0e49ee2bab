import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.platform as Platform
import Oscillarium

// The serial settings of a terminal's line, read from its address
// ("COM3:57600,8N1", "/dev/ttyUSB0:57600,8N1"): baud rate, data bits,
// parity and stop bits, each a text whose click opens a menu that changes
// it through the pack's terminal module. The texts follow the address, so
// a change shows once the line runs with it.
RowLayout {
    id: root

    required property Session session
    // The line's details while the port reports them: the device's address
    // takes them only from their first change on.
    readonly property string address: root.session === null ? ""
                                      : root.session.device.connectionDetails !== ""
                                        ? root.session.device.connectionDetails : root.session.deviceInfo.address
    readonly property var fields: SerialAddress.read(root.address)
    // Every serial address, a device path too: the line's own rule.
    readonly property bool addressCOM: root.fields.serial
    readonly property int addressBaud: root.fields.baud
    readonly property int addressBits: root.fields.bits
    readonly property string addressParity: root.fields.parity
    readonly property int addressStop: root.fields.stop

    readonly property alias connectModes: connectModes
    // The terminal's connect mode (detect hint 16), whose rates the baud menu offers.
    readonly property ConnectMode currentMode: connectModes.getMode(connectModes.findRowByHint(16))
    readonly property alias configTask: configTask
    readonly property alias baudPopup: baudPopup
    readonly property alias bitsPopup: bitsPopup
    readonly property alias parityPopup: parityPopup
    readonly property alias stopPopup: stopPopup

    function setBaud(baud) {
        configTask.setSerial(baud, root.addressBits, root.addressParity, root.addressStop)
    }
    function setBits(bits) {
        configTask.setSerial(root.addressBaud, bits, root.addressParity, root.addressStop)
    }
    function setParity(parity) {
        configTask.setSerial(root.addressBaud, root.addressBits, parity, root.addressStop)
    }
    function setStop(stop) {
        configTask.setSerial(root.addressBaud, root.addressBits, root.addressParity, stop)
    }

    visible: root.addressCOM && root.session !== null && root.session.device.isConnected

    // One text of the item: underlined under the mouse, its menu on a click.
    component SettingText: StatusBarText {
        property Platform.Menu menu

        Layout.alignment: Qt.AlignVCenter
        font.underline: hovered
        onClicked: menu.open()
    }

    // A choice of a menu, checked while it is the value in force.
    component Choice: Platform.MenuItem {
        property bool current

        checkable: current
        checked: current
        // A pick toggles a checkable entry: the value in force decides.
        onTriggered: checked = Qt.binding(() => current)
    }

    ConnectModesModel {
        id: connectModes
    }

    ScriptTask {
        id: configTask

        // The parity as the module takes it: "ODD", "EVEN" or "NONE".
        function setSerial(baud, bits, parity, stop) {
            const parityText = parity === "O" ? "ODD" : parity === "E" ? "EVEN" : "NONE"
            return runScript("terminal.setSerial", "require('terminal').new():setSerial(...)", baud, bits, parityText,
                             stop)
        }

        session: root.session
    }

    SettingText {
        objectName: "baudText"
        text: root.addressBaud + " baud"
        ToolTip.text: qsTr("Baud rate")
        menu: baudPopup
    }

    SettingText {
        objectName: "bitsText"
        text: root.addressBits + " bits"
        ToolTip.text: qsTr("Data bits")
        menu: bitsPopup
    }

    SettingText {
        objectName: "parityText"
        text: root.addressParity === "O" ? "Odd" : root.addressParity === "E" ? "Even" : "None"
        ToolTip.text: qsTr("Parity")
        menu: parityPopup
    }

    SettingText {
        objectName: "stopText"
        text: root.addressStop + " stop"
        ToolTip.text: qsTr("Stop bits")
        menu: stopPopup
    }

    Platform.Menu {
        id: baudPopup

        readonly property alias rates: rates

        // The rates of the connect mode, made when the menu is about to show.
        onAboutToShow: rates.model = root.currentMode !== null ? root.currentMode.baudList : []

        Platform.MenuItem {
            text: qsTr("Baud rate")
        }

        Platform.MenuSeparator {}

        // No model until the first showing: an unset one would make one entry.
        Instantiator {
            id: rates

            model: null
            delegate: Choice {
                required property int modelData

                text: String(modelData)
                current: modelData === root.addressBaud
                onTriggered: root.setBaud(modelData)
            }
            onObjectAdded: (index, object) => baudPopup.insertItem(2 + index, object)
            onObjectRemoved: (index, object) => baudPopup.removeItem(object)
        }
    }

    Platform.Menu {
        id: bitsPopup

        Platform.MenuItem {
            text: qsTr("Data bits")
        }

        Platform.MenuSeparator {}

        Choice {
            text: qsTr("8 bits")
            current: root.addressBits === 8
            onTriggered: root.setBits(8)
        }

        Choice {
            text: qsTr("7 bits")
            current: root.addressBits === 7
            onTriggered: root.setBits(7)
        }
    }

    Platform.Menu {
        id: parityPopup

        Platform.MenuItem {
            text: qsTr("Parity")
        }

        Platform.MenuSeparator {}

        Choice {
            text: qsTr("No parity")
            current: root.addressParity === "N"
            onTriggered: root.setParity("N")
        }

        Choice {
            text: qsTr("Odd parity")
            current: root.addressParity === "O"
            onTriggered: root.setParity("O")
        }

        Choice {
            text: qsTr("Even parity")
            current: root.addressParity === "E"
            onTriggered: root.setParity("E")
        }
    }

    Platform.Menu {
        id: stopPopup

        Platform.MenuItem {
            text: qsTr("Stop bits")
        }

        Platform.MenuSeparator {}

        Choice {
            text: qsTr("1 bit")
            current: root.addressStop === 1
            onTriggered: root.setStop(1)
        }

        Choice {
            text: qsTr("2 bits")
            current: root.addressStop === 2
            onTriggered: root.setStop(2)
        }
    }
}

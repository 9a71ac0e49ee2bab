import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Oscillarium

// A device session's page: the connection's header row over the device
// workspace. The row starts, pauses and ends the connection, connects once
// in terminal mode while the session remembers the mode to return to, and
// shows the connect mode, the port's state or latest error, the device
// summary, progress and the session's factory-mode and telemetry-rate
// controls. Both hints live in the session, so a new page for the same
// session carries on where the last one stopped.
BasicTab {
    id: root

    readonly property int detectHintAny: 15
    readonly property int detectHintTerminal: 16

    function selectToolById(toolId) {
        workspace.selectToolById(toolId)
    }

    function toolCommand(toolId, command, args) {
        workspace.toolCommand(toolId, command, args)
    }

    consoleEnabled: true

    SessionVar {
        id: detectHint

        session: root.session
        name: "connection.detectHint"
        defaultValue: root.detectHintAny
    }

    // The mode to return to after a terminal-mode connection. Only this page
    // writes it; until then it reads, and follows, the current hint.
    SessionVar {
        id: detectHintOriginal

        session: root.session
        name: "connection.detectHintOriginal"
        defaultValue: detectHint.value
    }

    ConnectModesModel {
        id: connectModes

        readonly property ConnectMode originalMode: getMode(findRowByHint(Math.trunc(Number(detectHintOriginal.value))))
    }

    QtObject {
        id: goneDevice

        readonly property bool isConnected: false
        readonly property bool isConnecting: false
        readonly property bool idle: true
        readonly property bool busy: false
        readonly property bool blocked: false
        readonly property string state: ""
        readonly property string lastError: ""
        readonly property real progress: -1

        function disconnectPort() {
            return false
        }
    }
    QtObject {
        id: goneRecord

        readonly property bool available: false
        readonly property string name: ""
        readonly property string serial: ""
        readonly property string address: ""
        readonly property bool hasTimeSeries: false
    }

    DeviceWorkspace {
        id: workspace

        objectName: "workspace"
        anchors.fill: parent
        session: root.session
        header: headerRow

        onOpenConsole: root.openConsole()
    }

    Component {
        id: headerRow

        RowLayout {
            id: deviceInfoRow

            // A session deleted before its page (a closing tab) reads as a
            // port that is idle and a record that is empty.
            readonly property QtObject device: root.session ? root.session.device : goneDevice
            readonly property QtObject deviceInfo: root.session ? root.session.deviceInfo : goneRecord
            readonly property bool autoReconnect: root.session !== null && root.session.autoReconnect

            objectName: "deviceInfoRow"
            spacing: Theme.em(0.5)

            RowLayout {
                spacing: 0

                Button {
                    id: reconnectButton

                    objectName: "reconnectButton"
                    visible: !stopButton.visible
                    enabled: !deviceInfoRow.device.blocked && !deviceInfoRow.device.isConnecting
                    flat: true
                    display: AbstractButton.IconOnly
                    icon.name: "play"
                    icon.width: Theme.em(2.2)
                    icon.height: Theme.em(2.2)
                    text: "Reconnect"
                    Accessible.name: text
                    ToolTip.text: text
                    ToolTip.visible: hovered
                    ToolTip.delay: 1000
                    ToolTip.timeout: 5000

                    // The hint first: the attempt starts at once and reads it then.
                    onClicked: {
                        detectHint.value = detectHintOriginal.value
                        root.session.autoReconnect = true
                    }
                }

                Button {
                    id: stopButton

                    objectName: "stopButton"
                    visible: deviceInfoRow.autoReconnect || deviceInfoRow.device.isConnected
                    enabled: !deviceInfoRow.device.blocked
                    flat: true
                    display: AbstractButton.IconOnly
                    icon.name: deviceInfoRow.device.isConnected ? "eject" : "pause"
                    icon.width: Theme.em(2.2)
                    icon.height: Theme.em(2.2)
                    text: deviceInfoRow.device.isConnected ? "Disconnect" : "Pause Reconnecting"
                    Accessible.name: text
                    ToolTip.text: text
                    ToolTip.visible: hovered
                    ToolTip.delay: 1000
                    ToolTip.timeout: 5000

                    onClicked: {
                        root.session.autoReconnect = false
                        deviceInfoRow.device.disconnectPort()
                    }
                }

                // Hidden by width and opacity only, so that it slides.
                RowLayout {
                    id: connectMode

                    readonly property bool shouldBeVisible: !deviceInfoRow.device.isConnected
                                                            && !deviceInfoRow.device.blocked

                    objectName: "connectMode"
                    spacing: 0
                    clip: true
                    opacity: shouldBeVisible ? 1 : 0
                    Layout.minimumWidth: implicitWidth * (shouldBeVisible ? 1 : 0)
                    Layout.maximumWidth: implicitWidth * (shouldBeVisible ? 1 : 0)

                    Behavior on Layout.maximumWidth {
                        NumberAnimation {
                            duration: 250
                            easing.type: Easing.OutExpo
                        }
                    }
                    Behavior on opacity {
                        NumberAnimation {
                            duration: 250
                            easing.type: Easing.OutCubic
                        }
                    }

                    Button {
                        objectName: "terminalButton"
                        visible: Number(detectHintOriginal.value) !== root.detectHintTerminal
                        enabled: deviceInfoRow.device.idle && !deviceInfoRow.autoReconnect
                        flat: true
                        display: AbstractButton.IconOnly
                        icon.name: "terminal-play"
                        icon.width: Theme.em(2.2)
                        icon.height: Theme.em(2.2)
                        text: "Connect in terminal mode"
                        Accessible.name: text
                        ToolTip.text: text
                        ToolTip.visible: hovered
                        ToolTip.delay: 1000
                        ToolTip.timeout: 5000

                        // A hint of 16 already is an earlier terminal connection:
                        // the mode to return to stays the one stored then.
                        onClicked: {
                            if (Number(detectHint.value) !== root.detectHintTerminal) {
                                detectHintOriginal.value = detectHint.value
                                detectHint.value = root.detectHintTerminal
                            }
                            root.session.autoReconnect = true
                        }
                    }

                    ColumnLayout {
                        id: modeLabel

                        readonly property bool tryingToConnect: deviceInfoRow.device.isConnecting
                                                                || deviceInfoRow.autoReconnect

                        spacing: 0

                        TextH3 {
                            objectName: "modeHeading"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: modeLabel.tryingToConnect ? "Connecting to" : "Connect to"
                            Layout.leftMargin: Theme.em(0.5)
                            Layout.rightMargin: Theme.em(1)
                        }
                        ConnectModeText {
                            objectName: "modeText"
                            session: root.session
                            Layout.fillWidth: true
                            Layout.leftMargin: Theme.em(0.5)
                            Layout.rightMargin: Theme.em(1)
                        }
                    }
                }
            }

            // Stretches, down to its minimum, only in a row too narrow for
            // everything; otherwise the progress bar takes the free width.
            RowLayout {
                spacing: 0
                Layout.minimumWidth: Theme.em(9)
                Layout.fillWidth: deviceInfoRow.width < deviceInfoRow.implicitWidth

                TextH1 {
                    id: portStatus

                    objectName: "portStatus"
                    // The state is read where it stands; an error report
                    // ("Lost device") is read by the alert below instead.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: deviceErrorTimer.running
                    visible: !deviceInfoRow.deviceInfo.available || deviceInfoRow.device.isConnecting
                             || deviceInfoRow.device.busy || deviceErrorTimer.running
                    text: deviceErrorTimer.running ? deviceInfoRow.device.lastError : deviceInfoRow.device.state
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0

                    // An error report is an alert, which a screen reader
                    // speaks as it shows: a node of its own, made afresh
                    // each time a report comes up. A reader keeps what it
                    // first read of a node (Qt tells it of no change of
                    // role), so the status text turned alert would still
                    // read as a label, and a node kept hidden between
                    // reports could show under a name read for an earlier
                    // one.
                    Loader {
                        objectName: "errorReport"
                        anchors.fill: parent
                        active: deviceErrorTimer.running
                        sourceComponent: Item {
                            Accessible.role: Accessible.AlertMessage
                            Accessible.name: portStatus.text
                        }
                    }

                    // Each error report shows for 5000 ms from its arrival; a
                    // connection ends that at once.
                    Timer {
                        id: deviceErrorTimer

                        objectName: "deviceErrorTimer"
                        interval: 5000
                        repeat: false
                    }

                    Connections {
                        target: deviceInfoRow.device

                        function onLastErrorChanged() {
                            deviceErrorTimer.restart()
                        }
                        function onIsConnectedChanged() {
                            if (deviceInfoRow.device.isConnected)
                                deviceErrorTimer.stop()
                        }
                    }
                }

                TextH1 {
                    objectName: "deviceName"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: !portStatus.visible
                    text: deviceInfoRow.deviceInfo.name
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                }
            }

            // Two empty lines: the row is never lower than the summary.
            ColumnLayout {
                spacing: 0
                opacity: 0
                Layout.preferredWidth: Theme.em(2)
                Layout.minimumWidth: 0

                TextH3 {}
                TextH3 {}
            }

            Loader {
                objectName: "summary"
                active: deviceInfoRow.deviceInfo.available
                visible: !deviceInfoRow.device.isConnecting && !portStatus.visible

                sourceComponent: GridLayout {
                    columns: 2
                    columnSpacing: Theme.em(1)
                    rowSpacing: 0

                    TextH3 {
                        objectName: "serialLabel"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: "Serial:"
                        visible: serialValue.visible
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    }
                    SelectableText {
                        id: serialValue

                        objectName: "serialValue"
                        text: deviceInfoRow.deviceInfo.serial
                        visible: text !== ""
                    }
                    TextH3 {
                        objectName: "addressLabel"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: deviceInfoRow.device.isConnected ? "Address:" : "Captured from:"
                        opacity: addressValue.opacity
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    }
                    SelectableText {
                        id: addressValue

                        objectName: "addressValue"
                        text: deviceInfoRow.deviceInfo.address
                        opacity: text !== "" ? 1 : 0
                    }
                }
            }

            // Keeps its place while transparent: the row never reflows.
            ProgressBar {
                objectName: "progressBar"
                from: 0
                to: 1
                value: deviceInfoRow.device.progress
                indeterminate: deviceInfoRow.device.isConnecting
                opacity: deviceInfoRow.device.isConnecting || deviceInfoRow.device.progress >= 0 ? 1 : 0
                Layout.fillWidth: true
            }

            SessionAuthModeControl {
                objectName: "factoryModeSwitch"
                session: root.session
                visible: !deviceInfoRow.device.isConnected && connectModes.originalMode !== null
                         && connectModes.originalMode.factoryModeSupported
                enabled: !deviceInfoRow.device.isConnecting
            }

            SessionPollTelemetryControl {
                objectName: "rateControl"
                session: root.session
                visible: deviceInfoRow.device.isConnected && deviceInfoRow.deviceInfo.hasTimeSeries
                         && !deviceInfoRow.device.blocked
                Layout.preferredWidth: Theme.em(9)
            }
        }
    }
}

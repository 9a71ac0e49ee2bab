import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The footer of a tab: cobalt while the session's device is connected, a
// greyer blue while it is not. From left to right the console button, the
// status items the device's tool list names (each loaded in the background
// from this folder), the device's quick commands (each shows while its
// command runs, aborts it when clicked then, and keeps a failure on show
// until clicked again), and at the right end a progress bar while a
// telemetry file is written.
Pane {
    id: bar

    required property Session session
    // The console button is shown and works only while this is true; hidden,
    // it keeps its width, so nothing beside it moves when it comes.
    property bool consoleEnabled: false
    // Shown, never changed: the host toggles its console on toggleConsole.
    property bool consoleOpen: false

    signal toggleConsole
    // A status item asked for the device tool with this id.
    signal requestedTool(string toolName)

    readonly property alias consoleButton: consoleButton
    readonly property alias statusItems: statusItems
    readonly property alias quickCommands: quickCommands
    readonly property alias progressBar: progressBar
    readonly property bool connected: bar.session !== null && bar.session.device.isConnected

    implicitHeight: Theme.em(2)
    padding: 0
    font: Theme.font

    Universal.background: bar.connected ? Universal.color(Universal.Cobalt) : "#324F8C"
    Universal.foreground: "white"

    RowLayout {
        anchors.fill: parent
        spacing: 0

        StatusBarButton {
            id: consoleButton

            Layout.fillHeight: true
            display: AbstractButton.IconOnly
            enabled: bar.consoleEnabled
            opacity: bar.consoleEnabled ? 1 : 0
            icon.name: "tray-up"
            Accessible.name: ToolTip.text
            ToolTip.text: qsTr("Click to open console window (Ctrl+`)")

            onClicked: bar.toggleConsole()

            states: State {
                name: "consoleOpen"
                when: bar.consoleOpen

                PropertyChanges {
                    target: consoleButton
                    icon.name: "tray-down"
                    ToolTip.text: qsTr("Click to close console window (Ctrl+`)")
                }
            }
        }

        // The source is set once, when the row comes: a row the list keeps
        // keeps its item, whatever its file name becomes.
        Repeater {
            id: statusItems

            model: DeviceToolList {
                session: bar.session
                context: "statusbar"
            }

            delegate: Loader {
                id: statusItem

                required property string toolQml

                Layout.fillHeight: true
                Layout.preferredWidth: status === Loader.Ready && item && item.visible ? item.implicitWidth : 0
                asynchronous: true

                Component.onCompleted: setSource("/qml/statusbar/" + toolQml, {
                                                     "session": bar.session
                                                 })
                // A row that goes leaves its slot to be deleted later: an item
                // still being read would then be made in a context that no
                // longer exists.
                Component.onDestruction: active = false

                // Items need not declare the signal.
                Connections {
                    target: statusItem.item
                    enabled: statusItem.status === Loader.Ready
                    ignoreUnknownSignals: true

                    function onRequestedTool(toolName) {
                        bar.requestedTool(toolName)
                    }
                }
            }
        }

        Repeater {
            id: quickCommands

            model: DeviceToolList {
                session: bar.session
                context: "quickCommands"
            }

            delegate: StatusBarButton {
                id: quickCommand

                required property string toolText
                required property string tooltip
                required property string toolFunc
                required property bool toolEnabled

                // While its own task runs the button says so and a click
                // aborts the task; a task that failed leaves its error on
                // the button until the next click (its first line: the
                // session log keeps the traceback). The others stay usable.
                readonly property string failure: task.ready ? task.errorText.split("\n")[0] : ""
                readonly property string note: {
                    if (task.running)
                        return qsTr("%1 is running: click to abort it").arg(toolText)
                    return failure.length > 0 ? qsTr("%1 failed: %2").arg(toolText).arg(failure) : ""
                }

                Layout.fillHeight: true
                Layout.preferredWidth: visible ? implicitWidth : 0
                visible: toolEnabled
                enabled: task.ready || task.running
                text: toolText
                icon.name: task.running ? "cancel" : failure.length > 0 ? "warning2" : ""
                backgroundColor: failure.length > 0 ? "#DA1021" : "transparent"
                ToolTip.text: note.length > 0 ? note : tooltip
                ToolTip.delay: 1000
                ToolTip.timeout: 5000
                Accessible.description: note

                onClicked: {
                    if (task.running)
                        task.abort()
                    else
                        task.runScript("Button('" + toolText + "')", toolFunc)
                }

                ScriptTask {
                    id: task

                    session: bar.session
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        ProgressBar {
            id: progressBar

            Layout.alignment: Qt.AlignVCenter
            Layout.rightMargin: Theme.em(1 / 2)
            visible: bar.session !== null && bar.session.fileIsWriting
            from: 0
            to: 1
            value: bar.session !== null ? bar.session.fileProgress : 0
            Universal.accent: "white"
        }
    }
}

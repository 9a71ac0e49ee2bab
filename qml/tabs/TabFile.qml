import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Oscillarium

// A telemetry file's page: a header row over the device workspace that
// shows the file loading, the failure to open it, or the device whose
// telemetry it holds.
BasicTab {
    id: root

    // The message of the session's latest error; shown while nothing is
    // loaded or loading.
    property string errorLabel: ""

    function selectToolById(toolId) {
        workspace.selectToolById(toolId)
    }

    function toolCommand(toolId, command, args) {
        workspace.toolCommand(toolId, command, args)
    }

    consoleEnabled: true

    // The base shows the same error in its message box.
    Connections {
        target: root.session

        function onShowError(title, message, details) {
            root.errorLabel = message
        }
    }

    QtObject {
        id: goneRecord

        readonly property string name: ""
        readonly property string serial: ""
        readonly property string address: ""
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
            id: fileInfoRow

            // A session deleted before its page (a closing tab) reads as
            // one with no file.
            readonly property bool opening: root.session !== null && root.session.fileIsOpening
            readonly property bool loaded: root.session !== null && root.session.telemetry !== null
            readonly property QtObject deviceInfo: root.session ? root.session.deviceInfo : goneRecord

            objectName: "fileInfoRow"
            spacing: Theme.em(2)

            TextH1 {
                objectName: "loadingText"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: "Loading..."
                visible: fileInfoRow.opening
            }

            TextH1 {
                objectName: "errorText"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: root.errorLabel
                visible: !fileInfoRow.loaded && !fileInfoRow.opening
            }

            Loader {
                objectName: "summary"
                active: fileInfoRow.loaded
                visible: !fileInfoRow.opening
                Layout.fillHeight: true

                sourceComponent: RowLayout {
                    spacing: Theme.em(2)

                    TextH1 {
                        objectName: "deviceName"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: fileInfoRow.deviceInfo.name
                    }

                    GridLayout {
                        columns: 2
                        columnSpacing: Theme.em(1)
                        rowSpacing: 0

                        TextH3 {
                            objectName: "serialLabel"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: "Serial:"
                            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        }
                        SelectableText {
                            objectName: "serialValue"
                            text: fileInfoRow.deviceInfo.serial
                        }
                        TextH3 {
                            objectName: "addressLabel"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: "Captured from:"
                            opacity: addressValue.opacity
                            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        }
                        SelectableText {
                            id: addressValue

                            objectName: "addressValue"
                            text: fileInfoRow.deviceInfo.address
                            opacity: text !== "" ? 1 : 0
                        }
                    }
                }
            }

            // Keeps its place while transparent.
            ProgressBar {
                objectName: "progressBar"
                from: 0
                to: 1
                value: root.session ? root.session.fileProgress : 0
                opacity: fileInfoRow.opening ? 1 : 0
                Layout.fillWidth: true
            }

            // Two empty lines: the row is never lower than the summary.
            ColumnLayout {
                spacing: 0
                opacity: 0

                TextH3 {}
                TextH3 {}
            }
        }
    }
}

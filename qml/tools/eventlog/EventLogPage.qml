import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The event log a unit keeps, as the pack's "tools.eventlog" module leaves
// it in the session variable "device.eventLog", with the module's refresh,
// clear, save and export calls (and, where the unit has one, the setting of
// its event-log clock). The tool never writes the text itself. The families
// differ only in the properties below.
DeviceTool {
    id: root

    // The whole page is disabled while the device is blocked.
    property bool disabledWhileBlocked: true
    // Refresh and Clear Log need a connected unit.
    property bool connectionNeeded: false
    // The unit has an event-log clock: its row shows while connected.
    property bool hasClock: false
    property string clearTooltip: qsTr("Clear all log entries")

    // When the tool last stopped being the selected one (ms since 1970).
    property real wentInactive: 0
    readonly property bool connected: !!(root.session && root.session.device && root.session.device.isConnected)

    // A refresh when the user comes back after more than five minutes.
    readonly property real staleAfterMs: 5 * 60000

    // The log as the view holds it. A long log is laid out as paragraphs
    // of many lines each (line separators within, which read back as line
    // ends): the view walks its paragraphs on every scroll, and a paragraph
    // per line makes a page scroll cost as much as the log is long.
    function documentText(value) {
        const text = value === undefined || value === null ? "" : String(value)
        const perParagraph = 64
        // Line ends as the view reads them in a short log.
        const lines = text.split(/\r\n|\r|\n/)
        if (lines.length <= perParagraph)
            return text
        const paragraphs = []
        for (let i = 0; i < lines.length; i += perParagraph)
            paragraphs.push(lines.slice(i, i + perParagraph).join("\u2028"))
        return paragraphs.join("\n")
    }

    enabled: !(root.disabledWhileBlocked && root.session && root.session.device && root.session.device.blocked)

    onActiveToolChanged: {
        if (!root.activeTool)
            root.wentInactive = Date.now()
        else if (Date.now() - root.wentInactive > root.staleAfterMs)
            logTask.refresh()
    }

    SessionVar {
        id: eventLog

        session: root.session
        name: "device.eventLog"
        defaultValue: ""
    }

    TelemetryParameterProxy {
        id: logDate

        telemetry: root.hasClock ? root.telemetry : null
        valueDefault: ""

        ParameterSelector {
            name: "Date"
        }
    }

    TelemetryParameterProxy {
        id: logTime

        telemetry: root.hasClock ? root.telemetry : null
        valueDefault: ""

        ParameterSelector {
            name: "Time"
        }
    }

    // One task for every action: at most one of them runs at a time, and a
    // request made while it is busy is dropped.
    ScriptTask {
        id: logTask

        objectName: "logTask"
        session: root.session

        function refresh() {
            runScript("tools.eventlog.refresh", "require('tools.eventlog').refreshEventLog()")
        }
        function clear() {
            runScript("tools.eventlog.clear", "require('tools.eventlog').clearEventLog()")
        }
        // The console opens first, so that what the module writes is seen.
        function save() {
            root.openConsole()
            runScript("tools.eventlog.save", "require('tools.eventlog').saveEventLog()")
        }
        function exportFile(filepath) {
            runScript("tools.eventlog.export", "require('tools.eventlog').exportEventLog(...)", filepath)
        }
        function setDateAndTime() {
            runScript("tools.eventlog.setDateAndTime", "require('tools.eventlog').setDateAndTime()")
        }

        onSessionChanged: {
            if (logTask.session)
                logTask.refresh()
        }
    }

    PathSupport {
        id: pathSupport
    }

    SaveFileDialog {
        id: exportDialog

        objectName: "exportDialog"
        title: qsTr("Export Log File...")
        nameFilters: [qsTr("Text Documents (*.txt)"), qsTr("All Files (*)")]
        currentFolder: pathSupport.urlFromPath(pathSupport.dataFolder)
        onAccepted: {
            const path = pathSupport.pathFromUrl(selectedFile)
            // From now on the dialog opens where the last export went.
            currentFolder = pathSupport.urlFromPath(pathSupport.getFolder(path))
            logTask.exportFile(path)
        }
    }

    ColumnLayout {
        id: content

        width: root.width * 0.8
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: Theme.em(2)
        anchors.bottom: parent.bottom
        spacing: Theme.em(1 / 2)

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 0
            spacing: Theme.em(1)

            TextH1 {
                text: qsTr("Event Log")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            // Keeps its room while hidden, so the row never shifts.
            ProgressBar {
                objectName: "busyBar"
                Layout.fillWidth: true
                indeterminate: true
                opacity: logTask.ready ? 0 : 1
                Accessible.name: qsTr("Busy")
            }
            PageButton {
                objectName: "refreshButton"
                text: qsTr("Refresh")
                tip: qsTr("Refresh log entries displayed below")
                enabled: logTask.ready && (root.connected || !root.connectionNeeded)
                onClicked: logTask.refresh()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Universal.baseHighColor
        }

        Flickable {
            id: flickableViewer

            objectName: "flickableViewer"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            ScrollBar.vertical: ScrollBar {
                id: scrollBar

                objectName: "scrollBar"
                interactive: true
                policy: flickableViewer.contentHeight > flickableViewer.height ? ScrollBar.AlwaysOn
                                                                                 : ScrollBar.AlwaysOff
            }

            TextArea.flickable: TextArea {
                id: logTextArea

                readonly property real barRoom: scrollBar.width * (scrollBar.visible ? 1 : 0)

                objectName: "logTextArea"
                text: root.documentText(eventLog.value)
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                cursorVisible: true
                font: Theme.H3Font
                wrapMode: TextEdit.Wrap
                renderType: TextEdit.NativeRendering
                Universal.theme: root.Universal.theme
                rightInset: leftInset + barRoom
                rightPadding: leftPadding + barRoom
                Accessible.name: qsTr("Event log")

                HoverHandler {
                    cursorShape: Qt.IBeamCursor
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.em(1 / 2)

            DelayButton {
                id: clearButton

                objectName: "clearButton"
                Layout.preferredWidth: Theme.em(8)
                text: qsTr("Clear Log")
                icon.name: "clean"
                delay: 2000
                enabled: logTask.ready && (root.connected || !root.connectionNeeded)
                ToolTip.visible: hovered
                ToolTip.delay: 1000
                ToolTip.timeout: 5000
                ToolTip.text: root.clearTooltip
                Accessible.name: text
                Accessible.description: qsTr("Press and hold to clear")
                onActivated: logTask.clear()

                // The style's delay button draws no icon.
                contentItem: Item {
                    implicitWidth: clearContent.implicitWidth
                    implicitHeight: clearContent.implicitHeight

                    Row {
                        id: clearContent

                        anchors.centerIn: parent
                        spacing: 8
                        opacity: clearButton.enabled ? 1 : 0.2

                        ImageOfIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: clearButton.icon.name
                            size: 20
                            color: clearButton.Universal.foreground
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: clearButton.text
                            font: clearButton.font
                            color: clearButton.Universal.foreground
                        }
                    }
                }
            }
            TextNormal {
                text: qsTr("Press and hold to clear")
            }
            Item {
                Layout.fillWidth: true
            }
            PageButton {
                objectName: "saveButton"
                text: qsTr("Save")
                tip: qsTr("Save log entries to Oscillarium telemetry file")
                enabled: logTask.ready
                onClicked: logTask.save()
            }
            PageButton {
                objectName: "exportButton"
                text: qsTr("Export...")
                icon.name: "save"
                tip: qsTr("Export log entries as a text document")
                enabled: logTask.ready
                onClicked: exportDialog.open()
            }
        }

        RowLayout {
            objectName: "clockRow"
            Layout.alignment: Qt.AlignRight
            spacing: Theme.em(1 / 2)
            visible: root.hasClock && root.connected

            TextH3 {
                Layout.alignment: Qt.AlignBaseline
                text: qsTr("Event Log Clock:")
            }
            SelectableText {
                objectName: "clockText"
                Layout.alignment: Qt.AlignBaseline
                text: logDate.currentValue + " " + logTime.currentValue + " UTC"
            }
            PageButton {
                objectName: "setClockButton"
                text: qsTr("Set from PC")
                tip: qsTr("Set date and time from the PC clock")
                enabled: logTask.ready
                onClicked: logTask.setDateAndTime()
            }
        }

        Item {
            implicitHeight: 1
        }
    }

    // A button of the page: a preferred width of eight ems and a tooltip.
    component PageButton: Button {
        required property string tip

        Layout.preferredWidth: Theme.em(8)
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: 5000
        ToolTip.text: tip
        Accessible.name: text
    }
}

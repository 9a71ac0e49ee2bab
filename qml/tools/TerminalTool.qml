import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Dialogs
import QtQuick.Layouts
import Oscillarium

// A raw terminal on the session's connection: the history of what the
// device sent, keys typed into it sent at once, the user's buttons beside
// it, and below it the line input and the line options.
DeviceTool {
    id: root

    // A file transfer runs: nothing else may write to the device.
    readonly property bool sendingFile: !sendTask.ready
    // The history of the device's bytes.
    readonly property alias terminalLog: terminalLog
    // How many average characters fit in the log, nine tenths of it, as a
    // 32-bit integer; the history keeps its last positive width while this
    // is none (the view not yet laid out).
    readonly property int fittingColumns: {
        const view = logPane.logView
        const columns = (view.width - (view.leftMargin + view.rightMargin))
                      / (Theme.monoFontAvgCharWidth + Theme.monoFont.letterSpacing)
        return Math.floor(columns * 0.9) | 0
    }

    // The name a save proposes for the time given.
    function saveFileName(date) {
        return "terminal " + Qt.formatDateTime(date, "yyyy-MM-dd HH.mm.ss") + ".txt"
    }

    function openSaveDialog() {
        saveDialog.fileName = saveFileName(new Date())
        saveDialog.open()
    }

    // Writes the history to the file; a failure is shown to the user.
    function saveHistoryTo(path) {
        if (!terminalLog.saveHistory(path))
            root.session.showError(qsTr("Save History Failed"), qsTr("The terminal history was not saved."),
                                   terminalLog.lastSaveError())
    }

    // The line input takes the keys whenever the tool is shown again.
    onActiveToolChanged: {
        if (activeTool)
            lineInput.forceActiveFocus()
    }

    PathSupport {
        id: pathSupport
    }

    TerminalLogModel {
        id: terminalLog

        objectName: "terminalLog"
        session: root.session
        displayMode: displayMode.currentIndex
    }

    Binding {
        target: terminalLog
        property: "lineWidth"
        value: root.fittingColumns
        when: root.fittingColumns > 0
        restoreMode: Binding.RestoreNone
    }

    DeviceToolList {
        id: buttonList

        session: root.session
        usePreferences: true
        context: "terminal.buttons"
    }

    SessionVar {
        id: localEchoVar

        session: root.session
        name: "connection.localEcho"
        defaultValue: false
    }

    // Sends a file with the chosen protocol; the pack's module does the
    // transfer, and the path travels as an argument, never inside the code.
    ScriptTask {
        id: sendTask

        function send(filepath) {
            return runScript("SendFile('" + filepath + "')", "require('terminal').new():sendFile(...)", filepath,
                             protocolCombo.currentValue)
        }

        objectName: "sendTask"
        session: root.session
    }

    FileDialog {
        id: sendFileDialog

        objectName: "sendFileDialog"
        title: qsTr("Send File...")
        nameFilters: [qsTr("Quellstar Clock Firmware (*.cfw)"), qsTr("All Files (*)")]
        fileMode: FileDialog.OpenFile
        currentFolder: pathSupport.urlFromPath(pathSupport.userFolder)
        onAccepted: {
            const path = pathSupport.pathFromUrl(selectedFile)
            // The folder of this file is where the next choice starts.
            currentFolder = pathSupport.urlFromPath(pathSupport.getFolder(path))
            sendTask.send(path)
        }
    }

    SaveFileDialog {
        id: saveDialog

        objectName: "saveDialog"
        title: qsTr("Save History...")
        nameFilters: [qsTr("Plaintext (*.txt)"), qsTr("All Files (*)")]
        currentFolder: pathSupport.urlFromPath(pathSupport.dataFolder)
        onAccepted: {
            const path = pathSupport.pathFromUrl(selectedFile)
            // The folder of this save is where the next one starts.
            currentFolder = pathSupport.urlFromPath(pathSupport.getFolder(path))
            root.saveHistoryTo(path)
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 5

        ColumnLayout {
            objectName: "buttonColumn"
            Layout.alignment: Qt.AlignTop
            Layout.minimumWidth: implicitWidth
            Layout.maximumWidth: Math.max(implicitWidth, Theme.em(10))
            Layout.preferredWidth: Math.max(implicitWidth, Theme.em(10))
            spacing: 1

            Repeater {
                model: buttonList

                delegate: Button {
                    id: userButton

                    required property int index
                    required property string toolText
                    required property string toolIcon
                    required property string tooltip
                    required property string toolFunc
                    required property bool toolEnabled

                    Layout.fillWidth: true
                    text: toolText
                    enabled: toolEnabled && buttonTask.ready
                    focusPolicy: Qt.TabFocus
                    onClicked: buttonTask.runScript("Button('" + toolText + "')", toolFunc)

                    ToolTip.text: tooltip
                    ToolTip.visible: hovered && tooltip !== ""
                    ToolTip.delay: 1000
                    ToolTip.timeout: 5000

                    ScriptTask {
                        id: buttonTask

                        session: root.session
                    }
                }
            }
        }

        // The remaining width, however little (the rows' controls then go
        // past the edge): the log then fits none of its lines, and the
        // history keeps its width (fittingColumns).
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: Theme.em(1)

                TextNormal {
                    text: qsTr("Display:")
                }

                ComboBoxSolid {
                    id: displayMode

                    objectName: "displayMode"
                    focusPolicy: Qt.TabFocus
                    model: [qsTr("ASCII"), qsTr("Mixed"), qsTr("Hex")]
                    Accessible.name: qsTr("Display")
                }

                CheckBox {
                    id: timestampsCheckbox

                    objectName: "timestampsCheckbox"
                    text: qsTr("Timestamps")
                    focusPolicy: Qt.TabFocus
                }

                // Shows the session variable; a change made elsewhere (a
                // script) shows too, since a toggle binds the box again.
                CheckBox {
                    id: localEcho

                    objectName: "localEcho"
                    text: qsTr("Local Echo")
                    focusPolicy: Qt.TabFocus
                    checked: localEchoVar.value === true
                    onToggled: {
                        localEchoVar.value = checked
                        checked = Qt.binding(() => localEchoVar.value === true)
                    }
                }

                Item {
                    Layout.fillWidth: true
                }

                Button {
                    objectName: "saveButton"
                    // Never narrower than its text: the fonts standing in
                    // for the interface font run wider on some systems.
                    Layout.preferredWidth: Math.max(Theme.em(6), implicitWidth)
                    text: qsTr("Save...")
                    icon.name: "save"
                    focusPolicy: Qt.TabFocus
                    onClicked: root.openSaveDialog()

                    ToolTip.text: qsTr("Save history to a text file")
                    ToolTip.visible: hovered
                    ToolTip.delay: 1000
                    ToolTip.timeout: 5000
                }

                Button {
                    objectName: "clearButton"
                    // Never narrower than its text: the fonts standing in
                    // for the interface font run wider on some systems.
                    Layout.preferredWidth: Math.max(Theme.em(6), implicitWidth)
                    text: qsTr("Clear Buffer")
                    focusPolicy: Qt.TabFocus
                    onClicked: terminalLog.clear()

                    ToolTip.text: qsTr("Clear all terminal history")
                    ToolTip.visible: hovered
                    ToolTip.delay: 1000
                    ToolTip.timeout: 5000
                }
            }

            TerminalLogPane {
                id: logPane

                Layout.fillWidth: true
                Layout.fillHeight: true
                session: root.session
                terminalLog: terminalLog
                sendingFile: root.sendingFile
                showTimestamps: timestampsCheckbox.checked
                suffixCR: suffixCR.checked
                suffixLF: suffixLF.checked
                tabTarget: lineInput
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0

                TextFieldNormal {
                    id: lineInput

                    // The line's checksum: two lower-case hexadecimal digits.
                    function checksum(cmd) {
                        return TerminalLine.checksum(cmd)
                    }

                    // Records the line as typed, then sends it with its
                    // checksum, frame and line end; nothing when that is empty.
                    function sendLine(str) {
                        text = inputHistory.addLine(str)
                        const cmd = TerminalLine.framed(str, framingCombo.currentIndex, checksumCombo.currentIndex,
                                                        suffixCR.checked, suffixLF.checked)
                        if (cmd !== "")
                            root.session.luaAPI.runDeviceCommand(cmd)
                    }

                    objectName: "lineInput"
                    Layout.fillWidth: true
                    Layout.preferredHeight: sendButton.implicitHeight
                    // The typed text never widens the layout.
                    implicitWidth: Theme.em(1)
                    enabled: root.session !== null && root.session.device.isConnected
                    font: Theme.monoFont
                    renderType: Text.NativeRendering
                    focus: true
                    accessibleName: qsTr("Line to send")

                    onAccepted: {
                        if (sendButton.enabled)
                            sendLine(text)
                    }
                    Keys.onEscapePressed: text = inputHistory.last()
                    Keys.onUpPressed: event => {
                                          event.accepted = true
                                          text = inputHistory.back(text)
                                      }
                    Keys.onDownPressed: event => {
                                            event.accepted = true
                                            text = inputHistory.forward(text)
                                        }

                    TextFieldHistory {
                        id: inputHistory

                        objectName: "inputHistory"
                    }
                }

                Button {
                    id: sendButton

                    objectName: "sendButton"
                    // Never narrower than its text (see the Save button).
                    Layout.preferredWidth: Math.max(Theme.em(6), implicitWidth)
                    text: qsTr("Send")
                    enabled: lineInput.enabled && !root.sendingFile
                    focusPolicy: Qt.TabFocus
                    onClicked: lineInput.accepted()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: Theme.em(1)

                RowLayout {
                    spacing: 2

                    TextNormal {
                        text: qsTr("Frame:")
                    }

                    ComboBoxSolid {
                        id: framingCombo

                        objectName: "framingCombo"
                        Layout.preferredWidth: Theme.em(6)
                        focusPolicy: Qt.TabFocus
                        model: [qsTr("None"), "T3", "NIMB", "Tessel III", "Pellow"]
                        Accessible.name: qsTr("Frame")
                    }
                }

                RowLayout {
                    spacing: 2

                    TextNormal {
                        text: qsTr("Checksum:")
                    }

                    ComboBoxSolid {
                        id: checksumCombo

                        objectName: "checksumCombo"
                        Layout.preferredWidth: Theme.em(6)
                        focusPolicy: Qt.TabFocus
                        model: [qsTr("None"), "T3", "NIMB"]
                        Accessible.name: qsTr("Checksum")
                    }
                }

                RowLayout {
                    spacing: 2

                    TextNormal {
                        text: qsTr("Transfer:")
                    }

                    ComboBoxSolid {
                        id: protocolCombo

                        objectName: "protocolCombo"
                        // Never narrower than the chosen protocol's name.
                        Layout.preferredWidth: Math.max(Theme.em(8), implicitWidth)
                        focusPolicy: Qt.TabFocus
                        textRole: "text"
                        valueRole: "value"
                        model: [{
                                "text": qsTr("X-Modem"),
                                "value": "XMODEM"
                            }, {
                                "text": qsTr("X-Modem 1K"),
                                "value": "XMODEM1K"
                            }, {
                                "text": qsTr("Binary"),
                                "value": "BINARY"
                            }]
                        Accessible.name: qsTr("Transfer")
                    }

                    Button {
                        objectName: "sendFileButton"
                        // Never narrower than its text (see the Save button).
                        Layout.preferredWidth: Math.max(Theme.em(6), implicitWidth)
                        text: qsTr("Send File...")
                        enabled: lineInput.enabled && !root.sendingFile
                        focusPolicy: Qt.TabFocus
                        onClicked: sendFileDialog.open()
                    }
                }

                Item {
                    Layout.fillWidth: true
                }

                RowLayout {
                    spacing: 2

                    TextNormal {
                        text: qsTr("End of Line:")
                    }

                    CheckBox {
                        id: suffixCR

                        objectName: "suffixCR"
                        text: qsTr("CR")
                        checked: true
                        focusPolicy: Qt.TabFocus
                    }

                    CheckBox {
                        id: suffixLF

                        objectName: "suffixLF"
                        text: qsTr("LF")
                        checked: true
                        focusPolicy: Qt.TabFocus
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Dialogs
import QtQuick.Layouts
import Oscillarium

// The overview page's bulk actions pane, and the bulk-action hub: the bulk
// controls emit, the page's dispatcher applies. Open while any row of the
// page's selection is selected; a dropped or chosen file only fills in a
// row, nothing runs by itself. It keeps the firmware path, the command
// typed, its type and history, and how far it is open; the file dialogs
// are the page's.
Item {
    id: bulkActions

    readonly property real openHeight: Theme.em(5)
    // Both rows fit the open height below the divider, whatever
    // height the style gives a button.
    readonly property real rowHeight: Math.floor((openHeight - 1 - 2 * 5) / 2)
    // The first column of both rows, wide enough for the label.
    readonly property real labelWidth: Math.max(Theme.em(9), firmwareLabel.implicitWidth)
    // 0 closed, 1 open; moved by the open state alone.
    property real openAmount: 0

    readonly property alias filePath: filePath
    readonly property alias browseFirmwareButton: browseFirmwareButton
    readonly property alias uploadButton: uploadButton
    readonly property alias commandType: commandType
    readonly property alias commandInput: commandInput
    readonly property alias browseScriptButton: browseScriptButton
    readonly property alias buttonScriptExecute: buttonScriptExecute
    readonly property alias inputHistory: commandInput.inputHistory
    readonly property alias fileDrop: fileDrop
    readonly property alias dropOverlay: dropOverlay

    // The page's selection, which opens the pane, its path helper, and the
    // file dialogs the Browse buttons open.
    required property ListSelectionModel selectionModel
    required property PathSupport pathSupport
    required property FileDialog openFirmwareDialog
    required property FileDialog openScriptDialog

    signal close
    signal reconnect
    signal runDeviceCommand(string command)
    signal runLua(string source)
    signal setConnectMode(int modeIndex)
    signal setParameterName(string name)
    signal setPollInterval(int interval)
    signal uploadFirmware(string filePath)
    signal useFactoryMode(bool enabled)

    // The line that launches the script file in each selected
    // session, for the user to run; nothing runs here.
    function prepareScriptFile(fileUrl) {
        commandInput.text = ScriptFiles.launchLine(bulkActions.pathSupport.pathFromUrl(fileUrl))
        commandInput.forceActiveFocus()
        commandType.currentIndex = commandType.lua_command
    }

    // The local path of a drag the pane takes (one script or
    // firmware file, while the pane shows); else "".
    function droppablePath(urls) {
        if (openAmount <= 0)
            return ""
        return ScriptFiles.droppedFile(urls, url => bulkActions.pathSupport.pathFromUrl(url), [".lua", ".cfw"])
    }

    // What a drop of these URLs does; true when it was taken.
    function dropFiles(urls) {
        const path = droppablePath(urls)
        if (path === "")
            return false
        if (path.toLowerCase().endsWith(".lua"))
            prepareScriptFile(urls[0])
        else
            filePath.text = path
        return true
    }

    // The firmware dialog, first moved to the folder of the typed
    // path when that folder exists.
    function browseFirmware() {
        if (filePath.text !== "") {
            const folder = bulkActions.pathSupport.getFolder(filePath.text)
            if (bulkActions.pathSupport.dirExists(folder))
                bulkActions.openFirmwareDialog.currentFolder = bulkActions.pathSupport.urlFromPath(folder)
        }
        bulkActions.openFirmwareDialog.open()
    }

    Layout.fillWidth: true
    // Both move together on one curve, so the height is a share of
    // the open height.
    Layout.preferredHeight: openHeight * openAmount
    Layout.minimumHeight: Layout.preferredHeight
    Layout.maximumHeight: Layout.preferredHeight
    visible: openAmount > 0
    opacity: Math.min(1, openAmount * 2)
    clip: true

    states: State {
        name: "open"
        when: bulkActions.selectionModel.anyRowsSelected

        PropertyChanges {
            target: bulkActions
            openAmount: 1
        }
    }
    transitions: Transition {
        NumberAnimation {
            property: "openAmount"
            duration: 300
            easing.type: Easing.OutQuart
        }
    }

    Connections {
        target: bulkActions.openFirmwareDialog

        function onAccepted() {
            filePath.text = bulkActions.pathSupport.pathFromUrl(bulkActions.openFirmwareDialog.selectedFile)
        }
    }

    ColumnLayout {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 5

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Universal.chromeHighColor
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 5

            TextH2 {
                id: firmwareLabel

                Layout.preferredWidth: bulkActions.labelWidth
                Layout.alignment: Qt.AlignBaseline
                text: qsTr("Upload Firmware:")
            }

            TextFieldX {
                id: filePath

                Layout.fillWidth: true
                Layout.preferredHeight: browseFirmwareButton.height
                Layout.alignment: Qt.AlignBaseline
                placeholderText: qsTr("Click [Browse...] to choose a file")
            }

            Button {
                id: browseFirmwareButton

                Layout.preferredWidth: Theme.em(6)
                Layout.maximumHeight: bulkActions.rowHeight
                text: qsTr("Browse...")
                ToolTip.text: qsTr("Browse for a firmware image")
                Accessible.description: ToolTip.text
                ToolTip.visible: hovered
                ToolTip.delay: 1000
                ToolTip.timeout: 5000
                onClicked: bulkActions.browseFirmware()
            }

            // Held for its delay; at once ready for the next hold.
            DelayButton {
                id: uploadButton

                Layout.preferredWidth: Theme.em(6)
                Layout.maximumHeight: bulkActions.rowHeight
                text: qsTr("Upload")
                delay: 300
                Accessible.description: qsTr("Press and hold to upload")
                enabled: filePath.text !== ""
                onActivated: {
                    bulkActions.uploadFirmware(filePath.text)
                    progress = 0
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 5

            ComboBox {
                id: commandType

                readonly property int lua_command: 0
                readonly property int device_command: 1

                Layout.preferredWidth: bulkActions.labelWidth
                Layout.preferredHeight: commandInput.height
                model: [qsTr("Lua"), qsTr("Device")]
                Accessible.name: qsTr("Command type")
                KeyNavigation.tab: commandInput
                KeyNavigation.backtab: commandInput
            }

            TextFieldX {
                id: commandInput

                property CommandHistory inputHistory: CommandHistory {}

                function historyBack() {
                    const recalled = inputHistory.historyBack()
                    if (recalled !== null)
                        text = recalled
                }
                function historyForward() {
                    const recalled = inputHistory.historyForward()
                    if (recalled !== null)
                        text = recalled
                }
                function historyLast() {
                    text = inputHistory.historyLast()
                }
                // Runs the text as typed in every selected session;
                // an empty text does nothing.
                function executeCommand(str) {
                    if (str.length === 0)
                        return
                    inputHistory.addCommand(str)
                    historyLast()
                    if (commandType.currentIndex === commandType.lua_command)
                        bulkActions.runLua(str)
                    else
                        bulkActions.runDeviceCommand(str)
                }
                // Ctrl+Up and Ctrl+Down, without wrapping round.
                function stepType(step) {
                    const next = commandType.currentIndex + step
                    if (next >= 0 && next < commandType.count)
                        commandType.currentIndex = next
                }

                Layout.fillWidth: true
                Layout.preferredHeight: browseScriptButton.height
                font: Theme.monoFont
                renderType: TextInput.NativeRendering
                // A pasted line runs whole, never cut short.
                maximumLength: 0x7FFFFFFF
                accessibleName: qsTr("Bulk command")
                // Esc goes back to the end of the history instead.
                clearOnEscape: false
                KeyNavigation.tab: commandType
                KeyNavigation.backtab: commandType

                onAccepted: executeCommand(text)
                Keys.onPressed: event => {
                                    const ctrl = (event.modifiers & Qt.ControlModifier) !== 0
                                    if (event.key === Qt.Key_Up) {
                                        if (ctrl)
                                            stepType(-1)
                                        else
                                            historyBack()
                                    } else if (event.key === Qt.Key_Down) {
                                        if (ctrl)
                                            stepType(1)
                                        else
                                            historyForward()
                                    } else if (event.key === Qt.Key_Escape) {
                                        historyLast()
                                    } else {
                                        return
                                    }
                                    event.accepted = true
                                }
            }

            Button {
                id: browseScriptButton

                Layout.preferredWidth: Theme.em(6)
                Layout.maximumHeight: bulkActions.rowHeight
                text: qsTr("Browse...")
                ToolTip.text: qsTr("Browse for a Lua script")
                Accessible.description: ToolTip.text
                ToolTip.visible: hovered
                ToolTip.delay: 1000
                ToolTip.timeout: 5000
                onClicked: bulkActions.openScriptDialog.open()
            }

            Button {
                id: buttonScriptExecute

                Layout.preferredWidth: Theme.em(6)
                Layout.maximumHeight: bulkActions.rowHeight
                text: qsTr("Execute")
                enabled: commandInput.text !== ""
                onClicked: commandInput.accepted()
            }
        }
    }

    Rectangle {
        id: dropOverlay

        anchors.fill: parent
        visible: fileDrop.containsDrag
        color: Universal.altMediumColor
        border.color: Universal.accent
        border.width: 2

        TextH1 {
            anchors.centerIn: parent
            text: qsTr("Drop script or firmware...")
        }
    }

    DropArea {
        id: fileDrop

        anchors.fill: parent
        enabled: bulkActions.visible
        onEntered: drag => {
                       if (!drag.hasUrls || bulkActions.droppablePath(drag.urls) === "") {
                           drag.accepted = false
                           return
                       }
                       drag.accept(Qt.LinkAction)
                   }
        onDropped: drop => {
                       if (bulkActions.dropFiles(drop.urls))
                           drop.accept(Qt.LinkAction)
                   }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Dialogs
import QtQuick.Layouts
import Oscillarium

// Writes a new firmware image into the session's device. The user names
// the file (typed, browsed or dropped), sees what the device database calls
// it, and confirms; the upgrade itself runs in the device port's thread, and
// the page follows it through the port controller only.
DeviceTool {
    id: tool

    // The port connects, or an operation runs on it: an upgrade, or a
    // terminal file transfer, during which the upload manager would drop a
    // request without a word.
    readonly property bool busy: device !== null && (device.isConnecting || device.blocked || device.busy)
    // The session's port and device record; null once the session is gone.
    readonly property DevicePortController device: tool.session ? tool.session.device : null
    readonly property DeviceInfo deviceInfo: tool.session ? tool.session.deviceInfo : null
    readonly property UploadManager uploadManager: tool.session ? tool.session.uploadManager : null

    // The Upgrade action: the file checked, then the user asked. A file
    // that cannot be an image is named here and never reaches the port, so
    // it never costs the device its connection.
    function upgrade() {
        deviceType.detect()
        if (!tool.uploadManager)
            return
        const path = filePath.text
        const failure = tool.uploadManager.checkFirmwareFile(path)
        if (failure !== "") {
            statusMsg.setError(failure)
            return
        }
        confirmDialog.ask(path, deviceType.text)
    }

    function browse() {
        if (filePath.text !== "") {
            const folder = pathSupport.getFolder(filePath.text)
            if (pathSupport.dirExists(folder))
                openFirmwareDialog.currentFolder = pathSupport.urlFromPath(folder)
        }
        openFirmwareDialog.open()
    }

    // The one local path of a drag or drop that may be an image, else "".
    function droppedImagePath(event) {
        if (!event.hasUrls || event.urls.length !== 1)
            return ""
        const path = pathSupport.pathFromUrl(event.urls[0])
        return path.toLowerCase().endsWith(".cfw") ? path : ""
    }

    onActiveToolChanged: {
        statusMsg.clear()
        // A question left open is no input to keep for later.
        confirmDialog.reject()
    }

    Connections {
        target: tool.device

        // Every upgrade of this device, whoever started it.
        function onOperationComplete(success) {
            if (tool.device.operation !== "uploadFirmware")
                return
            if (!success) {
                tool.session.autoReconnect = false
                statusMsg.setError(tool.device.lastError)
            } else {
                statusMsg.setSuccess(qsTr("Upload complete."))
            }
        }
    }

    PathSupport {
        id: pathSupport
    }

    FileDialog {
        id: openFirmwareDialog

        objectName: "openFirmwareDialog"
        title: qsTr("Choose Firmware File...")
        nameFilters: [qsTr("Quellstar Clock Firmware (*.cfw)"), qsTr("All Files (*)")]
        fileMode: FileDialog.OpenFile
        currentFolder: pathSupport.urlFromPath(pathSupport.userFolder)
        onAccepted: {
            const path = pathSupport.pathFromUrl(selectedFile)
            currentFolder = pathSupport.urlFromPath(pathSupport.getFolder(path))
            filePath.text = path
            deviceType.detect()
        }
    }

    FirmwareConfirmDialog {
        id: confirmDialog

        objectName: "firmwareConfirmDialog"
        device: tool.device
        deviceInfo: tool.deviceInfo
        portBusy: tool.busy
        onConfirmed: path => {
            if (tool.uploadManager)
                tool.uploadManager.uploadFirmware(path)
        }
    }

    ScrollableToolFrame {
        anchors.fill: parent
        widthPixels: Theme.em(48)

        TextH1 {
            text: qsTr("Upgrade Firmware")
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Universal.baseHighColor
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: Theme.em(1)

            TextH2 {
                Layout.alignment: Qt.AlignBaseline
                text: qsTr("Port:")
            }

            SelectableText {
                objectName: "portAddress"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                font: Theme.H2Font
                text: tool.device ? tool.device.address : ""
            }

            Item {
                implicitWidth: 1
                implicitHeight: 1
            }

            GridLayout {
                objectName: "connectedDevice"
                Layout.fillWidth: true
                columns: 2
                visible: tool.device !== null && tool.device.isConnected

                TextH3 {
                    Layout.alignment: Qt.AlignBaseline
                    text: qsTr("Connected Device:")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                SelectableText {
                    objectName: "connectedName"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBaseline
                    text: tool.deviceInfo ? tool.deviceInfo.name : ""
                }

                TextH3 {
                    Layout.alignment: Qt.AlignBaseline | Qt.AlignRight
                    text: qsTr("Firmware:")
                }

                SelectableText {
                    objectName: "connectedApp"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBaseline
                    text: tool.deviceInfo ? tool.deviceInfo.app : ""
                }

                TextH3 {
                    Layout.alignment: Qt.AlignBaseline | Qt.AlignRight
                    text: qsTr("Version:")
                }

                SelectableText {
                    objectName: "connectedVersion"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBaseline
                    text: tool.deviceInfo ? tool.deviceInfo.firmware : ""
                }
            }
        }

        // One empty line above it: its own height.
        RowLayout {
            id: pathRow

            Layout.fillWidth: true
            Layout.topMargin: pathRow.implicitHeight
            spacing: Theme.em(1)

            TextH2 {
                Layout.alignment: Qt.AlignBaseline
                text: qsTr("Path:")
            }

            // Taken as typed, blanks and all; typing runs no detection.
            TextFieldNormal {
                id: filePath

                objectName: "filePath"
                Layout.fillWidth: true
                Layout.preferredHeight: browseButton.height
                Layout.alignment: Qt.AlignBaseline
                placeholderText: qsTr("Click [Browse] to choose a file")
                onEditingFinished: deviceType.detect()
            }

            Button {
                id: browseButton

                objectName: "browseButton"
                Layout.preferredWidth: Theme.em(8)
                Layout.alignment: Qt.AlignBaseline
                text: qsTr("Browse")
                enabled: !tool.busy
                ToolTip.text: qsTr("Browse for a firmware image")
                ToolTip.visible: hovered
                ToolTip.delay: 1000
                ToolTip.timeout: 5000
                onClicked: tool.browse()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.em(1)

            TextH2 {
                Layout.alignment: Qt.AlignBaseline
                text: qsTr("Type:")
            }

            SelectableText {
                id: deviceType

                // What the device database calls the file named in the
                // field: its description and version, "Unrecognized" for
                // another file, empty when the field names no file.
                function detect() {
                    text = tool.uploadManager ? tool.uploadManager.getFirmwareDescription(filePath.text) : ""
                    statusMsg.clear()
                }

                objectName: "deviceType"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                font: Theme.boldFont
                color: Universal.accent
                enabled: !tool.busy
                // The page shown again: the file may have changed meanwhile.
                onVisibleChanged: {
                    if (visible)
                        detect()
                }
            }
        }

        ProgressBar {
            id: progress

            objectName: "progress"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: tool.device ? tool.device.progress : -1
            opacity: tool.device !== null && tool.device.operation === "uploadFirmware" ? 1 : 0
            Accessible.name: qsTr("Upgrade progress")
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.em(1)

            FadingText {
                id: statusMsg

                objectName: "statusMsg"
                Layout.fillWidth: true
                Layout.fillHeight: true
                duration: 10000
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Button {
                id: upgradeButton

                objectName: "upgradeButton"
                Layout.preferredWidth: Theme.em(8)
                text: qsTr("Upgrade")
                highlighted: true
                // White on the accent; disabled, on grey, the theme's text
                // colour as other disabled buttons have it.
                Universal.foreground: enabled ? "white" : Universal.baseHighColor
                enabled: !tool.busy && filePath.text !== ""
                onClicked: tool.upgrade()
            }
        }
    }

    // A firmware file dragged in from outside: one URL, a local ".cfw" file
    // in any letter case. Anything else is refused and never reaches the
    // page, not even its leaving.
    DropArea {
        id: cfwDrop

        objectName: "cfwDrop"
        anchors.fill: parent
        anchors.rightMargin: 5

        onEntered: drag => {
            drag.accepted = false
            const path = tool.droppedImagePath(drag)
            if (path === "")
                return
            drag.accept(Qt.LinkAction)
            filePath.text = path
            deviceType.detect()
        }
        // Every answer to the source says: link.
        onPositionChanged: drag => drag.accept(Qt.LinkAction)
        // The field does not get back what it held before the drag.
        onExited: {
            filePath.text = ""
            deviceType.detect()
        }
        // A drop only asks, as the Upgrade button does, and is refused
        // aloud while the button could not be clicked.
        onDropped: drop => {
            if (tool.droppedImagePath(drop) === "")
                return
            drop.accept(Qt.LinkAction)
            if (tool.busy) {
                statusMsg.setError(qsTr("Device busy"))
                return
            }
            upgradeButton.clicked()
        }

        Rectangle {
            objectName: "dropOverlay"
            anchors.fill: parent
            visible: cfwDrop.containsDrag
            color: Universal.altMediumColor
            border.width: 2
            border.color: Universal.accent

            TextH1 {
                anchors.centerIn: parent
                text: qsTr("Upgrade firmware...")
            }
        }
    }
}

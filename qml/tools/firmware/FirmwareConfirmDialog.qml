import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The last word before an image is flashed: which device, what it runs now,
// which file and what the device database calls it. An image the database
// does not recognize needs a tick first. Only the confirm button lets the
// upgrade go; everything else leaves the device alone.
Dialog {
    id: dialog

    // The device to upgrade; either may be null (a session that is gone).
    property DevicePortController device
    property DeviceInfo deviceInfo
    // The port cannot take an upgrade now (it connects, or an operation runs).
    property bool portBusy: false
    property string path
    property string description
    readonly property bool recognized: description !== "" && description !== "Unrecognized"
    readonly property bool canConfirm: !portBusy && (recognized || acknowledge.checked)

    // The user confirmed the upgrade of the device with the image at path.
    signal confirmed(string path)

    function ask(imagePath, imageDescription) {
        path = imagePath
        description = imageDescription
        acknowledge.checked = false
        open()
    }

    // What the device runs, as far as it told.
    function running(app, firmware) {
        if (firmware === "")
            return app !== "" ? app : qsTr("(not reported)")
        return app !== "" ? qsTr("%1 version %2").arg(app).arg(firmware) : qsTr("version %1").arg(firmware)
    }

    function fileName(filePath) {
        const cut = Math.max(filePath.lastIndexOf("/"), filePath.lastIndexOf("\\"))
        return filePath.substring(cut + 1)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: Theme.em(1)
    title: qsTr("Upgrade the device's firmware?")

    onAccepted: {
        if (canConfirm)
            confirmed(path)
    }

    contentItem: ColumnLayout {
        spacing: Theme.em(1)

        GridLayout {
            columns: 2
            columnSpacing: Theme.em(1)
            rowSpacing: Theme.em(0.25)

            TextNormal {
                text: qsTr("Device:")
            }
            TextNormal {
                objectName: "confirmDevice"
                font: Theme.boldFont
                text: !dialog.deviceInfo ? ""
                      : dialog.deviceInfo.serial !== ""
                      ? qsTr("%1 (serial %2)").arg(dialog.deviceInfo.name).arg(dialog.deviceInfo.serial)
                      : dialog.deviceInfo.name
            }

            TextNormal {
                text: qsTr("Now running:")
            }
            TextNormal {
                objectName: "confirmRunning"
                font: Theme.boldFont
                text: dialog.device && dialog.deviceInfo && dialog.device.isConnected
                      ? dialog.running(dialog.deviceInfo.app, dialog.deviceInfo.firmware)
                      : qsTr("Not connected: the upgrade connects to the device first")
            }

            TextNormal {
                text: qsTr("Image file:")
            }
            TextNormal {
                objectName: "confirmFile"
                font: Theme.boldFont
                text: dialog.fileName(dialog.path)
            }

            TextNormal {
                text: qsTr("Image type:")
            }
            TextNormal {
                objectName: "confirmType"
                font: Theme.boldFont
                color: dialog.recognized ? Universal.accent : "#C91920"
                text: dialog.description
            }
        }

        TextNormal {
            objectName: "confirmWarning"
            Layout.maximumWidth: Theme.em(32)
            visible: !dialog.recognized
            wrapMode: Text.WordWrap
            text: qsTr("The device database does not recognize this image. "
                       + "Upload it only if you know it is meant for this device.")
        }

        CheckBox {
            id: acknowledge

            objectName: "confirmAcknowledge"
            visible: !dialog.recognized
            text: qsTr("Upload the unrecognized image anyway")
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Theme.em(0.5)

            Button {
                objectName: "confirmButton"
                Layout.preferredWidth: Theme.em(8)
                text: qsTr("Start Upgrade")
                highlighted: true
                Universal.foreground: "white"
                enabled: dialog.canConfirm
                onClicked: dialog.accept()
            }
            Button {
                objectName: "cancelButton"
                Layout.preferredWidth: Theme.em(8)
                text: qsTr("Cancel")
                onClicked: dialog.reject()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Oscillarium

// The row's telemetry file as a save button: faded while the capture has no
// file (a click saves it), opaque once it has one (a click shows the file).
// The tooltip tells the capture time, and the file's size and path.
StatusBarButton {
    id: root

    required property Session session
    readonly property bool telemetrySaved: file.saved
    readonly property string fileSizeText: file.sizeText
    readonly property string timeText: StatusFormat.formatDuration(file.captureLength)

    implicitHeight: implicitWidth
    text: ""
    icon.name: "save"
    opacity: 0.5
    ToolTip.text: qsTr("Capture time: ") + root.timeText + "\n" + qsTr("Click to save telemetry to disk")
    Accessible.name: ToolTip.text

    onClicked: file.saveOrShow()

    TelemetryFile {
        id: file

        session: root.session
    }

    HoverHandler {
        id: hover

        objectName: "cursor"
        cursorShape: Qt.ArrowCursor
    }

    states: State {
        name: "saved"
        when: root.telemetrySaved

        PropertyChanges {
            target: root
            opacity: 1.0
            ToolTip.text: qsTr("Capture time: ") + root.timeText + " (" + root.fileSizeText + ")\n" + file.path
        }
        PropertyChanges {
            target: hover
            cursorShape: Qt.PointingHandCursor
        }
    }
}

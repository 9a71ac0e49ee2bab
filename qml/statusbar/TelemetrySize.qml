import QtQuick
import QtQuick.Controls
import Oscillarium

// How long the session's telemetry has been captured and what became of it
// on disk. Without a file it offers saving; with one it shows the file's
// size and a click shows the file in the file browser. Hidden while the
// session has no telemetry.
StatusBarButton {
    id: item

    required property Session session
    readonly property bool telemetryPresent: file.present
    readonly property bool telemetrySaved: file.saved
    readonly property string fileSizeText: file.sizeText
    readonly property string timeText: item.telemetryPresent ? StatusFormat.formatDuration(file.captureLength) : ""

    visible: item.telemetryPresent
    icon.name: "stopwatch"
    text: item.timeText + " (Unsaved)"
    ToolTip.text: qsTr("Click to save telemetry to disk")

    onClicked: file.saveOrShow()

    TelemetryFile {
        id: file

        session: item.session
    }

    HoverHandler {
        id: hover

        objectName: "cursor"
        cursorShape: Qt.ArrowCursor
    }

    states: State {
        name: "saved"
        when: item.telemetrySaved

        PropertyChanges {
            target: item
            text: item.timeText + " (" + item.fileSizeText + ")"
            ToolTip.text: qsTr("Click to show ") + file.path
        }
        PropertyChanges {
            target: hover
            cursorShape: Qt.PointingHandCursor
        }
    }
}

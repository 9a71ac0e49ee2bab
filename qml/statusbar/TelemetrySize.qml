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
    readonly property bool telemetryPresent: item.session !== null && item.session.telemetry !== null
    readonly property bool telemetrySaved: item.telemetryPresent && item.session.telemetry.path !== ""
    readonly property string fileSizeText: StatusFormat.formatBytes(item.session !== null ? item.session.fileSize : 0, 3)
    readonly property string timeText: item.telemetryPresent ? StatusFormat.formatDuration(item.session.telemetry.captureLength) : ""

    visible: item.telemetryPresent
    icon.name: "stopwatch"
    text: item.timeText + " (Unsaved)"
    ToolTip.text: qsTr("Click to save telemetry to disk")

    // A telemetry that has a file is never saved again.
    onClicked: {
        if (item.telemetrySaved)
            paths.showInExplorer(item.session.telemetry.path)
        else if (item.telemetryPresent)
            item.session.saveTelemetry()
    }

    PathSupport {
        id: paths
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
            ToolTip.text: qsTr("Click to show ") + (item.telemetrySaved ? item.session.telemetry.path : "")
        }
        PropertyChanges {
            target: hover
            cursorShape: Qt.PointingHandCursor
        }
    }
}

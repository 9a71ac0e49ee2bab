import QtQuick
import Oscillarium

// What became of a session's telemetry on disk, for the items that offer
// saving it: unsaved, or saved with a file path and size. A telemetry that
// has a file is never saved again: acting on it shows the file instead.
QtObject {
    id: file

    property Session session: null
    readonly property Telemetry telemetry: file.session !== null ? file.session.telemetry : null
    readonly property bool present: file.telemetry !== null
    readonly property bool saved: file.present && file.telemetry.path !== ""
    readonly property string path: file.saved ? file.telemetry.path : ""
    // Seconds; 0 without a telemetry.
    readonly property real captureLength: file.present ? file.telemetry.captureLength : 0
    readonly property string sizeText: StatusFormat.formatBytes(file.session !== null ? file.session.fileSize : 0, 3)

    readonly property PathSupport paths: PathSupport {}

    function saveOrShow() {
        if (file.saved)
            file.paths.showInExplorer(file.path)
        else if (file.present)
            file.session.saveTelemetry()
    }
}

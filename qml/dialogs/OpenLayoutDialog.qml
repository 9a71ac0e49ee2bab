import QtQuick.Dialogs
import Oscillarium

// Chooses a layout file to apply to a session's telemetry.
FileDialog {
    // The session the chosen layout is for, set as the dialog opens.
    property Session session: null

    title: "Open Telemetry Layout..."
    nameFilters: ["Oscillarium™ Telemetry Layout (*.kcl)", "All Files (*)"]
    fileMode: FileDialog.OpenFile
    onRejected: session = null
}

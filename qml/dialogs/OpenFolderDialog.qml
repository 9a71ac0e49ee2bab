import QtQuick.Dialogs

// Chooses a folder whose telemetry files all open.
FolderDialog {
    title: "Open Telemetry Folder..."
}

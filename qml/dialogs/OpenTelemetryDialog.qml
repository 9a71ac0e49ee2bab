import QtQuick.Dialogs

// Chooses a telemetry file to open.
FileDialog {
    title: "Open Telemetry File..."
    nameFilters: ["All Known Formats (*.otd *.otdb *.qxd *.csv *.phd)", "Oscillarium™ Telemetry Database (*.otdb)",
        "Oscillarium™ Telemetry Data (*.otd)", "All Files (*)"]
    fileMode: FileDialog.OpenFile
}

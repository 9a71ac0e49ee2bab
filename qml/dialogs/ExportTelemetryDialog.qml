import Oscillarium

// Chooses the file and format the telemetry is exported to.
SaveFileDialog {
    title: "Export Telemetry File..."
    nameFilters: ["CSV Spreadsheet (*.csv)", "Driftscope Analyzer Phase/Freq (*.txt)",
        "Oscillarium™ Telemetry Data (*.otd)", "Oscillarium™ Telemetry Database (*.otdb)", "All Files (*)"]
    // A typed name takes the chosen filter's extension before the dialog
    // asks about replacing a file.
    defaultSuffix: "csv"
}

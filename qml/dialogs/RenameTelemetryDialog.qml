import Oscillarium

// Chooses the new name of a device's telemetry file. Its folder is set to
// the file's own before every opening.
SaveFileDialog {
    title: "Rename Telemetry File..."
    nameFilters: ["Oscillarium™ Telemetry Database (*.otdb)", "All Files (*)"]
}

import Oscillarium

// Chooses the file a session's console log is saved to.
SaveFileDialog {
    // The session whose console is saved, set as the dialog opens.
    property Session session: null

    title: "Save Console Log..."
    nameFilters: ["Text file (*.txt)", "All Files (*)"]
    onRejected: session = null
}

import QtQuick.Dialogs

// Chooses a Lua script file for the console's command line.
FileDialog {
    title: qsTr("Choose Script File...")
    fileMode: FileDialog.OpenFile
    nameFilters: [qsTr("Lua Script (*.lua)"), qsTr("All Files (*)")]
}

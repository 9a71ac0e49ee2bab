import QtQml
import QtQuick
import Oscillarium

// The main window's file dialogs: open a telemetry file or a folder of them,
// export or rename the current session's telemetry, apply a layout, save a
// console log. Each dialog is made as it first opens, under the owner item,
// and reused; it starts in the data folder and opens next where the user
// last chose something, for the rest of the run. What an accepted dialog
// does is done here; a file or folder opened asks for its tab to be shown.
QtObject {
    id: dialogs

    // The item the dialogs are made under: the window's content item.
    required property Item owner
    required property PathSupport pathSupport
    // The session of the window's current tab, which exporting and renaming
    // act on.
    property Session session: null

    // The dialogs, each null until it first opens.
    readonly property QtObject openTelemetryDialog: openTelemetryOnDemand.object
    readonly property QtObject openFolderDialog: openFolderOnDemand.object
    readonly property QtObject exportTelemetryDialog: exportTelemetryOnDemand.object
    readonly property QtObject renameTelemetryDialog: renameTelemetryOnDemand.object
    readonly property QtObject openLayoutDialog: openLayoutOnDemand.object
    readonly property QtObject saveConsoleDialog: saveConsoleOnDemand.object
    // The user's folder for captured telemetry, where the dialogs start.
    readonly property url dataFolderUrl: pathSupport.urlFromPath(pathSupport.dataFolder)

    // Emitted with the session a chosen file or folder opened in (0 for
    // none), whose tab the window shows.
    signal focusRequested(int sessionId)

    function openTelemetry() {
        openTelemetryOnDemand.get().open()
    }
    function openFolder() {
        openFolderOnDemand.get().open()
    }
    function exportTelemetry() {
        exportTelemetryOnDemand.get().open()
    }
    // Opens in the folder of the current session's telemetry file.
    function renameTelemetry() {
        const dialog = renameTelemetryOnDemand.get()
        dialog.currentFolder = folderUrlOf(dialogs.session.telemetry.path)
        dialog.open()
    }
    function openLayout(forSession) {
        const dialog = openLayoutOnDemand.get()
        dialog.session = forSession
        dialog.open()
    }
    // The console log of that session is saved beside its telemetry file by
    // default; without one the dialog keeps its folder.
    function showSaveConsoleLog(forSession) {
        if (!forSession)
            return
        const dialog = saveConsoleOnDemand.get()
        const telemetry = forSession.telemetry
        if (telemetry && telemetry.path !== "")
            dialog.currentFolder = folderUrlOf(telemetry.path)
        dialog.session = forSession
        dialog.open()
    }

    function folderUrlOf(path) {
        return pathSupport.urlFromPath(pathSupport.getFolder(path))
    }

    // A dialog starts in the data folder and follows it until the user has
    // chosen something in it.
    function startInDataFolder(dialog) {
        dialog.currentFolder = Qt.binding(() => dialogs.dataFolderUrl)
    }

    // A dialog opens next where the user last chose something, for the rest
    // of the run.
    function keepLastFolder(onDemand, fileUrl) {
        onDemand.get().currentFolder = folderUrlOf(pathSupport.pathFromUrl(fileUrl))
    }

    // The accept handlers of the dialogs, with the file or folder chosen.
    function acceptOpenTelemetry(fileUrl) {
        keepLastFolder(openTelemetryOnDemand, fileUrl)
        focusRequested(Oscillarium.app.openFile(fileUrl))
    }
    function acceptOpenFolder(folderUrl) {
        keepLastFolder(openFolderOnDemand, folderUrl)
        focusRequested(Oscillarium.app.openFiles([folderUrl]))
    }
    // A name that does not end in an extension of the chosen filter gets its
    // first one, so that the file is written in the format the user picked.
    function acceptExportTelemetry(fileUrl) {
        keepLastFolder(exportTelemetryOnDemand, fileUrl)
        if (!session)
            return
        const dialog = exportTelemetryOnDemand.get()
        const filter = dialog.nameFilters[dialog.selectedNameFilterIndex]
        session.exportTelemetry(withFilterSuffix(pathSupport.pathFromUrl(fileUrl), filter))
    }
    function acceptRenameTelemetry(fileUrl) {
        keepLastFolder(renameTelemetryOnDemand, fileUrl)
        if (!session)
            return
        if (!session.moveTelemetry(pathSupport.pathFromUrl(fileUrl)))
            session.showError("Rename Failed", "The telemetry file was not renamed.",
                              "The selected file already exists or could not be created.")
    }
    function acceptOpenLayout(fileUrl) {
        const dialog = openLayoutOnDemand.get()
        const forSession = dialog.session
        keepLastFolder(openLayoutOnDemand, fileUrl)
        if (forSession)
            forSession.openLayoutFile(fileUrl)
        dialog.session = null
    }
    function acceptSaveConsole(fileUrl) {
        const dialog = saveConsoleOnDemand.get()
        const forSession = dialog.session
        keepLastFolder(saveConsoleOnDemand, fileUrl)
        if (forSession)
            forSession.saveConsoleToFile(fileUrl)
        dialog.session = null
    }

    // The path with "." and the name filter's first extension appended
    // unless its file name ends in one of the filter's extensions, the save
    // dialog's own rule: "run 1.2" under "Text (*.txt *.log)" is
    // "run 1.2.txt", "x.log" stays; a filter without an extension ("All
    // Files (*)") adds nothing.
    function withFilterSuffix(path, filter) {
        return pathSupport.withFilterSuffix(path, filter || "")
    }

    // Each dialog's maker.
    readonly property list<QtObject> onDemands: [
        OnDemand {
            id: openTelemetryOnDemand

            source: Qt.resolvedUrl("dialogs/OpenTelemetryDialog.qml")
            owner: dialogs.owner
            onMade: dialog => {
                        dialogs.startInDataFolder(dialog)
                        dialog.accepted.connect(() => dialogs.acceptOpenTelemetry(dialog.selectedFile))
                    }
        },
        OnDemand {
            id: openFolderOnDemand

            source: Qt.resolvedUrl("dialogs/OpenFolderDialog.qml")
            owner: dialogs.owner
            onMade: dialog => {
                        dialogs.startInDataFolder(dialog)
                        dialog.accepted.connect(() => dialogs.acceptOpenFolder(dialog.selectedFolder))
                    }
        },
        OnDemand {
            id: exportTelemetryOnDemand

            source: Qt.resolvedUrl("dialogs/ExportTelemetryDialog.qml")
            owner: dialogs.owner
            onMade: dialog => {
                        dialogs.startInDataFolder(dialog)
                        dialog.accepted.connect(() => dialogs.acceptExportTelemetry(dialog.selectedFile))
                    }
        },
        OnDemand {
            id: renameTelemetryOnDemand

            source: Qt.resolvedUrl("dialogs/RenameTelemetryDialog.qml")
            owner: dialogs.owner
            onMade: dialog => dialog.accepted.connect(() => dialogs.acceptRenameTelemetry(dialog.selectedFile))
        },
        OnDemand {
            id: openLayoutOnDemand

            source: Qt.resolvedUrl("dialogs/OpenLayoutDialog.qml")
            owner: dialogs.owner
            onMade: dialog => {
                        dialogs.startInDataFolder(dialog)
                        dialog.accepted.connect(() => dialogs.acceptOpenLayout(dialog.selectedFile))
                    }
        },
        OnDemand {
            id: saveConsoleOnDemand

            source: Qt.resolvedUrl("dialogs/SaveConsoleDialog.qml")
            owner: dialogs.owner
            onMade: dialog => {
                        dialogs.startInDataFolder(dialog)
                        dialog.accepted.connect(() => dialogs.acceptSaveConsole(dialog.selectedFile))
                    }
        }
    ]
}

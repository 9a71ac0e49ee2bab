import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// Saving the console text the whole way, in the main window: the console's
// save button opens the window's save dialog for the console's session, the
// name typed into the dialog is written with the console's filter, and the
// window's save handler shows the page's message box for a file that cannot
// be made.
TestCase {
    id: testCase

    name: "ConsoleSaveDialog"
    when: windowShown

    Component {
        id: windowComponent

        MainWindow {}
    }

    property var sessions: []

    function cleanup() {
        // Tabs still loading in the background finish before the window goes.
        verify(TestHelper.finishIncubation(), TestHelper.lastError)
        for (const session of sessions)
            session.close()
        sessions = []
        TestHelper.setSetting("app.consoleTimestamps", null)
        verify(TestHelper.finishIncubation(), TestHelper.lastError)
    }

    function url(path) {
        return "file://" + path
    }

    // The main window with the tab of a new session on display and its
    // console open: {window, session, frame, console}.
    function windowWithConsole() {
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window !== null)
        tryCompare(window, "visible", true)
        const session = TestHelper.addSession("Save test", "TestTabPlain.qml")
        verify(session, TestHelper.lastError)
        sessions.push(session)
        const rows = [
                  {"text": "a = 6 * 7;", "attributes": 0x10000006, "verbosity": 1, "time": 0},
                  {"text": "shown at Normal", "attributes": 0, "verbosity": 2, "time": 1000},
                  {"text": "hidden at Normal", "attributes": 0, "verbosity": 3, "time": 2000},
              ]
        verify(TestHelper.loadSessionLog(session, new Date(2026, 1, 2, 3, 4, 5), rows))
        window.focusSession(session.sessionId)
        let loader = null
        tryVerify(() => {
                      for (let i = 0; i < window.tabsModel.count; ++i) {
                          const item = window.tabsModel.itemAt(i)
                          if (item && item.session === session)
                              loader = item
                      }
                      return loader !== null && loader.status === Loader.Ready
                  }, 10000, "no tab for the session")
        const frame = loader.item
        tryVerify(() => frame.consoleLoader.status === Loader.Ready, 10000, "the console was not made")
        tryCompare(frame, "consoleEnabled", true)
        frame.consoleOpen = true
        tryCompare(frame.consoleItem, "openAmount", 1)
        const console = frame.consoleLoader.item
        tryCompare(console.logView, "count", 2)
        tryCompare(console.saveButton, "enabled", true)
        return {"window": window, "session": session, "frame": frame, "console": console}
    }

    function test_theSaveButtonOpensTheWindowsDialogForItsSession() {
        const made = windowWithConsole()
        verify(TestHelper.makeFolder(made.window.pathSupport.dataFolder))
        mouseClick(made.console.saveButton)
        // Made as it first opens.
        const dialog = made.window.saveConsoleDialog
        verify(dialog !== null, "the Save button made no dialog")
        compare(dialog.session, made.session)
        tryCompare(dialog, "visible", true)
        compare(TestHelper.shownSaveDialog().title, "Save Console Log...")
        verify(TestHelper.typeIntoSaveDialog("saved-console.txt"), TestHelper.lastError)
        compare(dialog.visible, false)
        // In the folder the dialog showed: the data folder.
        const path = made.window.pathSupport.dataFolder + "/saved-console.txt"
        compare(TestHelper.readTextFile(path), "a = 6 * 7;\r\nshown at Normal\r\n")
        compare(dialog.session, null)
        compare(String(dialog.currentFolder), url(made.window.pathSupport.dataFolder))
    }

    // The user cannot type a path into a missing folder (the dialog refuses
    // it); the window's handler is given one here.
    function test_theSaveHandlerShowsThePagesMessageForAFileThatCannotBeMade() {
        const made = windowWithConsole()
        // The dialog opened for the session, put away unanswered.
        mouseClick(made.console.saveButton)
        const dialog = made.window.saveConsoleDialog
        tryCompare(dialog, "visible", true)
        compare(dialog.session, made.session)
        dialog.close()
        made.window.acceptSaveConsole(url(TestHelper.homeFolder + "/no such folder/console.txt"))
        const box = made.frame.contentLoader.item.errorDialog
        tryCompare(box, "visible", true)
        compare(box.title, "Save Console Failed")
        compare(box.text, "The console text was not saved.")
        compare(box.informativeText, "The selected file already exists or could not be created.")
        box.close()
    }
}

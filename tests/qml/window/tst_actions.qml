import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtTest
import Oscillarium
import OscillariumTest

// The main window's commands: which are enabled on which tab, the keyboard
// shortcuts, the menus (recent files among them), the file dialogs' accept
// handlers with the files they write, rename and open, and files dropped on
// the window. Each test makes its own window and closes the sessions it made.
TestCase {
    id: testCase

    name: "MainWindowActions"
    when: windowShown

    Component {
        id: windowComponent

        MainWindow {}
    }

    // The ids of the sessions a test made; closed at its end unless gone.
    property var sessionIds: []
    property var simulators: []
    // A folder of the run's own for the files the tests write.
    readonly property string scratch: TestHelper.homeFolder + "/scratch"

    function initTestCase() {
        const made = TestHelper.runProgram("mkdir", ["-p", scratch])
        compare(made.exitCode, 0, TestHelper.lastError)
    }


    function cleanup() {
        // Pages still loading in the background finish before the windows go.
        verify(TestHelper.finishIncubation(), TestHelper.lastError)
        for (const id of sessionIds) {
            const session = TestHelper.session(id)
            if (session) {
                session.autoReconnect = false
                session.close()
            }
        }
        sessionIds = []
        if (Oscillarium.app.ateMode) {
            TestHelper.session(Oscillarium.app.openOverview()).close()
            tryCompare(Oscillarium.app, "ateMode", false)
        }
        for (const address of simulators)
            TestHelper.stopSimulator(address)
        simulators = []
        TestHelper.setSetting("app.autoSave", false)
        TestHelper.setSetting("app.recentFiles", [])
        TestHelper.clearDesktopRecords()
        // Tabs closed above may have begun loading pages too.
        verify(TestHelper.finishIncubation(), TestHelper.lastError)
    }

    function makeWindow() {
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window !== null)
        tryCompare(window, "visible", true)
        window.requestActivate()
        tryCompare(window, "active", true)
        return window
    }

    function keep(session) {
        verify(session, TestHelper.lastError)
        sessionIds.push(session.sessionId)
        return session
    }

    function fileSession(fixture) {
        const session = keep(TestHelper.openFileSession(TestHelper.fixture(fixture)))
        tryVerify(() => !session.fileIsOpening && session.telemetry !== null, 10000)
        return session
    }

    // A simulated clock, capturing into a journal file when asked.
    function deviceSession(journal) {
        TestHelper.setSetting("app.autoSave", journal)
        const session = keep(TestHelper.simulatorSession("nimb", ["--serial", "ACTIONS-" + sessionIds.length]))
        simulators.push(session.device.address)
        tryCompare(session.device, "isConnected", true, 20000)
        tryVerify(() => session.telemetry !== null, 10000)
        if (journal)
            tryVerify(() => session.telemetry.path !== "", 10000)
        return session
    }

    function copyOf(fixture, name) {
        const path = scratch + "/" + name
        const copied = TestHelper.runProgram("cp", [TestHelper.fixture(fixture), path])
        compare(copied.exitCode, 0, copied.errors)
        return path
    }

    function url(path) {
        return "file://" + path
    }

    function tabTexts(window) {
        const texts = []
        for (let i = 0; i < window.tabBar.count; ++i)
            texts.push(window.tabBar.itemAt(i).text)
        return texts
    }

    // A title as it reads, without its mnemonic's marker ("&File": "File").
    function plain(text) {
        return text === undefined ? text : text.replace(/&(.)/g, "$1")
    }

    // The menu description's entry under a menu title (a path of titles).
    function entry(window, titles) {
        let entries = window.windowMenus.menus
        let found = null
        for (const title of titles) {
            found = null
            for (let i = 0; i < entries.length; ++i) {
                const candidate = entries[i]
                if (plain(candidate.title) === title || plain(candidate.text) === title) {
                    found = candidate
                    break
                }
            }
            verify(found !== null, "no menu entry " + titles.join(" > "))
            entries = found.entries
        }
        return found
    }

    // What the window's own menu bar shows in a menu: texts, "-" for a
    // separator. A menu makes its items as it first opens: a click on the
    // bar's title opens it, another closes it once it is read.
    function shownItems(window, titles) {
        let menu = null
        let title = null
        const bar = window.menuBar
        for (let i = 0; i < bar.count; ++i) {
            if (plain(bar.menuAt(i).title) === titles[0]) {
                menu = bar.menuAt(i)
                title = bar.itemAt(i)
            }
        }
        verify(menu !== null, "no menu " + titles[0])
        mouseClick(title)
        tryCompare(menu, "opened", true)
        const opened = menu
        for (const title of titles.slice(1)) {
            let submenu = null
            for (let i = 0; i < menu.count; ++i) {
                if (menu.menuAt(i) && plain(menu.menuAt(i).title) === title)
                    submenu = menu.menuAt(i)
            }
            verify(submenu !== null, "no submenu " + title)
            menu = submenu
        }
        const items = []
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            items.push(item.text !== undefined ? item.text : "-")
        }
        mouseClick(title)
        tryCompare(opened, "visible", false)
        return items
    }

    function enabledOf(window, titles) {
        return entry(window, titles).enabled
    }

    // ---- enabled states ----

    function test_enabledStates_data() {
        return [
            {"tag": "start", "make": "start", "expected": [false, false, false, false]},
            {"tag": "preferences", "make": "preferences", "expected": [false, false, false, false]},
            {"tag": "overview", "make": "overview", "expected": [false, false, false, false]},
            {"tag": "file loaded", "make": "file", "expected": [true, false, true, true]},
            {"tag": "device with journal", "make": "journal", "expected": [true, true, true, true]},
            {"tag": "device without journal", "make": "device", "expected": [true, false, true, true]},
        ]
    }

    function test_enabledStates(data) {
        const window = makeWindow()
        let id = 1
        if (data.make === "preferences")
            id = Oscillarium.app.openPreferences()
        else if (data.make === "overview")
            id = Oscillarium.app.openOverview()
        else if (data.make === "file")
            id = fileSession("telemetry/two-series.csv").sessionId
        else if (data.make === "journal")
            id = deviceSession(true).sessionId
        else if (data.make === "device")
            id = deviceSession(false).sessionId
        if (data.make === "preferences")
            sessionIds.push(id)
        window.focusSession(id)
        compare(window.session.sessionId, id)
        compare([enabledOf(window, ["File", "Export Telemetry..."]), enabledOf(window, ["File", "Rename Telemetry..."]),
                 enabledOf(window, ["Settings", "Apply Layout..."]), enabledOf(window, ["Settings", "Reset Layout"])],
                data.expected)
    }

    // ---- shortcuts ----

    function test_f1AndF2() {
        const window = makeWindow()
        const a = keep(TestHelper.addSession("A", "TestTabPlain.qml"))
        window.focusSession(a.sessionId)
        keySequence("F1")
        compare(window.session.sessionId, 1)
        // F2 needs the overview tab.
        window.focusSession(a.sessionId)
        keySequence("F2")
        compare(window.session, a)
        const overview = Oscillarium.app.openOverview()
        compare(window.session, a)
        keySequence("F2")
        compare(window.session.sessionId, overview)
        TestHelper.session(overview).close()
        tryCompare(Oscillarium.app, "ateMode", false)
        window.focusSession(a.sessionId)
        keySequence("F2")
        compare(window.session, a)
        compare(Oscillarium.app.ateMode, false)
    }

    function test_nextAndPreviousTabStopAtTheEnds() {
        const window = makeWindow()
        keep(TestHelper.addSession("A", "TestTabPlain.qml"))
        keep(TestHelper.addSession("B", "TestTabPlain.qml"))
        compare(window.tabBar.currentIndex, 0)
        keySequence("Shift+Ctrl+Tab")
        compare(window.tabBar.currentIndex, 0)
        keySequence("Ctrl+Tab")
        compare(window.tabBar.currentIndex, 1)
        keySequence("Ctrl+Tab")
        compare(window.tabBar.currentIndex, 2)
        keySequence("Ctrl+Tab")
        compare(window.tabBar.currentIndex, 2)
        keySequence("Shift+Ctrl+Tab")
        compare(window.tabBar.currentIndex, 1)
    }

    function test_ctrlW() {
        const window = makeWindow()
        // The start tab stays.
        keySequence("Ctrl+W")
        compare(tabTexts(window), ["Start"])
        // A file tab closes.
        const file = fileSession("telemetry/two-series.csv")
        const fileId = file.sessionId
        window.focusSession(fileId)
        keySequence("Ctrl+W")
        compare(tabTexts(window), ["Start"])
        // Closed for real: gone from the list once closing is done.
        tryVerify(() => TestHelper.session(fileId) === null, 10000, "the file session did not close")
        // A device tab while the overview is open is only hidden.
        const device = deviceSession(false)
        Oscillarium.app.openOverview()
        window.focusSession(device.sessionId)
        keySequence("Ctrl+W")
        compare(device.visible, false)
        wait(200)
        compare(device.device.isConnected, true)
    }

    // ---- menus ----

    function test_preferencesTwiceGiveOneSession() {
        const window = makeWindow()
        entry(window, ["Settings", "Preferences"]).trigger()
        const preferences = window.session
        compare(preferences.qmlSource, "TabPreferences.qml")
        sessionIds.push(preferences.sessionId)
        window.focusSession(1)
        entry(window, ["Settings", "Preferences"]).trigger()
        compare(window.session, preferences)
        compare(tabTexts(window), ["Start", "Preferences"])
    }

    function test_openRecent() {
        TestHelper.setSetting("app.recentFiles", [])
        const window = makeWindow()
        compare(enabledOf(window, ["File", "Open Recent"]), false)
        compare(shownItems(window, ["File", "Open Recent"]), ["-", "&Clear History"])
        const first = copyOf("telemetry/two-series.csv", "first.csv")
        const second = copyOf("telemetry/two-series.csv", "second.csv")
        Oscillarium.app.fileOpened(first)
        Oscillarium.app.fileOpened(second)
        compare(enabledOf(window, ["File", "Open Recent"]), true)
        compare(shownItems(window, ["File", "Open Recent"]), ["second.csv", "first.csv", "-", "&Clear History"])
        compare(TestHelper.setting("app.recentFiles"), [second, first])

        // A recent file opens in a tab that becomes current.
        const rows = entry(window, ["File", "Open Recent"]).entries[0]
        rows.triggered(1, {"path": first, "filename": "first.csv"})
        compare(window.session.title, "first.csv")
        sessionIds.push(window.session.sessionId)

        // Lists made while the file opened finish first: Qt 6.4 warns about a
        // delegate still being made for a row that a reset took away.
        verify(TestHelper.finishIncubation(), TestHelper.lastError)
        entry(window, ["File", "Open Recent", "Clear History"]).trigger()
        compare(TestHelper.setting("app.recentFiles"), [])
        compare(enabledOf(window, ["File", "Open Recent"]), false)
        compare(shownItems(window, ["File", "Open Recent"]), ["-", "&Clear History"])
    }

    SignalSpy {
        id: errorSpy

        signalName: "showError"
    }

    function test_aRecentFileGoneMeanwhileReportsOpenFailed() {
        const window = makeWindow()
        const gone = copyOf("telemetry/two-series.csv", "gone.csv")
        Oscillarium.app.fileOpened(gone)
        compare(TestHelper.runProgram("rm", [gone]).exitCode, 0)
        TestHelper.expectWarnings(/gone\.csv/)
        entry(window, ["File", "Open Recent"]).entries[0].triggered(0, {"path": gone, "filename": "gone.csv"})
        const session = keep(window.session)
        compare(session.title, "gone.csv")
        errorSpy.target = session
        errorSpy.clear()
        tryVerify(() => errorSpy.count > 0, 10000, "no error reported")
        compare(errorSpy.signalArguments[0][0], "Open Failed")
        errorSpy.target = null
    }

    function test_theHelpMenu() {
        const window = makeWindow()
        TestHelper.clearDesktopRecords()
        entry(window, ["Help", "User Guide"]).trigger()
        entry(window, ["Help", "Lua Reference"]).trigger()
        entry(window, ["Help", "View Logs"]).trigger()
        const urls = TestHelper.openedUrls()
        compare(urls.length, 2)
        compare(urls[0], url(TestHelper.programFolder + "/docs/Oscillarium-Software-Users-Guide-Lanthorn.pdf"))
        const index = window.pathSupport.configFolder + "/index.html"
        compare(urls[1], url(index))
        verify(TestHelper.readTextFile(index).indexOf("<html") >= 0, TestHelper.lastError)
        const calls = TestHelper.fileBrowserCalls()
        compare(calls.length, 1)
        compare(calls[0].path, window.pathSupport.logFolder)
        // About opens its dialog.
        entry(window, ["Help", "About Oscillarium..."]).trigger()
        tryCompare(window.aboutDialog, "visible", true)
        window.aboutDialog.close()
    }

    function test_theLuaReferenceThatCannotBeWrittenOpensNothing() {
        const window = makeWindow()
        const index = window.pathSupport.configFolder + "/index.html"
        // A folder where the page goes: it cannot be written.
        compare(TestHelper.runProgram("rm", ["-f", index]).exitCode, 0)
        compare(TestHelper.runProgram("mkdir", [index]).exitCode, 0)
        TestHelper.clearDesktopRecords()
        TestHelper.expectWarnings(/index\.html/)
        entry(window, ["Help", "Lua Reference"]).trigger()
        compare(TestHelper.openedUrls(), [])
        compare(TestHelper.runProgram("rmdir", [index]).exitCode, 0)
    }

    function test_theMenusOfTheWindowsOwnBar() {
        const window = makeWindow()
        const bar = window.menuBar
        const titles = []
        for (let i = 0; i < bar.count; ++i)
            titles.push(bar.menuAt(i).title)
        // Each title with its own letter for Alt.
        compare(titles, ["&File", "&Settings", "F&actory", "&Help"])
        // Each item with a letter of its own within its menu.
        const menus = [
            [["File"], ["&Open Telemetry...", "Open &Folder...", "Open &Recent", "&Export Telemetry...",
                        "Re&name Telemetry...", "-", "&Quit"]],
            [["File", "Open Recent"], ["-", "&Clear History"]],
            [["Settings"], ["&Apply Layout...", "&Reset Layout", "-", "&Preferences"]],
            [["Factory"], ["&Device Overview"]],
            [["Help"], ["&About Oscillarium...", "&User Guide", "&Lua Reference", "&View Logs"]],
        ]
        for (const [titles, expected] of menus) {
            const items = shownItems(window, titles)
            compare(items, expected)
            const letters = items.filter(text => text !== "-").map(text => window.menuBar.mnemonicLetter(text))
            compare(letters.filter((letter, i) => letter === "" || letters.indexOf(letter) !== i), [],
                    titles.join(" > ") + " has no letter, or one twice: " + letters)
        }
        // The overview from the Factory menu.
        entry(window, ["Factory", "Device Overview"]).trigger()
        compare(window.session.qmlSource, "TabOverview.qml")
        verify(Oscillarium.app.ateMode)
    }

    // ---- dialogs ----

    // Each dialog is made as it first opens: from its menu entry, or the
    // save dialog of the console as the console's Save button asks for it.
    // A device capturing into its journal enables every entry.
    function test_dialogsAreMadeAsTheyFirstOpen() {
        const window = makeWindow()
        const names = ["aboutDialog", "dropDialog", "openTelemetryDialog", "openFolderDialog", "exportTelemetryDialog",
                       "renameTelemetryDialog", "openLayoutDialog", "saveConsoleDialog"]
        compare(names.filter(name => window[name] !== null), [])
        entry(window, ["Help", "About Oscillarium..."]).trigger()
        const about = window.aboutDialog
        verify(about !== null, "About made no dialog")
        tryCompare(about, "visible", true)
        about.close()
        tryCompare(about, "visible", false)
        compare(names.filter(name => window[name] !== null), ["aboutDialog"])
        // Made once: the next opening shows the same dialog.
        entry(window, ["Help", "About Oscillarium..."]).trigger()
        compare(window.aboutDialog, about)
        tryCompare(about, "visible", true)
        about.close()
    }

    function test_dialogTitlesFiltersAndModes() {
        const window = makeWindow()
        const device = deviceSession(true)
        const plain = keep(TestHelper.addSession("Plain", "TestTabPlain.qml"))
        window.focusSession(device.sessionId)
        for (const titles of [["File", "Open Telemetry..."], ["File", "Open Folder..."],
                              ["File", "Export Telemetry..."], ["File", "Rename Telemetry..."],
                              ["Settings", "Apply Layout..."]]) {
            entry(window, titles).trigger()
        }
        Oscillarium.app.showSaveConsoleLog(plain)
        for (const dialog of [window.openTelemetryDialog, window.openFolderDialog, window.exportTelemetryDialog,
                              window.renameTelemetryDialog, window.openLayoutDialog, window.saveConsoleDialog]) {
            verify(dialog !== null, "a dialog was not made")
            tryCompare(dialog, "visible", true)
        }
        compare(window.openTelemetryDialog.title, "Open Telemetry File...")
        compare(window.openTelemetryDialog.nameFilters, ["All Known Formats (*.otd *.otdb *.qxd *.csv *.phd)",
                                                         "Oscillarium™ Telemetry Database (*.otdb)",
                                                         "Oscillarium™ Telemetry Data (*.otd)", "All Files (*)"])
        compare(window.openTelemetryDialog.fileMode, FileDialog.OpenFile)
        compare(window.openFolderDialog.title, "Open Telemetry Folder...")
        compare(window.exportTelemetryDialog.title, "Export Telemetry File...")
        compare(window.exportTelemetryDialog.nameFilters, ["CSV Spreadsheet (*.csv)",
                                                           "Driftscope Analyzer Phase/Freq (*.txt)",
                                                           "Oscillarium™ Telemetry Data (*.otd)",
                                                           "Oscillarium™ Telemetry Database (*.otdb)", "All Files (*)"])
        verify(window.exportTelemetryDialog instanceof SaveFileDialog, "no save dialog")
        compare(window.renameTelemetryDialog.title, "Rename Telemetry File...")
        compare(window.renameTelemetryDialog.nameFilters, ["Oscillarium™ Telemetry Database (*.otdb)", "All Files (*)"])
        verify(window.renameTelemetryDialog instanceof SaveFileDialog, "no save dialog")
        compare(window.openLayoutDialog.title, "Open Telemetry Layout...")
        compare(window.openLayoutDialog.nameFilters, ["Oscillarium™ Telemetry Layout (*.kcl)", "All Files (*)"])
        compare(window.openLayoutDialog.fileMode, FileDialog.OpenFile)
        compare(window.saveConsoleDialog.title, "Save Console Log...")
        compare(window.saveConsoleDialog.nameFilters, ["Text file (*.txt)", "All Files (*)"])
        verify(window.saveConsoleDialog instanceof SaveFileDialog, "no save dialog")
        const data = window.pathSupport.urlFromPath(window.pathSupport.dataFolder)
        for (const dialog of [window.openTelemetryDialog, window.openFolderDialog, window.exportTelemetryDialog,
                              window.openLayoutDialog, window.saveConsoleDialog])
            compare(dialog.currentFolder, data)
        for (const dialog of [window.openTelemetryDialog, window.openFolderDialog, window.exportTelemetryDialog,
                              window.renameTelemetryDialog, window.openLayoutDialog, window.saveConsoleDialog]) {
            dialog.reject()
            tryCompare(dialog, "visible", false)
        }
    }

    function test_openingAnOpenFileShowsItsTab() {
        const window = makeWindow()
        const file = fileSession("telemetry/two-series.csv")
        window.focusSession(1)
        window.acceptOpenTelemetry(url(TestHelper.fixture("telemetry/two-series.csv")))
        compare(window.session, file)
        compare(tabTexts(window), ["Start", "two-series.csv"])
    }

    // The accept handlers' own rules, given the files as a dialog gives
    // them. What the save dialogs make of a typed name (a suffix added,
    // blanks refused) is tried through the dialogs themselves, in the
    // program, by the save-dialog program tests.
    function test_acceptHandlerRule_eachDialogOpensNextWhereItsLastFileWas() {
        const window = makeWindow()
        const data = window.dataFolderUrl
        const file = copyOf("telemetry/two-series.csv", "kept.csv")
        window.acceptOpenTelemetry(url(file))
        const kept = window.session
        sessionIds.push(kept.sessionId)
        tryVerify(() => !kept.fileIsOpening && kept.telemetry !== null, 10000)
        compare(window.openTelemetryDialog.currentFolder, url(scratch))
        // The layout dialog, opened for the file's tab and cancelled.
        entry(window, ["Settings", "Apply Layout..."]).trigger()
        compare(window.openLayoutDialog.currentFolder, data)
        window.openLayoutDialog.reject()
        tryCompare(window.openLayoutDialog, "visible", false)
        // Without a session the layout dialog only remembers its folder.
        window.acceptOpenLayout(url(TestHelper.fixture("telemetry") + "/layout.kcl"))
        compare(window.openLayoutDialog.currentFolder, url(TestHelper.fixture("telemetry")))
        window.acceptSaveConsole(url(TestHelper.homeFolder + "/console.txt"))
        compare(window.saveConsoleDialog.currentFolder, url(TestHelper.homeFolder))
        // The folder dialog's next start is the folder chosen (one that
        // holds no telemetry file, as the user is told).
        TestHelper.expectWarnings(/^Nothing in ".*" could be opened$/)
        window.acceptOpenFolder(url(TestHelper.fixture("program")))
        compare(window.openFolderDialog.currentFolder, url(TestHelper.fixture("program")))
        compare(window.openTelemetryDialog.currentFolder, url(scratch))
        window.focusSession(kept.sessionId)
        entry(window, ["File", "Export Telemetry..."]).trigger()
        compare(window.exportTelemetryDialog.currentFolder, data)
        window.exportTelemetryDialog.reject()
    }

    function test_renameHandlerRule_aTakenNameIsRefusedAndAnotherSuffixKeepsTheDatabases() {
        const window = makeWindow()
        const device = deviceSession(true)
        window.focusSession(device.sessionId)
        const journal = device.telemetry.path
        const folder = journal.substring(0, journal.lastIndexOf("/"))
        errorSpy.target = device
        errorSpy.clear()

        // Its own name: nothing changes.
        window.acceptRenameTelemetry(url(journal))
        compare(device.telemetry.path, journal)
        compare(errorSpy.count, 0)

        // Onto an existing file: refused, the capture goes on in the old file.
        const taken = copyOf("telemetry/two-series.csv", "taken.otdb")
        window.acceptRenameTelemetry(url(taken))
        // Told once as it comes, and again to the tab's page when the page
        // is made for it: the same error each time.
        tryVerify(() => errorSpy.count >= 1)
        for (let i = 0; i < errorSpy.count; ++i)
            compare(Array.from(errorSpy.signalArguments[i]), ["Rename Failed", "The telemetry file was not renamed.",
                                                              "The selected file already exists or could not be created."])
        verify(errorSpy.count <= 2, "told " + errorSpy.count + " times")
        const told = errorSpy.count
        compare(device.telemetry.path, journal)

        // Another suffix keeps the database's.
        window.acceptRenameTelemetry(url(folder + "/renamed.csv"))
        compare(device.telemetry.path, folder + "/renamed.csv.otdb")
        compare(errorSpy.count, told)
        errorSpy.target = null
        // The dialog opens where the file is.
        entry(window, ["File", "Rename Telemetry..."]).trigger()
        compare(window.renameTelemetryDialog.currentFolder, url(folder))
        window.renameTelemetryDialog.reject()
    }

    function waitForFile(path) {
        tryVerify(() => TestHelper.runProgram("test", ["-s", path]).exitCode === 0, 10000, "not written: " + path)
    }

    function test_exportHandlerRule_theSuffixChoosesTheFormatAndABareNameTakesTheFilters() {
        const window = makeWindow()
        const file = fileSession("telemetry/phase-freq.csv")
        window.focusSession(file.sessionId)
        // The dialog the user chooses a filter in, made as it first opens.
        entry(window, ["File", "Export Telemetry..."]).trigger()
        const dialog = window.exportTelemetryDialog
        dialog.reject()
        // Under "All Files" the name's own suffix chooses.
        dialog.selectedNameFilterIndex = 4
        for (const suffix of ["csv", "txt", "otd", "otdb"])
            window.acceptExportTelemetry(url(scratch + "/export." + suffix))
        for (const suffix of ["csv", "txt", "otd", "otdb"])
            waitForFile(scratch + "/export." + suffix)
        tryCompare(file, "fileIsWriting", false, 10000)
        const pragmas = TestHelper.runProgram("sqlite3", [scratch + "/export.otdb",
                                                          "PRAGMA application_id; PRAGMA user_version"])
        compare(pragmas.output, "1364153414\n3\n")
        verify(TestHelper.readTextFile(scratch + "/export.csv").indexOf("MJD,DateTime,Seconds") >= 0)

        // A bare name takes the chosen filter's suffix.
        dialog.selectedNameFilterIndex = 1
        window.acceptExportTelemetry(url(scratch + "/run1"))
        waitForFile(scratch + "/run1.txt")
        tryCompare(file, "fileIsWriting", false, 10000)
        verify(TestHelper.readTextFile(scratch + "/run1.txt").indexOf("#Type: ") === 0)
        // All files: nothing added, the writer's own rule applies.
        dialog.selectedNameFilterIndex = 4
        window.acceptExportTelemetry(url(scratch + "/run2"))
        waitForFile(scratch + "/run2.csv")
        // The save dialog's rule: the filter's first extension unless the
        // name ends in one of its extensions, in any letter case.
        compare(window.withFilterSuffix("/d/run1", "Text (*.txt *.log)"), "/d/run1.txt")
        compare(window.withFilterSuffix("/d/run 1.2", "Text (*.txt *.log)"), "/d/run 1.2.txt")
        compare(window.withFilterSuffix("/d/run1.keep", "Text (*.txt)"), "/d/run1.keep.txt")
        compare(window.withFilterSuffix("/d/report.", "CSV (*.csv)"), "/d/report.csv")
        compare(window.withFilterSuffix("/d/x.log", "Text (*.txt *.log)"), "/d/x.log")
        compare(window.withFilterSuffix("/d/RUN.CSV", "CSV (*.csv)"), "/d/RUN.CSV")
        compare(window.withFilterSuffix("/d.x/run", "CSV (*.csv)"), "/d.x/run.csv")
        compare(window.withFilterSuffix("/d/run 1.2", "All Files (*)"), "/d/run 1.2")
        compare(window.withFilterSuffix("/d/run1", "All Files (*)"), "/d/run1")
    }

    function test_exportHandlerRule_theCapturesOwnJournalIsRefused() {
        const window = makeWindow()
        const device = deviceSession(true)
        window.focusSession(device.sessionId)
        errorSpy.target = device
        errorSpy.clear()
        // The tab's frame is made first: an error that comes before it is
        // told again once the frame is there, which the spy would count.
        verify(TestHelper.finishIncubation(), TestHelper.lastError)
        // The journal's own name, under the database's filter.
        entry(window, ["File", "Export Telemetry..."]).trigger()
        window.exportTelemetryDialog.reject()
        window.exportTelemetryDialog.selectedNameFilterIndex = 3
        window.acceptExportTelemetry(url(device.telemetry.path))
        tryCompare(errorSpy, "count", 1, 10000)
        compare(errorSpy.signalArguments[0][0], "Write Failed")
        errorSpy.target = null
    }

    SignalSpy {
        id: layoutSpy

        signalName: "openLayoutFile"
    }
    SignalSpy {
        id: resetSpy

        signalName: "resetLayout"
    }
    SignalSpy {
        id: consoleSpy

        signalName: "saveConsoleToFile"
    }

    function test_theSessionSignals() {
        const window = makeWindow()
        const a = fileSession("telemetry/two-series.csv")
        const b = keep(TestHelper.addSession("B", "TestTabPlain.qml"))
        layoutSpy.target = a
        layoutSpy.clear()
        window.focusSession(a.sessionId)
        entry(window, ["Settings", "Apply Layout..."]).trigger()
        compare(window.openLayoutDialog.session, a)
        // Another tab is current by the time the user chooses.
        window.focusSession(b.sessionId)
        const layout = url(TestHelper.homeFolder + "/my.kcl")
        window.acceptOpenLayout(layout)
        window.openLayoutDialog.close()
        compare(layoutSpy.count, 1)
        compare(layoutSpy.signalArguments[0][0], layout)
        compare(window.openLayoutDialog.session, null)

        resetSpy.target = a
        resetSpy.clear()
        window.focusSession(a.sessionId)
        entry(window, ["Settings", "Reset Layout"]).trigger()
        compare(resetSpy.count, 1)

        consoleSpy.target = a
        consoleSpy.clear()
        Oscillarium.app.showSaveConsoleLog(a)
        compare(window.saveConsoleDialog.session, a)
        // Beside the telemetry file.
        compare(window.saveConsoleDialog.currentFolder, url(TestHelper.fixture("telemetry")))
        // The name typed into the dialog.
        const log = TestHelper.homeFolder + "/signals-console.txt"
        verify(TestHelper.typeIntoSaveDialog(log), TestHelper.lastError)
        compare(window.saveConsoleDialog.visible, false)
        compare(consoleSpy.count, 1)
        compare(consoleSpy.signalArguments[0][0], url(log))
        compare(window.saveConsoleDialog.session, null)
        // A telemetry without a file leaves the dialog where it was.
        verify(TestHelper.addTelemetry(b, {}), TestHelper.lastError)
        compare(b.telemetry.path, "")
        const before = window.saveConsoleDialog.currentFolder
        // Rejected: the session goes too.
        Oscillarium.app.showSaveConsoleLog(b)
        compare(window.saveConsoleDialog.currentFolder, before)
        compare(window.saveConsoleDialog.session, b)
        window.saveConsoleDialog.reject()
        compare(window.saveConsoleDialog.session, null)
        layoutSpy.target = null
        resetSpy.target = null
        consoleSpy.target = null
    }

    function test_theFiftyFirstFileOpensNoTab() {
        const window = makeWindow()
        const text = TestHelper.readTextFile(TestHelper.fixture("telemetry/two-series.csv"))
        verify(text !== "")
        for (let i = 0; i < 51; ++i)
            copyOf("telemetry/two-series.csv", "many" + i + ".csv")
        for (let i = 0; i < 50; ++i) {
            window.acceptOpenTelemetry(url(scratch + "/many" + i + ".csv"))
            sessionIds.push(window.session.sessionId)
        }
        const count = window.tabBar.count
        const current = window.session
        ignoreWarning("Open file limit reached: Skipping many50.csv")
        window.acceptOpenTelemetry(url(scratch + "/many50.csv"))
        compare(window.tabBar.count, count)
        compare(window.session, current)
    }

    // ---- drop ----

    function centre(window) {
        return Qt.point(window.width / 2, window.height / 2)
    }

    function test_plainTextIsRefused() {
        const window = makeWindow()
        verify(!TestHelper.dragEnter(window, centre(window), {"text": "hello"}))
        verify(!window.dropDialog || !window.dropDialog.visible, "the drop dialog shows")
        TestHelper.dragLeave(window)
    }

    function test_filesShowTheDropDialogUntilTheyLeave() {
        const window = makeWindow()
        verify(TestHelper.dragEnter(window, centre(window), {"urls": [url(TestHelper.fixture("telemetry/two-series.csv"))]}))
        tryCompare(window.dropDialog, "visible", true)
        TestHelper.dragLeave(window)
        tryCompare(window.dropDialog, "visible", false)
        compare(tabTexts(window), ["Start"])
    }

    function test_aDroppedFolderOpensItsFilesInNameOrder() {
        const window = makeWindow()
        const folder = scratch + "/dropped"
        compare(TestHelper.runProgram("mkdir", ["-p", folder]).exitCode, 0)
        for (const name of ["b.csv", "C.csv", "a.csv"])
            compare(TestHelper.runProgram("cp", [TestHelper.fixture("telemetry/two-series.csv"), folder + "/" + name]).exitCode, 0)
        verify(TestHelper.dragEnter(window, centre(window), {"urls": [url(folder)]}))
        TestHelper.drop(window, centre(window))
        for (let i = 1; i < window.tabBar.count; ++i)
            sessionIds.push(window.tabBar.itemAt(i).session.sessionId)
        compare(tabTexts(window), ["Start", "a.csv", "b.csv", "C.csv"])
        compare(window.session.title, "a.csv")
        tryCompare(window.dropDialog, "visible", false)
    }

    function test_aDroppedPackIsOfferedAndItsOutcomeReported() {
        const window = makeWindow()
        const folder = scratch + "/withpack"
        compare(TestHelper.runProgram("mkdir", ["-p", folder]).exitCode, 0)
        const zipped = TestHelper.runProgram("zip", ["-q", "-r", folder + "/abc.opz", "."], TestHelper.fixture("packs/abc"))
        compare(zipped.exitCode, 0, zipped.errors)
        TestHelper.answerPackQuestions(true)
        verify(TestHelper.dragEnter(window, centre(window), {"urls": [url(folder)]}))
        TestHelper.drop(window, centre(window))
        tryCompare(window.dropDialog, "visible", false)
        compare(TestHelper.packQuestions().map(offers => offers.map(offer => offer.source)), [[folder + "/abc.opz"]])
        const reports = TestHelper.packReports()
        compare(reports.length, 1)
        compare(reports[0].success, true)
        compare(reports[0].text, "Success. Restart Oscillarium™ software to complete installation.")
        compare(tabTexts(window), ["Start"])
    }

    // A folder with nothing in it to open: the user hears of it, as of a
    // file that fails to open (here, with nobody at the screen, the log).
    function test_aDroppedFolderWithNothingToOpenIsToldOf() {
        const window = makeWindow()
        const folder = scratch + "/nothing"
        compare(TestHelper.runProgram("mkdir", ["-p", folder + "/empty"]).exitCode, 0)
        verify(TestHelper.writeTextFile(folder + "/notes.txt", "no telemetry\n"), TestHelper.lastError)
        const told = "Nothing in \"" + folder + "\" could be opened"
        TestHelper.expectWarnings(/^Nothing in ".*" could be opened$/)
        const mark = TestHelper.appLogMark()
        verify(TestHelper.dragEnter(window, centre(window), {"urls": [url(folder)]}))
        TestHelper.drop(window, centre(window))
        tryCompare(window.dropDialog, "visible", false)
        const lines = TestHelper.appLogLinesSince(mark).filter(line => line.indexOf("could be opened") >= 0)
        compare(lines.length, 1, lines.join("\n"))
        verify(lines[0].endsWith(": " + told), lines[0])
        compare(tabTexts(window), ["Start"])
    }

    // Refused before anyone is asked: the user hears why all the same.
    function test_aDroppedArchiveThatIsNoPackIsReported() {
        const window = makeWindow()
        const archive = scratch + "/notapack.opz"
        verify(TestHelper.writeTextFile(archive, "this is no archive\n"), TestHelper.lastError)
        TestHelper.answerPackQuestions(true)
        TestHelper.expectWarnings(/notapack.opz not installed: Invalid file format/)
        verify(TestHelper.dragEnter(window, centre(window), {"urls": [url(archive)]}))
        TestHelper.drop(window, centre(window))
        tryCompare(window.dropDialog, "visible", false)
        compare(TestHelper.packQuestions(), [])
        const reports = TestHelper.packReports()
        compare(reports.length, 1)
        compare(reports[0].source, archive)
        compare(reports[0].name, "notapack.opz")
        compare(reports[0].success, false)
        compare(reports[0].text, "Invalid file format")
        compare(tabTexts(window), ["Start"])
    }

    // ---- a fallback dialog, driven as a user does ----

    function itemsBelow(item, found) {
        found = found || []
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible)
                continue
            found.push(child)
            itemsBelow(child, found)
        }
        return found
    }

    // The dialog's row of that text once the dialog has come to rest: on a
    // loaded machine it still fades in, grows and centres itself while its
    // list fills (which makes new rows), and a click where a row was a
    // moment ago lands outside and closes it.
    function restingRow(overlay, text) {
        const deadline = Date.now() + TestHelper.waitLimit(10000)
        let last = null
        let lastPlace = null
        for (;;) {
            const row = itemsBelow(overlay).find(item => item.text === text) || null
            const place = row ? row.mapToItem(null, row.width / 2, row.height / 2) : null
            const shown = Array.from(overlay.children).every(popup => !popup.visible || (popup.opacity === 1 && popup.scale === 1))
            if (row && shown && row === last && place.x === lastPlace.x && place.y === lastPlace.y)
                return row
            verify(Date.now() < deadline, row ? "the open dialog never came to rest" : "the dialog lists no " + text)
            last = row
            lastPlace = place
            wait(100)
        }
    }

    function test_theOpenDialogDrivenToTheEnd() {
        const window = makeWindow()
        keySequence(StandardKey.Open)
        const dialog = window.openTelemetryDialog
        verify(dialog !== null, "Ctrl+O made no dialog")
        tryCompare(dialog, "visible", true)
        // Where the user goes in it: a folder of a few files, whose rows all
        // show in the dialog's list.
        const folder = scratch + "/to-open"
        verify(TestHelper.makeFolder(folder), TestHelper.lastError)
        const copied = TestHelper.runProgram("cp", [TestHelper.fixture("telemetry/two-series.csv"),
                                                    TestHelper.fixture("telemetry/phase-freq.csv"), folder])
        compare(copied.exitCode, 0, copied.errors)
        dialog.currentFolder = url(folder)
        const overlay = window.contentItem.Overlay.overlay
        const target = url(folder + "/two-series.csv")
        // The list may still be filling on a loaded machine, which can
        // replace the row clicked: the click is repeated until it chooses.
        for (let attempt = 0; attempt < 5 && String(dialog.selectedFile) !== target; ++attempt) {
            const file = restingRow(overlay, "two-series.csv")
            mouseClick(file)
            verify(dialog.visible, "the click on the row closed the open dialog")
            for (let i = 0; i < 40 && String(dialog.selectedFile) !== target; ++i)
                wait(50)
        }
        compare(String(dialog.selectedFile), target)
        const open = itemsBelow(overlay).find(item => item.text === "Open" && typeof item.clicked === "function")
        verify(open !== undefined, "no Open button")
        mouseClick(open)
        tryCompare(dialog, "visible", false, 10000)
        compare(window.session.title, "two-series.csv")
        sessionIds.push(window.session.sessionId)
        compare(dialog.currentFolder, url(folder))
    }
}

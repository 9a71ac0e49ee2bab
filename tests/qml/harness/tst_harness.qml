import QtQuick
import QtTest
import Oscillarium
import OscillariumTest

// The staged program and the test helper as the page tests rely on them:
// the program folder and what it holds, the database the start page reads,
// the desktop's recorders, settings, session variables, session-log rows and
// the application log.
TestCase {
    name: "Harness"
    when: windowShown

    PathSupport {
        id: paths
    }

    ConnectModesModel {
        id: modes
    }

    ProductInfo {
        id: program
    }

    Preference {
        id: preference
        name: "app.consoleTimestamps"
    }

    SerialPortsModel {
        id: ports
    }

    function test_theProgramFolderIsTheConfigurationFolder() {
        var folder = TestHelper.programFolder
        compare(paths.executable, folder)
        compare(paths.configFolder, folder)
        compare(paths.logFolder, folder + "/logs")
        verify(paths.dirExists(folder + "/credits"))
        verify(TestHelper.readTextFile(folder + "/docs/Oscillarium-Software-Users-Guide-Lanthorn.pdf").indexOf("%PDF") === 0,
               TestHelper.lastError)
        // The home is the run's own: the user's folders lie inside it.
        verify(paths.userFolder.indexOf(TestHelper.homeFolder + "/") === 0, paths.userFolder)
        verify(paths.home.indexOf(TestHelper.homeFolder) === 0, paths.home)
    }

    function test_theStartPagesDatabase() {
        // The staged db/ui-test.tdb: one mode of each kind, "auto" first and
        // preselected.
        compare(modes.rowCount(), 4)
        var seen = {}
        for (var row = 0; row < modes.rowCount(); ++row) {
            var mode = modes.getMode(row)
            seen[mode.name] = mode
        }
        compare(modes.getMode(0).name, "auto")
        compare(modes.DefaultHint, 47)
        compare(seen.auto.baudAccepted, true)
        compare(seen.auto.baudRequired, false)
        compare(seen.nimb.baudAccepted, false)
        compare(seen.nimb.factoryModeSupported, true)
        compare(seen.auto.factoryModeSupported, false)
        compare(seen.terminal.hint, 16)
        compare(seen.terminal.baudRequired, true)
        // The program's own product facts.
        compare(program.name, "Oscillarium™ Software")
        compare(program.iconName, "oscillarium")
    }

    function test_productsOfThePack_data() {
        return [
            {tag: "served with facts", type: "nimb", name: "Devtest Nimb"},
            {tag: "served without", type: "Hollinb", name: "Unknown Product"},
            {tag: "not served", type: "nimbb", name: "Unknown Product"},
        ]
    }

    function test_productsOfThePack(data) {
        program.deviceType = data.type
        compare(program.name, data.name)
        compare(program.iconName, "device-" + data.type)
        program.deviceType = ""
    }

    function test_theDesktopIsRecorded() {
        TestHelper.clearDesktopRecords()
        verify(paths.openUrl("https://example.com/guide"))
        Qt.openUrlExternally("mailto:support@example.com")
        program.openProductPage()
        compare(TestHelper.openedUrls(), ["https://example.com/guide", "mailto:support@example.com",
                                          "https://example.com/oscillarium"])
        paths.showInExplorer(TestHelper.programFolder + "/credits")
        paths.showInExplorer(TestHelper.programFolder + "/app.nvd")
        var calls = TestHelper.fileBrowserCalls()
        compare(calls.length, 2)
        compare(calls[0].path, TestHelper.programFolder + "/credits")
        compare(calls[0].selectItem, false)
        compare(calls[1].path, TestHelper.programFolder + "/app.nvd")
        compare(calls[1].selectItem, true)
        TestHelper.clearDesktopRecords()
        compare(TestHelper.openedUrls(), [])
        compare(TestHelper.fileBrowserCalls(), [])
    }

    // The program sees the stage's ports, never the machine's.
    function test_theSerialPortsAreTheTestsChoice() {
        compare(ports.rowCount(), 2)
        compare(ports.data(ports.index(0, 0)), "COM3")
        compare(ports.data(ports.index(1, 0)), "COM10")
        TestHelper.setSerialPorts(["COM4"])
        tryVerify(() => ports.rowCount() === 1, 15000, "the list did not follow")
        compare(ports.data(ports.index(0, 0)), "COM4")
        TestHelper.setSerialPorts(["COM3", "COM10"])
        tryVerify(() => ports.rowCount() === 2, 15000, "the list did not follow")
    }

    function test_filesMadeAndRemoved() {
        var path = TestHelper.homeFolder + "/made/in/folders/copy.csv"
        verify(TestHelper.copyFile(TestHelper.fixture("telemetry/two-series.csv"), path), TestHelper.lastError)
        compare(TestHelper.readTextFile(path), TestHelper.readTextFile(TestHelper.fixture("telemetry/two-series.csv")))
        // An existing copy is replaced.
        verify(TestHelper.copyFile(TestHelper.programFolder + "/app.nvd", path), TestHelper.lastError)
        compare(TestHelper.readTextFile(path), TestHelper.readTextFile(TestHelper.programFolder + "/app.nvd"))
        verify(TestHelper.removeFile(path), TestHelper.lastError)
        verify(!paths.dirExists(path))
        compare(TestHelper.readTextFile(path), "")
        // Nothing there: nothing to do.
        verify(TestHelper.removeFile(path))
        verify(!TestHelper.copyFile("/no/such/source.csv", path))
        verify(TestHelper.lastError.indexOf("/no/such/source.csv") >= 0, TestHelper.lastError)
    }

    function test_settings() {
        compare(TestHelper.setting("app.consoleTimestamps"), false)
        compare(TestHelper.setSetting("app.consoleTimestamps", true), true)
        compare(preference.value, true)
        compare(TestHelper.setting("app.consoleTimestamps"), true)
        preference.value = false
        compare(TestHelper.setting("app.consoleTimestamps"), false)
    }

    function test_sessionVariables() {
        var session = TestHelper.addSession("Variables", "TestTabPlain.qml")
        var variable = Qt.createQmlObject("import Oscillarium; SessionVar { name: 'connection.pollInterval' }", this)
        variable.session = session
        TestHelper.setSessionVar(session, "connection.pollInterval", 2500)
        compare(variable.value, 2500)
        compare(TestHelper.sessionVar(session, "connection.pollInterval"), 2500)
        compare(TestHelper.sessionVar(session, "no.such.variable"), null)
        variable.destroy()
        session.close()
    }

    function test_sessionLogRows() {
        var session = TestHelper.addSession("Log rows", "TestTabPlain.qml")
        TestHelper.appendSessionLog(session, "first line\nsecond line", 0, 2)
        var rows = TestHelper.sessionLogRows(session)
        compare(rows.length, 2)
        compare(rows[0].text, "first line")
        compare(rows[1].text, "second line")
        compare(rows[1].verbosity, 2)
        compare(rows[1].error, false)
        // An error row is also a warning of the application log.
        ignoreWarning("Session[Log rows] Log: it failed")
        TestHelper.appendSessionLog(session, "it failed", 0x10, 1)
        compare(TestHelper.sessionLogRows(session)[2].error, true)
        session.close()
    }

    function test_theApplicationLogSinceAMark() {
        var mark = TestHelper.appLogMark()
        verify(mark > 0, "start-up wrote nothing")
        console.log("a line for the log")
        var lines = TestHelper.appLogLinesSince(mark)
        compare(lines.length, 1)
        verify(/ Info: a line for the log$/.test(lines[0]), lines[0])
        compare(TestHelper.appLogLinesSince(TestHelper.appLogMark()), [])
    }

    function test_expectedWarningsOfAFunction() {
        // However many come, for this function alone.
        TestHelper.expectWarnings(/^repeated warning \d$/)
        for (var i = 0; i < 3; ++i)
            console.warn("repeated warning " + i)
        // Reported, and still written to the application log.
        var mark = TestHelper.appLogMark()
        console.warn("repeated warning 3")
        verify(TestHelper.appLogLinesSince(mark)[0].indexOf("Warning: repeated warning 3") > 0)
    }

    function test_failedCallsNameTheirReason() {
        compare(TestHelper.simulatorSession("nosuchdevice"), null)
        verify(TestHelper.lastError.indexOf("nosuchdevice") >= 0, TestHelper.lastError)
        compare(TestHelper.openFileSession("/no/such/file.csv"), null)
        verify(TestHelper.lastError.indexOf("/no/such/file.csv") >= 0, TestHelper.lastError)
        compare(TestHelper.readTextFile("/no/such/file.txt"), "")
        verify(TestHelper.lastError.indexOf("/no/such/file.txt") >= 0, TestHelper.lastError)
    }
}

import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// The file page over telemetry files the program itself wrote for the test
// (a telemetry of a chosen record and address, exported as a journal), a
// file that is not there and one that is no telemetry.
Item {
    id: root

    width: 1000
    height: 300

    TestCase {
        id: testCase

        name: "FilePage"
        when: windowShown

        property var sessions: []
        property var pages: []

        // Pages go first, as they go with their tabs.
        function cleanup() {
            for (var p = 0; p < pages.length; ++p)
                pages[p].destroy()
            pages = []
            wait(0)
            for (var i = 0; i < sessions.length; ++i)
                sessions[i].close()
            sessions = []
        }

        function keep(session) {
            verify(session, TestHelper.lastError)
            sessions.push(session)
            return session
        }

        function loadPage(session) {
            var component = Qt.createComponent("qrc:/qml/tabs/TabFile.qml")
            compare(component.status, Component.Ready, component.errorString())
            var page = component.createObject(root, {session: session, width: root.width, height: root.height})
            verify(page !== null)
            pages.push(page)
            return page
        }

        function part(page, name) {
            var found = findChild(page, name)
            verify(found !== null, "no " + name)
            return found
        }

        // A journal of a telemetry with the record and address, written by
        // the program's own export.
        property int written: 0
        function journal(record, address) {
            var writer = keep(TestHelper.addSession("Writer", "TestTabPlain.qml"))
            verify(TestHelper.addTelemetry(writer, record, address), TestHelper.lastError)
            written += 1
            var path = TestHelper.homeFolder + "/journals/file-page-" + written + ".otdb"
            verify(TestHelper.makeFolder(TestHelper.homeFolder + "/journals"), TestHelper.lastError)
            writer.exportTelemetry(path)
            tryCompare(writer, "fileIsWriting", false, 10000)
            verify(TestHelper.listFolder(TestHelper.homeFolder + "/journals").indexOf("file-page-" + written + ".otdb")
                   >= 0, "nothing written to " + path)
            return path
        }

        // The page of a file session, made as the tab frame makes it: right
        // after the session has started opening.
        function openPage(url) {
            var session = keep(TestHelper.session(Oscillarium.app.openFile(url)))
            return loadPage(session)
        }

        function test_aFileLoads() {
            var path = journal({name: "Bench Clock", serial: "BC-9"}, "10.0.0.5:6020")
            var page = openPage("file://" + path)
            compare(page.consoleEnabled, true)
            compare(page.errorLabel, "")
            verify(page.session.fileIsOpening)
            var loading = part(page, "loadingText")
            var bar = part(page, "progressBar")
            compare(loading.visible, true)
            compare(loading.text, "Loading...")
            compare(bar.opacity, 1)
            compare(bar.value, page.session.fileProgress)
            compare(part(page, "errorText").visible, false)
            compare(part(page, "summary").active, false)

            tryCompare(page.session, "fileIsOpening", false, 10000)
            verify(page.session.telemetry !== null)
            compare(loading.visible, false)
            compare(part(page, "errorText").visible, false)
            compare(part(page, "summary").visible, true)
            compare(part(page, "deviceName").text, "Bench Clock")
            compare(part(page, "serialValue").text, "BC-9")
            compare(part(page, "addressLabel").text, "Captured from:")
            compare(part(page, "addressLabel").opacity, 1)
            compare(part(page, "addressValue").text, "10.0.0.5:6020")
            compare(bar.opacity, 0)
            verify(bar.visible)
        }

        function test_aFileThatFailsToOpen_data() {
            return [
                {tag: "missing", name: "not-there.otdb", content: undefined},
                {tag: "no telemetry", name: "broken.otdb", content: "this is no database\n"}
            ]
        }
        function test_aFileThatFailsToOpen(data) {
            var path = TestHelper.homeFolder + "/failing/" + data.name
            if (data.content !== undefined)
                verify(TestHelper.writeTextFile(path, data.content), TestHelper.lastError)
            // The session logs the failure, and the reader its error.
            TestHelper.expectWarnings(/Failed to (open|load) .*failing/)
            var page = openPage("file://" + path)
            var errorText = part(page, "errorText")
            tryCompare(page.session, "fileIsOpening", false, 10000)
            compare(page.session.telemetry, null)
            verify(page.errorLabel !== "", "no message")
            compare(errorText.visible, true)
            compare(errorText.text, page.errorLabel)
            // The same message in the base's message box.
            tryCompare(page.errorDialog, "visible", true)
            compare(page.errorDialog.title, "Open Failed")
            compare(page.errorDialog.text, page.errorLabel)
            compare(page.errorDialog.informativeText, path)
            page.errorDialog.close()
            compare(part(page, "loadingText").visible, false)
            compare(part(page, "summary").active, false)
            // Transparent, in its place.
            var bar = part(page, "progressBar")
            compare(bar.opacity, 0)
            verify(bar.visible)
            verify(bar.width > 0)
        }

        function test_summaryRows_data() {
            return [
                {tag: "no address", record: {name: "Field Unit", serial: "FU-1"}, address: ""},
                {tag: "no serial", record: {name: "Field Unit"}, address: "COM4:9600,8N1"}
            ]
        }
        function test_summaryRows(data) {
            var page = openPage("file://" + journal(data.record, data.address))
            tryCompare(page.session, "fileIsOpening", false, 10000)
            verify(page.session.telemetry !== null)
            // "Serial:" always shows, its value possibly empty.
            compare(part(page, "serialLabel").visible, true)
            compare(part(page, "serialValue").text, data.record.serial === undefined ? "" : data.record.serial)
            var shown = data.address !== "" ? 1 : 0
            compare(part(page, "addressValue").text, data.address)
            compare(part(page, "addressValue").opacity, shown)
            compare(part(page, "addressLabel").opacity, shown)
            verify(part(page, "addressLabel").visible)
        }

        // Other errors set the label too, but it shows only while nothing
        // is loaded.
        function test_anErrorWhileLoaded() {
            var session = keep(TestHelper.addSession("Loaded", "TabFile.qml"))
            verify(TestHelper.addTelemetry(session, {name: "Held"}), TestHelper.lastError)
            var page = loadPage(session)
            session.showError("Write Failed", "Disk full", "/nowhere")
            compare(page.errorLabel, "Disk full")
            compare(part(page, "errorText").visible, false)
            compare(part(page, "deviceName").text, "Held")
            page.errorDialog.close()
            // The telemetry goes: the message shows.
            TestHelper.deleteTelemetry(session)
            compare(part(page, "errorText").visible, true)
            compare(part(page, "errorText").text, "Disk full")
            compare(part(page, "summary").active, false)
        }

        function test_beforeOpeningNothingShows() {
            var session = keep(TestHelper.addSession("Not opened", "TabFile.qml"))
            var page = loadPage(session)
            var errorText = part(page, "errorText")
            compare(errorText.visible, true)
            compare(errorText.text, "")
            compare(part(page, "loadingText").visible, false)
            compare(part(page, "summary").active, false)
            compare(part(page, "progressBar").opacity, 0)
            // The header keeps two lines of the summary's height.
            var row = part(page, "fileInfoRow")
            var line = createTemporaryObject(lineComponent, root)
            verify(row.height >= 2 * line.height, row.height + " < 2 x " + line.height)
        }

        Component {
            id: lineComponent
            TextH3 {}
        }
    }
}

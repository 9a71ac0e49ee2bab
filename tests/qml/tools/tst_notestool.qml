import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The notes page: viewing and editing, the ways out of the editor and what
// each stores, Markdown in the viewer and raw in the editor, notes that
// changed or a telemetry replaced while editing, the journal of a
// capturing session, and images the notes name that must not be fetched.
Item {
    id: root

    width: 900
    height: 700

    Rectangle {
        id: stage

        anchors.fill: parent
        color: Universal.background
        Universal.theme: Universal.Light

        // Takes the focus from the editor, as another tool's button would.
        TextField {
            id: elsewhere

            objectName: "elsewhere"
            x: 0
            y: root.height - height
            width: 100
        }
    }

    Component {
        id: controlViewer

        // What the notes viewer would be without its filter: a Markdown
        // text area that loads the images it names.
        TextArea {
            textFormat: TextEdit.MarkdownText
            width: 300
            height: 100
        }
    }

    TestCase {
        id: testCase

        name: "NotesTool"
        when: windowShown

        readonly property string markdown: "# Session heading\n\nSome **bold** words.\n\n" +
                                           "| Unit | Offset |\n|---|---|\n| A | 12 ns |\n"
        property var sessions: []

        readonly property Component toolComponent: Component {
            NotesTool {
                width: root.width
                height: root.height - 60
            }
        }

        SignalSpy {
            id: notesSpy

            signalName: "notesChanged"
        }

        function cleanup() {
            notesSpy.target = null
            notesSpy.clear()
            for (const session of sessions) {
                const address = session.device ? session.device.address : ""
                session.autoReconnect = false
                session.close()
                if (address !== "")
                    TestHelper.stopSimulator(address)
            }
            sessions = []
            TestHelper.setSetting("app.autoSave", null)
        }

        function notesSession(notes) {
            const session = TestHelper.addSession("Notes", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            sessions.push(session)
            verify(TestHelper.addTelemetry(session, {"type": "nimb"}), TestHelper.lastError)
            session.telemetry.notes = notes || ""
            return session
        }

        function makeTool(session) {
            const tool = createTemporaryObject(toolComponent, stage, {"session": session, "activeTool": true})
            verify(tool !== null, "the notes page was not made")
            return tool
        }

        function part(tool, name) {
            const found = findChild(tool, name)
            verify(found !== null, "no " + name)
            return found
        }

        function keepPicture(name) {
            const pictures = TestHelper.artifactsFolder
            verify(pictures !== "", "no artifacts folder (OSC_TEST_ARTIFACTS)")
            waitForRendering(stage)
            grabImage(stage).save(pictures + "/" + name + ".png")
        }

        function edit(tool) {
            mouseClick(part(tool, "editButton"))
            compare(part(tool, "notesStack").currentIndex, 1)
            verify(part(tool, "notesEditor").activeFocus)
            compare(part(tool, "doneButton").visible, true)
            compare(part(tool, "editButton").visible, false)
        }

        function viewing(tool) {
            return part(tool, "notesStack").currentIndex === 0 && part(tool, "editButton").visible &&
                    !part(tool, "doneButton").visible
        }

        // ---- viewing and editing ----

        function test_emptyNotesShowThePlaceholder() {
            const tool = makeTool(notesSession(""))
            verify(viewing(tool))
            compare(part(tool, "notesViewer").placeholderText,
                    "Click [Edit] to add notes here and store them with your telemetry.")
            keepPicture("notes-empty")
            edit(tool)
            compare(part(tool, "notesEditor").text, "")
        }

        function test_markdownRendersInTheViewerAndIsRawInTheEditor() {
            const session = notesSession(markdown)
            const tool = makeTool(session)
            const viewer = part(tool, "notesViewer")
            const shown = viewer.getText(0, viewer.length)
            for (const word of ["Session heading", "bold", "Unit", "Offset", "12 ns"])
                verify(shown.indexOf(word) >= 0, word + " in " + shown)
            for (const markup of ["#", "**", "|", "---"])
                verify(shown.indexOf(markup) < 0, markup + " in " + shown)
            keepPicture("notes-viewer")
            edit(tool)
            compare(part(tool, "notesEditor").text, markdown)
            compare(part(tool, "notesEditor").getText(0, part(tool, "notesEditor").length), markdown)
            keepPicture("notes-editor")
        }

        function test_editThenDoneWithoutAChangeWritesNothing() {
            const session = notesSession(markdown)
            const tool = makeTool(session)
            notesSpy.target = session.telemetry
            edit(tool)
            mouseClick(part(tool, "doneButton"))
            verify(viewing(tool))
            compare(notesSpy.count, 0)
            // Done twice, or a late editing-finished report, writes nothing.
            part(tool, "notesEditor").editingFinished()
            tool.done(true)
            compare(notesSpy.count, 0)
            compare(session.telemetry.notes, markdown)
        }

        function test_everyWayOutStoresTheEdit_data() {
            return [{"tag": "Done"}, {"tag": "Escape"}, {"tag": "focus lost"}]
        }

        function test_everyWayOutStoresTheEdit(data) {
            const session = notesSession("first")
            const tool = makeTool(session)
            notesSpy.target = session.telemetry
            edit(tool)
            part(tool, "notesEditor").cursorPosition = 5
            keyClick("!")
            compare(part(tool, "notesEditor").text, "first!")
            if (data.tag === "Done")
                mouseClick(part(tool, "doneButton"))
            else if (data.tag === "Escape")
                keyClick(Qt.Key_Escape)
            else
                mouseClick(elsewhere)
            verify(viewing(tool))
            compare(session.telemetry.notes, "first!")
            compare(notesSpy.count, 1)
            compare(part(tool, "notesViewer").getText(0, 100), "first!")
            // Nothing more when the editor's focus goes later.
            mouseClick(elsewhere)
            compare(notesSpy.count, 1)
        }

        function test_editWithoutTelemetryStaysViewing() {
            const session = notesSession("gone")
            const tool = makeTool(session)
            TestHelper.deleteTelemetry(session)
            compare(part(tool, "notesViewer").length, 0)
            mouseClick(part(tool, "editButton"))
            verify(viewing(tool))
            verify(!part(tool, "notesEditor").activeFocus)
        }

        // ---- the notes changed under the editor ----

        function test_changedUnderTheEditorIsNotOverwritten_data() {
            return [{"tag": "telemetry replaced"}, {"tag": "notes changed by a script"}]
        }

        function test_changedUnderTheEditorIsNotOverwritten(data) {
            const session = notesSession("original")
            const first = session.telemetry
            const tool = makeTool(session)
            edit(tool)
            keyClick(Qt.Key_End)
            keyClick("z")
            const working = part(tool, "notesEditor").text
            verify(working !== "original")
            if (data.tag === "telemetry replaced") {
                verify(TestHelper.addTelemetry(session, {"type": "nimb"}), TestHelper.lastError)
                session.telemetry.notes = "the new one's"
            } else {
                first.notes = "from a script"
            }
            const current = session.telemetry
            const before = current.notes
            notesSpy.target = current
            // Done shows the warning and stores nothing; neither do Escape
            // and focus loss after it.
            mouseClick(part(tool, "doneButton"))
            verify(part(tool, "conflictWarning").visible)
            keyClick(Qt.Key_Escape)
            mouseClick(elsewhere)
            compare(current.notes, before)
            compare(notesSpy.count, 0)
            compare(part(tool, "notesStack").currentIndex, 1)
            compare(part(tool, "notesEditor").text, working)
            verify(part(tool, "conflictWarning").visible)
            keepPicture("notes-conflict")
            // A click on Done now stores the working text where it is now.
            mouseClick(part(tool, "doneButton"))
            verify(viewing(tool))
            compare(current.notes, working)
            compare(notesSpy.count, 1)
            verify(!part(tool, "conflictWarning").visible)
        }

        // ---- a capturing session's journal ----

        function test_theJournalKeepsTheNotes() {
            TestHelper.setSetting("app.autoSave", true)
            const session = TestHelper.simulatorSession("nimb")
            verify(session, TestHelper.lastError)
            sessions.push(session)
            tryCompare(session.device, "isConnected", true, 20000)
            tryVerify(() => session.telemetry !== null && session.telemetry.path !== "", 20000, "no journal")
            const tool = makeTool(session)
            edit(tool)
            part(tool, "notesEditor").text = "Journaled **notes** 1"
            mouseClick(part(tool, "doneButton"))
            compare(session.telemetry.notes, "Journaled **notes** 1")
            const journal = session.telemetry.path
            tryVerify(() => {
                          const read = TestHelper.runProgram("sqlite3", [journal,
                                                                         "SELECT value FROM Properties WHERE name = 'notes';"])
                          return read.exitCode === 0 && read.output.trim() === "Journaled **notes** 1"
                      }, 20000, "the journal did not get the notes")
        }

        // ---- images the notes name ----

        function test_imagesInTheNotesAreNotFetched() {
            const server = TestHelper.startProgram("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "0"])
            verify(server >= 0, TestHelper.lastError)
            let port = ""
            tryVerify(() => {
                          const match = /port (\d+)/.exec(TestHelper.programOutput(server).output)
                          port = match ? match[1] : ""
                          return port !== ""
                      }, 20000, "the web server did not start")
            const base = "http://127.0.0.1:" + port
            // The server has no such picture: the control's load fails.
            TestHelper.expectWarnings(/control\.png/)
            const notes = "Look: ![plot](" + base + "/notes-inline.png)\n\n![ref][r]\n\n" +
                        "[![badge](" + base + "/notes-badge.png)](" + base + "/link)\n\n" +
                        "HTML of the notes: <img src=\"" + base + "/notes-html.png\">\n\n" +
                        "[r]: " + base + "/notes-ref.png\n"
            const tool = makeTool(notesSession(notes))
            waitForRendering(stage)
            // The same kind of text area without the filter asks the server:
            // a request would have reached it.
            const control = createTemporaryObject(controlViewer, stage,
                                                  {"text": "![c](" + base + "/control.png)"})
            verify(control !== null)
            tryVerify(() => TestHelper.programOutput(server).errors.indexOf("/control.png") >= 0, 20000,
                      "the control's request did not arrive")
            waitForRendering(stage)
            const log = TestHelper.programOutput(server).errors
            verify(log.indexOf("/notes-") < 0, log)
            const shown = part(tool, "notesViewer").getText(0, part(tool, "notesViewer").length)
            verify(shown.indexOf("plot") >= 0, shown)
            TestHelper.stopProgram(server)
        }

        // ---- the help link ----

        function test_theHelpLink() {
            TestHelper.clearDesktopRecords()
            const tool = makeTool(notesSession(""))
            const link = findChild(part(tool, "markdownHelpLink"), "text")
            verify(link !== null)
            mouseClick(link, link.width / 2, link.height / 2, Qt.MiddleButton)
            mouseClick(link, link.width / 2, link.height / 2, Qt.LeftButton, Qt.ControlModifier)
            compare(TestHelper.openedUrls(), [])
            mouseClick(link)
            compare(TestHelper.openedUrls(), ["https://commonmark.org/help/"])
            verify(viewing(tool))
        }

        // ---- long notes: a quarter megabyte of lines, links and images (the
        // megabyte the page must keep usable is timed in bench/) ----

        function test_longNotesWithLinksAndImages() {
            let big = ""
            while (big.length < 256 * 1024)
                big += "Line " + big.length + " with a [link](https://example.com) and ![i](http://127.0.0.1:9/x.png)\n"
            const session = notesSession(big)
            const tool = makeTool(session)
            notesSpy.target = session.telemetry
            edit(tool)
            compare(part(tool, "notesEditor").length, big.length)
            keyClick(Qt.Key_Escape)
            verify(viewing(tool))
            compare(notesSpy.count, 0)
        }
    }
}

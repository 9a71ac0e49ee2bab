import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import Oscillarium
import OscillariumTest
import "OverviewSupport.js" as Support

// The bulk actions pane along the page's bottom: opening and closing with
// the selection, the firmware row, the command row with its history and
// keys, the launch line of a script file run in the selected sessions, and
// the drop of script and firmware files. The sessions are on addresses
// where nothing answers: Lua runs in them all the same.
Item {
    id: root

    width: 1000
    height: 400

    Item {
        id: stage

        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "OverviewBulkActions"
        when: windowShown

        property var overview: null
        property var page: null
        property int nextPort: 5300

        Component {
            id: spyComponent

            SignalSpy {}
        }

        function initTestCase() {
            overview = TestHelper.session(Oscillarium.app.openOverview())
            verify(overview !== null)
        }

        function init() {
            page = Support.makePage(testCase, stage, overview, stage)
            compare(page.selectionModel.rowCount(), 0, "a session of an earlier test is left")
        }

        function cleanup() {
            Support.closeAll(testCase, Support.listedSessions(page))
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
            page.destroy()
            wait(0)
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
        }

        function silentSession() {
            TestHelper.expectWarnings(/^Session\[.*\] Log: /)
            var session = TestHelper.deviceSession("127.0.0.1:" + nextPort++, 8)
            verify(session, TestHelper.lastError)
            session.autoReconnect = false
            session.log.verbosity = 4
            return session
        }

        function select(session) {
            page.selectionModel.toggleSelection(Support.listedSessions(page).indexOf(session))
        }

        // A pane opened by one selected session, at rest.
        function openPane() {
            select(silentSession())
            // Open, and laid out at its open height: the layout gives the
            // height at its next polish, which a busy machine may delay.
            tryVerify(function () {
                return page.bulkActions.openAmount === 1 && page.bulkActions.height === page.bulkActions.openHeight
            }, TestHelper.waitLimit(5000))
            return page.bulkActions
        }

        function spy(target, signalName) {
            return createTemporaryObject(spyComponent, testCase, {"target": target, "signalName": signalName})
        }

        function historyTexts(pane) {
            var texts = []
            for (var i = 0; i < pane.inputHistory.count; ++i)
                texts.push(pane.inputHistory.get(i).txt)
            return texts
        }

        function typeAndEnter(pane, text) {
            pane.commandInput.forceActiveFocus()
            pane.commandInput.text = text
            keyClick(Qt.Key_Return)
        }

        // Where the item's centre is in the window.
        function windowPoint(item) {
            return item.mapToItem(null, item.width / 2, item.height / 2)
        }

        // ---- opening and closing ----

        function test_thePaneFollowsTheSelection() {
            var pane = page.bulkActions
            var first = silentSession()
            var second = silentSession()
            compare(pane.openAmount, 0)
            compare(pane.visible, false)
            compare(pane.height, 0)

            // Each step of the movement: the height a share of the open
            // height, visible throughout, opaque from the half on.
            var steps = []
            var note = function () {
                steps.push({"amount": pane.openAmount, "height": pane.Layout.preferredHeight,
                            "visible": pane.visible, "opacity": pane.opacity})
            }
            pane.openAmountChanged.connect(note)

            select(first)
            // It moves, it does not jump: nothing has changed before the
            // animation's first step.
            compare(pane.openAmount, 0)
            tryVerify(function () { return pane.openAmount === 1 }, 5000)
            verify(steps.length > 0)
            for (var i = 0; i < steps.length; ++i) {
                if (i > 0)
                    verify(steps[i].amount > steps[i - 1].amount, JSON.stringify(steps))
                verify(steps[i].visible)
                fuzzyCompare(steps[i].height, pane.openHeight * steps[i].amount, 0.001)
                fuzzyCompare(steps[i].opacity, Math.min(1, 2 * steps[i].amount), 0.001)
            }
            compare(pane.openHeight, Theme.em(5))
            tryCompare(pane, "height", Theme.em(5))
            compare(pane.opacity, 1)
            // Both rows show whole, fields and buttons on one line.
            var rows = [[pane.filePath, pane.browseFirmwareButton, pane.uploadButton],
                        [pane.commandType, pane.commandInput, pane.browseScriptButton, pane.buttonScriptExecute]]
            rows.forEach(function (row) {
                row.forEach(function (item) {
                    var box = item.mapToItem(pane, 0, 0, item.width, item.height)
                    verify(box.y >= 0 && box.y + box.height <= pane.height + 0.5, item + " " + JSON.stringify(box))
                    fuzzyCompare(box.height, pane.browseFirmwareButton.height, 0.5)
                })
            })
            // The columns of the two rows line up.
            var columns = [[pane.filePath, pane.commandInput], [pane.browseFirmwareButton, pane.browseScriptButton],
                           [pane.uploadButton, pane.buttonScriptExecute]]
            columns.forEach(function (pair) {
                var upper = pair[0].mapToItem(pane, 0, 0, pair[0].width, 1)
                var lower = pair[1].mapToItem(pane, 0, 0, pair[1].width, 1)
                fuzzyCompare(upper.x, lower.x, 0.5)
                fuzzyCompare(upper.width, lower.width, 0.5)
            })

            // A second selected row moves nothing.
            steps = []
            select(second)
            compare(page.selectionModel.anyRowsSelected, true)
            wait(100)
            compare(steps, [])
            compare(pane.height, Theme.em(5))

            // Cleared: visible until closed.
            page.selectionModel.clearSelection()
            compare(pane.openAmount, 1)
            compare(pane.visible, true)
            tryVerify(function () { return pane.openAmount === 0 }, 5000)
            verify(steps.length > 0)
            for (i = 0; i < steps.length; ++i) {
                if (i > 0)
                    verify(steps[i].amount < steps[i - 1].amount, JSON.stringify(steps))
                compare(steps[i].visible, steps[i].amount > 0, JSON.stringify(steps[i]))
            }
            compare(pane.visible, false)
            compare(pane.Layout.preferredHeight, 0)
            pane.openAmountChanged.disconnect(note)
        }

        // Cleared while opening: it closes from where it stands, without
        // a jump.
        function test_aChangeWhileMovingTurnsBackFromWhereItStands() {
            var pane = page.bulkActions
            var session = silentSession()
            select(session)
            tryVerify(function () { return pane.openAmount > 0 }, 5000)
            var amounts = [pane.openAmount]
            var note = function () { amounts.push(pane.openAmount) }
            pane.openAmountChanged.connect(note)
            page.selectionModel.clearSelection()
            tryVerify(function () { return pane.openAmount === 0 }, 5000)
            pane.openAmountChanged.disconnect(note)
            for (var i = 1; i < amounts.length; ++i)
                verify(amounts[i] < amounts[i - 1], JSON.stringify(amounts))
            compare(pane.visible, false)
        }

        // ---- the command row ----

        function test_theHistoryWalk() {
            var pane = openPane()
            var runs = spy(pane, "runLua")
            compare(historyTexts(pane), [""])
            compare(pane.inputHistory.index, 1)

            typeAndEnter(pane, "A")
            typeAndEnter(pane, "B")
            compare(historyTexts(pane), ["", "A", "B"])
            compare(pane.inputHistory.index, 3)
            compare(pane.commandInput.text, "")

            var steps = [
                [Qt.Key_Up, "B", 2], [Qt.Key_Up, "A", 1], [Qt.Key_Up, "", 0], [Qt.Key_Up, "", 0],
                [Qt.Key_Down, "A", 1], [Qt.Key_Down, "B", 2], [Qt.Key_Down, "B", 2],
            ]
            for (var i = 0; i < steps.length; ++i) {
                keyClick(steps[i][0])
                compare(pane.commandInput.text, steps[i][1], "step " + i)
                compare(pane.inputHistory.index, steps[i][2], "step " + i)
            }
            // Esc ends the walk, the next Up starts at the newest again.
            keyClick(Qt.Key_Escape)
            compare(pane.commandInput.text, "")
            compare(pane.inputHistory.index, 3)
            keyClick(Qt.Key_Up)
            compare(pane.commandInput.text, "B")
            keyClick(Qt.Key_Escape)

            // The newest again adds no row; an older one is appended.
            typeAndEnter(pane, "B")
            compare(historyTexts(pane), ["", "A", "B"])
            typeAndEnter(pane, "A")
            compare(historyTexts(pane), ["", "A", "B", "A"])
            compare(runs.count, 4)
            compare(runs.signalArguments.map(function (args) { return args[0] }), ["A", "B", "B", "A"])
        }

        function test_blankAndEmptyCommands() {
            var pane = openPane()
            var runs = spy(pane, "runLua")
            // Empty: nothing at all, also from the button.
            typeAndEnter(pane, "")
            compare(runs.count, 0)
            compare(historyTexts(pane), [""])
            compare(pane.buttonScriptExecute.enabled, false)

            // Spaces are a command, kept and sent as typed.
            typeAndEnter(pane, "   ")
            compare(runs.count, 1)
            compare(runs.signalArguments[0][0], "   ")
            compare(historyTexts(pane), ["", "   "])

            // The button runs the field as Enter does.
            pane.commandInput.text = " 6*7 "
            verify(pane.buttonScriptExecute.enabled)
            mouseClick(pane.buttonScriptExecute)
            compare(runs.count, 2)
            compare(runs.signalArguments[1][0], " 6*7 ")
            compare(pane.commandInput.text, "")
            compare(historyTexts(pane), ["", "   ", " 6*7 "])
        }

        function test_theCommandType() {
            var pane = openPane()
            var luaRuns = spy(pane, "runLua")
            var deviceRuns = spy(pane, "runDeviceCommand")
            pane.commandInput.forceActiveFocus()
            compare(pane.commandType.currentIndex, pane.commandType.lua_command)
            compare(pane.commandType.currentText, "Lua")
            var steps = [
                [Qt.Key_Down, "Device"], [Qt.Key_Down, "Device"], [Qt.Key_Up, "Lua"], [Qt.Key_Up, "Lua"],
                [Qt.Key_Down, "Device"],
            ]
            for (var i = 0; i < steps.length; ++i) {
                keyClick(steps[i][0], Qt.ControlModifier)
                compare(pane.commandType.currentText, steps[i][1], "step " + i)
                verify(pane.commandInput.activeFocus)
            }
            // Ctrl with the arrows leaves the history alone.
            compare(pane.inputHistory.index, 1)

            typeAndEnter(pane, "*IDN?")
            compare(deviceRuns.count, 1)
            compare(deviceRuns.signalArguments[0][0], "*IDN?")
            compare(luaRuns.count, 0)
            compare(pane.commandType.currentIndex, pane.commandType.device_command)
            compare(historyTexts(pane), ["", "*IDN?"])
        }

        function test_tabGoesBetweenTheTypeAndTheField() {
            var pane = openPane()
            pane.commandInput.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(pane.commandType.activeFocus)
            keyClick(Qt.Key_Tab)
            verify(pane.commandInput.activeFocus)
            keyClick(Qt.Key_Backtab)
            verify(pane.commandType.activeFocus)
            keyClick(Qt.Key_Backtab)
            verify(pane.commandInput.activeFocus)
        }

        function test_theClearButtonKeepsTheHistoryPosition() {
            var pane = openPane()
            typeAndEnter(pane, "A")
            keyClick(Qt.Key_Up)
            compare(pane.inputHistory.index, 1)
            var clear = findChild(pane.commandInput, "clearButton")
            verify(clear !== null && clear.visible)
            mouseClick(clear)
            compare(pane.commandInput.text, "")
            compare(pane.inputHistory.index, 1)
        }

        // ---- the firmware row ----

        function test_theUploadHold() {
            var pane = openPane()
            var uploads = spy(pane, "uploadFirmware")
            var button = pane.uploadButton
            compare(pane.filePath.text, "")
            compare(button.enabled, false)
            compare(button.delay, 300)
            mousePress(button)
            mouseRelease(button)
            compare(uploads.count, 0)

            // Not checked, not trimmed: the rows report a missing file.
            var path = " /no/such folder/image.cfw"
            pane.filePath.text = path
            verify(button.enabled)

            // Let go before the delay: nothing. A hold the machine made
            // longer than planned proves nothing and is tried again.
            var shortHoldSeen = false
            for (var attempt = 0; attempt < 5 && !shortHoldSeen; ++attempt) {
                var start = Date.now()
                mousePress(button)
                wait(250)
                var held = Date.now() - start
                mouseRelease(button)
                if (held < 290) {
                    shortHoldSeen = true
                    compare(uploads.count, 0)
                } else {
                    uploads.clear()
                }
                tryCompare(button, "progress", 0)
            }
            verify(shortHoldSeen, "no hold shorter than the delay")

            // Held on: one upload with the field's text, and the button
            // ready for the next hold at once.
            for (var hold = 1; hold <= 2; ++hold) {
                mousePress(button)
                tryCompare(uploads, "count", hold, 5000)
                compare(button.progress, 0)
                mouseRelease(button)
                compare(uploads.count, hold)
                compare(uploads.signalArguments[hold - 1][0], path)
            }
            compare(pane.filePath.text, path)
        }

        function test_theFirmwareDialogFolder_data() {
            var home = TestHelper.homeFolder
            return [
                {"tag": "a file in an existing folder", "typed": home + "/fw/none.cfw", "folder": home + "/fw"},
                {"tag": "an existing folder", "typed": home + "/fw", "folder": home + "/fw"},
                {"tag": "a missing folder", "typed": home + "/missing/x.cfw", "folder": ""},
                {"tag": "empty", "typed": "", "folder": ""},
            ]
        }

        function test_theFirmwareDialogFolder(data) {
            verify(TestHelper.makeFolder(TestHelper.homeFolder + "/fw"))
            verify(TestHelper.makeFolder(TestHelper.homeFolder + "/elsewhere"))
            var pane = openPane()
            var dialog = page.openFirmwareDialog
            var before = pathSupportUrl(TestHelper.homeFolder + "/elsewhere")
            dialog.currentFolder = before
            pane.filePath.text = data.typed
            mouseClick(pane.browseFirmwareButton)
            tryCompare(dialog, "visible", true)
            compare(dialog.currentFolder, data.folder !== "" ? pathSupportUrl(data.folder) : before)
            dialog.reject()
            tryCompare(dialog, "visible", false)
            compare(pane.filePath.text, data.typed)

            // Accepted: the chosen file's path replaces the field's text.
            mouseClick(pane.browseFirmwareButton)
            tryCompare(dialog, "visible", true)
            var chosen = TestHelper.homeFolder + "/fw/new image.cfw"
            verify(TestHelper.writeTextFile(chosen, "x"))
            dialog.selectedFile = pathSupportUrl(chosen)
            dialog.accepted()
            dialog.close()
            tryCompare(dialog, "visible", false)
            compare(pane.filePath.text, chosen)
        }

        function pathSupportUrl(path) {
            return page.pathSupport.urlFromPath(path)
        }

        function test_theScriptDialog() {
            var pane = openPane()
            var runs = spy(pane, "runLua")
            var dialog = page.openScriptDialog
            compare(pane.browseScriptButton.ToolTip.text, "Browse for a Lua script")
            compare(pane.browseFirmwareButton.ToolTip.text, "Browse for a firmware image")
            pane.commandType.currentIndex = pane.commandType.device_command
            pane.commandInput.text = "replaced"
            mouseClick(pane.browseScriptButton)
            tryCompare(dialog, "visible", true)
            var path = TestHelper.homeFolder + "/a \"b\".lua"
            verify(TestHelper.writeTextFile(path, "return 1"))
            dialog.selectedFile = pathSupportUrl(path)
            dialog.accepted()
            dialog.close()
            tryCompare(dialog, "visible", false)
            compare(pane.commandInput.text, ScriptFiles.launchLine(path))
            compare(pane.commandType.currentIndex, pane.commandType.lua_command)
            tryVerify(function () { return pane.commandInput.activeFocus })
            wait(50)
            compare(runs.count, 0)
            compare(historyTexts(pane), [""])
        }

        // ---- the launch line, run in the selected sessions ----

        // Each file logs its number when launched; the names hold what a
        // Lua string would read as its end or as an escape, and code that
        // logs "INJECTED" if any of it ever ran.
        function test_thePreparedLineLaunchesExactlyTheFile_data() {
            return [
                {"tag": "double quote", "name": "say \"hi\"); log(\"INJECTED\") --.lua"},
                {"tag": "backslash", "name": "back\\\"); log(\"INJECTED\") --.lua"},
                {"tag": "trailing backslash", "name": "tail\\"},
                {"tag": "long brackets", "name": "]]..log(\"INJECTED\")..[[.lua"},
                {"tag": "line break", "name": "two\nlog(\"INJECTED\")\n.lua"},
                {"tag": "apostrophe", "name": "it's'); log('INJECTED') --.lua"},
                {"tag": "non-ASCII", "name": "Skript-\u00e4\u00f6\u00fc\u00df-\u65e5\u672c-\u0394.lua"},
                {"tag": "digits after a control character", "name": "tab\t123.lua"},
            ]
        }

        function test_thePreparedLineLaunchesExactlyTheFile(data) {
            var folder = TestHelper.homeFolder + "/launch " + data.tag
            verify(TestHelper.makeFolder(folder))
            var path = folder + "/" + data.name
            var mark = "ran " + data.tag
            verify(TestHelper.writeTextFile(path, "log(\"" + mark + "\")\n"), TestHelper.lastError)
            verify(TestHelper.fileExists(path))

            var sessions = [silentSession(), silentSession()]
            sessions.forEach(select)
            var pane = page.bulkActions
            tryVerify(function () { return pane.openAmount === 1 }, 5000)
            var runs = spy(pane, "runLua")
            pane.prepareScriptFile(pathSupportUrl(path))
            var line = pane.commandInput.text
            compare(line, ScriptFiles.launchLine(path))
            verify(line.indexOf("\n") < 0 && line.indexOf("\r") < 0, line)
            verify(pane.commandInput.activeFocus)
            keyClick(Qt.Key_Return)
            compare(runs.count, 1)
            compare(runs.signalArguments[0][0], line)

            sessions.forEach(function (session) {
                tryVerify(function () { return Support.logTexts(TestHelper, session).indexOf(mark) >= 0 }, 20000,
                          "the file did not run: " + JSON.stringify(Support.logTexts(TestHelper, session)))
            })
            // Whatever else would run has had its time.
            tryVerify(function () { return Oscillarium.app.taskManager.rowCount() === 0 }, 20000)
            sessions.forEach(function (session) {
                var texts = Support.logTexts(TestHelper, session)
                compare(texts.filter(function (text) { return text === mark }).length, 1, JSON.stringify(texts))
                compare(texts.filter(function (text) { return text.indexOf("INJECTED") >= 0
                                                        && text !== line }), [], JSON.stringify(texts))
                compare(TestHelper.sessionLogRows(session).filter(function (row) { return row.error }), [],
                        JSON.stringify(texts))
            })
        }

        function test_twoDoubleQuotesEachGetABackslash() {
            var pane = openPane()
            pane.prepareScriptFile(pathSupportUrl("/s/\"a\" and \"b\".lua"))
            compare(pane.commandInput.text, "launch(\"/s/\\\"a\\\" and \\\"b\\\".lua\")")
        }

        // ---- drag and drop ----

        function test_theDrop_data() {
            return [
                {"tag": "a script in capitals", "urls": ["/d/RUN.LUA"], "taken": "script"},
                {"tag": "a script", "urls": ["/d/run.lua"], "taken": "script"},
                {"tag": "firmware", "urls": ["/d/image.cfw"], "taken": "firmware"},
                {"tag": "firmware in capitals", "urls": ["/d/IMAGE.CFW"], "taken": "firmware"},
                {"tag": "two files", "urls": ["/d/a.lua", "/d/b.lua"], "taken": ""},
                {"tag": "a text file", "urls": ["/d/notes.txt"], "taken": ""},
                {"tag": "a web address", "urls": ["https://example.invalid/run.lua"], "taken": ""},
            ]
        }

        function test_theDrop(data) {
            var pane = openPane()
            var runs = spy(pane, "runLua")
            var uploads = spy(pane, "uploadFirmware")
            var urls = data.urls.map(function (url) {
                return url.indexOf("https:") === 0 ? url : pathSupportUrl(url)
            })
            pane.commandType.currentIndex = pane.commandType.device_command
            pane.commandInput.text = "kept"
            pane.filePath.text = "/kept.cfw"
            page.portList.forceActiveFocus()

            // The predicate, and the drag as the window delivers it.
            compare(pane.droppablePath(urls) !== "", data.taken !== "")
            var at = windowPoint(pane)
            compare(TestHelper.dragEnter(root.Window.window, at, {"urls": urls}), data.taken !== "")
            compare(pane.dropOverlay.visible, data.taken !== "")
            compare(TestHelper.drop(root.Window.window, at), data.taken !== "")
            compare(pane.dropOverlay.visible, false)

            var path = data.taken !== "" ? page.pathSupport.pathFromUrl(urls[0]) : ""
            compare(pane.commandInput.text, data.taken === "script" ? ScriptFiles.launchLine(path) : "kept")
            compare(pane.filePath.text, data.taken === "firmware" ? path : "/kept.cfw")
            compare(pane.commandType.currentIndex, data.taken === "script" ? pane.commandType.lua_command
                                                                            : pane.commandType.device_command)
            if (data.taken === "script")
                verify(pane.commandInput.activeFocus)
            // The action refuses alike; nothing runs or uploads.
            compare(pane.dropFiles(urls), data.taken !== "")
            wait(50)
            compare(runs.count, 0)
            compare(uploads.count, 0)
            compare(historyTexts(pane), [""])
        }

        function test_aDragThatLeavesTakesTheOverlayAlong() {
            var pane = openPane()
            var at = windowPoint(pane)
            verify(TestHelper.dragEnter(root.Window.window, at, {"urls": [pathSupportUrl("/d/run.lua")]}))
            verify(pane.dropOverlay.visible)
            TestHelper.dragLeave(root.Window.window)
            compare(pane.dropOverlay.visible, false)
            compare(pane.commandInput.text, "")
        }

        function test_aClosedPaneTakesNothing() {
            var pane = page.bulkActions
            silentSession()
            compare(pane.visible, false)
            var urls = [pathSupportUrl("/d/run.lua")]
            compare(pane.droppablePath(urls), "")
            compare(pane.dropFiles(urls), false)
            // Dragged over the page's bottom, where the open pane would be.
            var bottom = page.mapToItem(null, page.width / 2, page.height - 10)
            verify(!TestHelper.dragEnter(root.Window.window, bottom, {"urls": urls}))
            TestHelper.dragLeave(root.Window.window)
            compare(pane.commandInput.text, "")
        }
    }
}

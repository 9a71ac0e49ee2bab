import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest
import "../controls/ToolTipChecks.js" as ToolTipChecks

// The device workspace over tool lists of the device test pack, chosen by
// the application name of the session's device record: selection by
// shortcut, keys, buttons, ids and the overflow menu; pages made at their
// first selection and kept; commands held for pages still being made; pages
// from the program's tools folder and from the pack's own qml folder, and
// the rows that must never load.
Item {
    id: root

    width: 900
    height: 600

    Item {
        id: stage

        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "DeviceWorkspace"
        when: windowShown

        Component {
            id: workspaceComponent

            DeviceWorkspace {}
        }

        // The workspace as a tab's frame holds it: built in the background.
        Component {
            id: backgroundComponent

            Loader {
                property Session session

                asynchronous: true
                sourceComponent: DeviceWorkspace {
                    session: parent.session
                }
            }
        }

        SignalSpy {
            id: openConsoleSpy

            signalName: "openConsole"
        }

        property var sessions: []

        function cleanup() {
            openConsoleSpy.target = null
            openConsoleSpy.clear()
            for (const session of sessions)
                session.close()
            sessions = []
        }

        // A session whose device (from its telemetry's device record) is of
        // the type and application given: the application picks the tool list.
        function sessionFor(app, type) {
            const session = TestHelper.addSession("Workspace " + app, "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            sessions.push(session)
            verify(TestHelper.addTelemetry(session, {"type": type || "devtest", "app": app, "name": "Unit"}),
                   TestHelper.lastError)
            return session
        }

        function makeWorkspace(app, properties, type) {
            const workspace = createTemporaryObject(workspaceComponent, stage, Object.assign({
                                                                                                 "session": sessionFor(app, type),
                                                                                                 "width": stage.width,
                                                                                                 "height": stage.height
                                                                                             }, properties || {}))
            verify(workspace !== null)
            return workspace
        }

        function toolList(workspace) {
            return findChild(workspace, "deviceToolList")
        }

        function current(workspace) {
            return toolList(workspace).currentIndex
        }

        function slot(workspace, row) {
            return findChild(workspace, "toolContent").itemAt(row)
        }

        function pageAt(workspace, row) {
            const s = slot(workspace, row)
            return s && s.loader.status === Loader.Ready ? s.loader.item : null
        }

        function waitForPage(workspace, row) {
            tryVerify(() => pageAt(workspace, row) !== null, 10000, "no page at row " + row)
            return pageAt(workspace, row)
        }

        function sessionCount(session, name) {
            const value = TestHelper.sessionVar(session, name)
            return value === undefined || value === null ? 0 : value
        }

        // A picture of the stage for review.
        function keepPicture(name) {
            const folder = TestHelper.artifactsFolder
            verify(folder !== "", "no artifacts folder (OSC_TEST_ARTIFACTS)")
            waitForRendering(stage)
            grabImage(stage).save(folder + "/" + name + ".png")
        }

        function ctrl(digit) {
            keyClick(Qt.Key_0 + digit, Qt.ControlModifier)
        }

        // ---- selection ----

        function test_oneRowHasNoColumnAndKeepsItsTool() {
            const workspace = makeWorkspace("ws-one")
            compare(current(workspace), 0)
            compare(findChild(workspace, "deviceToolArea").visible, true)
            compare(findChild(workspace, "toolColumn").visible, false)
            const page = waitForPage(workspace, 0)
            // Without the column the page takes the whole width.
            compare(page.width, workspace.width)
            ctrl(1)
            compare(current(workspace), 0)
            ctrl(2)
            compare(current(workspace), 0)
        }

        function test_shortcutsSelectEnabledRowsThatExist() {
            const workspace = makeWorkspace("ws-four")
            compare(findChild(workspace, "toolColumn").visible, true)
            compare(current(workspace), 0)
            const cases = [
                {"key": 5, "to": 0}, // past the last row
                {"key": 2, "to": 0}, // disabled
                {"key": 3, "to": 2},
                {"key": 4, "to": 3},
                {"key": 0, "to": 3}, // the tenth row: none
                {"key": 1, "to": 0}
            ]
            for (const c of cases) {
                ctrl(c.key)
                compare(current(workspace), c.to, "Ctrl+" + c.key)
            }
        }

        function test_ctrlZeroSelectsTheTenthOfTwelve() {
            const workspace = makeWorkspace("ws-twelve")
            ctrl(0)
            compare(current(workspace), 9)
            ctrl(9)
            compare(current(workspace), 8)
            // The fifth needs a connection.
            ctrl(5)
            compare(current(workspace), 8)
        }

        function test_upAndDownInTheColumnStopAtDisabledRowsAndTheEnds() {
            const workspace = makeWorkspace("ws-four")
            const list = findChild(workspace, "toolListView")
            tryVerify(() => list.itemAtIndex(0) !== null, 5000, "the column shows no button")
            // A click on a button puts the focus in the column.
            mouseClick(list.itemAtIndex(0))
            verify(list.activeFocus || list.itemAtIndex(0).activeFocus)
            const cases = [
                {"key": Qt.Key_Down, "from": 0, "to": 0}, // towards the disabled row 2
                {"key": Qt.Key_Up, "from": 0, "to": 0},   // the first row
                {"key": Qt.Key_Up, "from": 2, "to": 2},   // towards the disabled row 2
                {"key": Qt.Key_Down, "from": 2, "to": 3},
                {"key": Qt.Key_Down, "from": 3, "to": 3}, // the last row
                {"key": Qt.Key_Up, "from": 3, "to": 2}
            ]
            for (const c of cases) {
                workspace.selectToolByIndex(c.from)
                compare(current(workspace), c.from)
                keyClick(c.key)
                compare(current(workspace), c.to, "key " + c.key + " from row " + c.from)
            }
            // The view's own index still follows the list.
            compare(list.currentIndex, current(workspace))
        }

        function test_aClickOnAButtonSelectsItsRow() {
            const workspace = makeWorkspace("ws-four")
            const list = findChild(workspace, "toolListView")
            tryVerify(() => list.itemAtIndex(3) !== null, 5000, "the column shows no fourth button")
            mouseClick(list.itemAtIndex(3))
            compare(current(workspace), 3)
            // A disabled button takes no click.
            mouseClick(list.itemAtIndex(1))
            compare(current(workspace), 3)
            compare(list.itemAtIndex(1).enabled, false)
            // The number is the row's shortcut digit; the name its tooltip.
            compare(list.itemAtIndex(3).Accessible.name, "Tool D")
        }

        function test_aButtonShowsItsRowsTooltip() {
            const workspace = makeWorkspace("ws-four")
            const list = findChild(workspace, "toolListView")
            tryVerify(() => list.itemAtIndex(2) !== null, 5000, "the column shows no third button")
            mouseMove(list.itemAtIndex(2), 5, 5)
            ToolTipChecks.checkShows(testCase, testCase.ToolTip.toolTip, "Tool C", Date.now(), 1000, 5000, 0)
            mouseMove(root, root.width - 1, root.height - 1)
        }

        function test_onlyTheVisibleWorkspaceTakesTheShortcuts() {
            const shown = makeWorkspace("ws-four")
            const hidden = makeWorkspace("ws-four", {"visible": false})
            ctrl(3)
            compare(current(shown), 2)
            compare(current(hidden), 0)
            shown.visible = false
            hidden.visible = true
            ctrl(4)
            compare(current(shown), 2)
            compare(current(hidden), 3)
        }

        function test_badIndexesAndIdsChangeNothing() {
            const workspace = makeWorkspace("ws-four")
            const mark = TestHelper.appLogMark()
            workspace.selectToolByIndex(2)
            for (const index of [-1, -7, 4, 100, 1, 2]) {
                workspace.selectToolByIndex(index)
                compare(current(workspace), 2, "index " + index)
            }
            for (const id of ["tools.nope", "tools.b", "", "TOOLS.A", "a"]) {
                workspace.selectToolById(id)
                compare(current(workspace), 2, "id '" + id + "'")
            }
            workspace.selectToolById("tools.d")
            compare(current(workspace), 3)
            // Nothing is reported.
            compare(TestHelper.appLogLinesSince(mark), [])
        }

        function test_toolsShowOnlyOnceTheDeviceIsKnown() {
            const session = TestHelper.addSession("Workspace without device", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            sessions.push(session)
            const workspace = createTemporaryObject(workspaceComponent, stage, {"session": session})
            compare(findChild(workspace, "deviceToolArea").visible, false)
            compare(findChild(workspace, "toolContent").count, 0)
            verify(TestHelper.addTelemetry(session, {"type": "devtest", "app": "ws-four"}), TestHelper.lastError)
            compare(findChild(workspace, "deviceToolArea").visible, true)
            compare(findChild(workspace, "toolContent").count, 4)
            compare(current(workspace), 0)
        }

        // ---- pages ----

        function test_aPageIsMadeAtItsFirstSelectionAndKept() {
            const workspace = makeWorkspace("ws-four")
            const session = workspace.session
            const first = waitForPage(workspace, 0)
            compare(sessionCount(session, "workspace.created"), 1)
            compare(first.session, session)
            compare(first.activeTool, true)
            compare(first.telemetry, session.telemetry)
            // Rows never selected have no page and load nothing.
            for (const row of [1, 2, 3])
                compare(slot(workspace, row).loader.active, false, "row " + row)

            const field = findChild(first, "typed")
            mouseClick(field)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            compare(field.text, "ab")

            workspace.selectToolByIndex(2)
            const third = waitForPage(workspace, 2)
            compare(sessionCount(session, "workspace.created"), 2)
            compare(first.activeTool, false)
            compare(first.visible, false)
            compare(third.activeTool, true)

            workspace.selectToolByIndex(0)
            compare(pageAt(workspace, 0), first)
            compare(first.activeTool, true)
            compare(third.activeTool, false)
            keepPicture("four-tools")
            compare(field.text, "ab")
            compare(sessionCount(session, "workspace.created"), 2)
            compare(sessionCount(session, "workspace.destroyed"), 0)
        }

        function test_aPagesSignalsReachTheWorkspace() {
            const workspace = makeWorkspace("ws-four")
            const page = waitForPage(workspace, 0)
            openConsoleSpy.target = workspace
            page.openConsole()
            compare(openConsoleSpy.count, 1)
            page.selectToolById("tools.d")
            compare(current(workspace), 3)
            // Ids the list refuses change nothing.
            page.selectToolById("tools.b")
            page.selectToolById("tools.nope")
            compare(current(workspace), 3)
        }

        function test_removingTheCurrentRowDestroysItsPage() {
            const workspace = makeWorkspace("ws-four")
            const session = workspace.session
            const first = waitForPage(workspace, 0)
            workspace.selectToolById("tools.c")
            waitForPage(workspace, 2)
            compare(sessionCount(session, "workspace.created"), 2)
            // A new device record without that tool.
            verify(TestHelper.addTelemetry(session, {"type": "devtest", "app": "ws-three"}), TestHelper.lastError)
            compare(findChild(workspace, "toolContent").count, 3)
            compare(sessionCount(session, "workspace.destroyed"), 1)
            compare(current(workspace), 0)
            compare(pageAt(workspace, 0), first)
            compare(first.activeTool, true)
            compare(first.telemetry, session.telemetry)
            compare(sessionCount(session, "workspace.created"), 2)
            // The row that is left in its place has no page yet.
            compare(slot(workspace, 2).toolId, "tools.d")
            compare(slot(workspace, 2).loader.active, false)
        }

        // Only the current row's slot is shown, also when the slots were
        // made in the background, and it follows the selection.
        function test_theShownSlotIsTheCurrentRowsInABackgroundBuild() {
            const holder = createTemporaryObject(backgroundComponent, stage, {
                                                     "session": sessionFor("ws-four"),
                                                     "width": stage.width,
                                                     "height": stage.height
                                                 })
            verify(holder !== null)
            tryCompare(holder, "status", Loader.Ready, 10000)
            const workspace = holder.item
            compare(findChild(workspace, "toolContent").count, 4)
            for (const row of [0, 3, 2]) {
                workspace.selectToolByIndex(row)
                compare(current(workspace), row)
                const page = waitForPage(workspace, row)
                for (let k = 0; k < 4; ++k)
                    compare(slot(workspace, k).visible, k === row, "slot " + k + " with row " + row + " current")
                compare(page.visible, true)
            }
        }

        function test_aRowAddedBeforeTheShownOneKeepsItOnScreen() {
            const workspace = makeWorkspace("ws-three")
            const session = workspace.session
            workspace.selectToolById("tools.d")
            compare(current(workspace), 2)
            const shown = waitForPage(workspace, 2)
            // The new record brings "tools.c" in before it.
            verify(TestHelper.addTelemetry(session, {"type": "devtest", "app": "ws-four"}), TestHelper.lastError)
            compare(findChild(workspace, "toolContent").count, 4)
            compare(current(workspace), 3)
            compare(findChild(workspace, "toolStack").currentIndex, 3)
            compare(pageAt(workspace, 3), shown)
            compare(shown.visible, true)
            compare(shown.activeTool, true)
            compare(slot(workspace, 2).visible, false)
            compare(slot(workspace, 2).loader.active, false)
            // The stack still follows the list.
            workspace.selectToolByIndex(0)
            compare(findChild(workspace, "toolStack").currentIndex, 0)
            compare(shown.visible, false)
        }

        // ---- files ----

        function test_programToolsLoadFromTheToolsFolder() {
            const workspace = makeWorkspace("ws-files")
            for (const row of [0, 1]) {
                workspace.selectToolByIndex(row)
                const page = waitForPage(workspace, row)
                compare(slot(workspace, row).loader.source.toString(), "qrc:/qml/tools/PlaceholderTool.qml")
                const frame = page.children[0]
                compare(frame.widthPixels, Theme.em(48))
                compare(frame.toolContent[0].text, "Placeholder Tool")
                compare(frame.toolContent[1].height, 1)
            }
        }

        function test_packPagesLoadFromThePacksQmlFolder() {
            const workspace = makeWorkspace("ws-files")
            const expected = "file://" + TestHelper.fixture("packs/devtest/qml/PackTool.qml")
            for (const row of [2, 3]) {
                workspace.selectToolByIndex(row)
                const page = waitForPage(workspace, row)
                compare(slot(workspace, row).loader.source.toString(), expected)
                compare(page.session, workspace.session)
                compare(page.activeTool, true)
                // It made a frame of the module, by name.
                const frame = findChild(page, "packFrame")
                verify(frame !== null)
                compare(frame.widthPixels, Theme.em(48))
                compare(frame.toolContent[0].text, "Pack Tool")
            }
        }

        function test_rowsThatLeaveThePackOrNameNoFileNeverLoad() {
            const workspace = makeWorkspace("ws-files")
            const session = workspace.session
            const cases = [
                {"row": 4, "file": "./../outside.qml", "reason": "the file lies outside the pack's qml folder"},
                {"row": 5, "file": ".\\..\\outside.qml", "reason": "the file lies outside the pack's qml folder"},
                {"row": 6, "file": "./Linked.qml", "reason": "the file lies outside the pack's qml folder"},
                {"row": 7, "file": "./Missing.qml", "reason": "no such file"}
            ]
            for (const c of cases) {
                const mark = TestHelper.appLogMark()
                const warning = "DeviceWorkspace: the tool page " + c.file + " did not load: " + c.reason
                ignoreWarning(warning)
                // The command waiting for the page goes with it.
                workspace.toolCommand(slot(workspace, c.row).toolId, "held", [])
                compare(current(workspace), c.row)
                checkFailure(workspace, c.row, c.file)
                if (c.row === 6)
                    keepPicture("refused-tool")
                compare(slot(workspace, c.row).loader.status, Loader.Null)
                compare(slot(workspace, c.row).pendingToolCommand.qCommand, "")
                const lines = TestHelper.appLogLinesSince(mark)
                verify(lines.some(line => line.endsWith("Warning: " + warning)), lines.join("\n"))
            }
            compare(TestHelper.sessionVar(session, "workspace.outsideLoaded"), null)
            // Were the page outside loaded, it would have said so.
            const outside = Qt.createComponent("file://" + TestHelper.fixture("packs/devtest/outside.qml"))
            compare(outside.status, Component.Ready, outside.errorString())
            verify(createTemporaryObject(outside, stage, {"session": session, "activeTool": false}) !== null)
            compare(TestHelper.sessionVar(session, "workspace.outsideLoaded"), true)
        }

        function test_documentsWithErrorsOrMissingShowTheFailure() {
            const workspace = makeWorkspace("ws-files")
            const cases = [
                {"row": 8, "file": "./Broken.qml", "pattern": "Broken\\.qml"},
                {"row": 9, "file": "NoSuchTool.qml", "pattern": "NoSuchTool\\.qml"}
            ]
            for (const c of cases) {
                const mark = TestHelper.appLogMark()
                // The engine's reason, then the workspace's line.
                TestHelper.expectWarnings(new RegExp(c.pattern))
                workspace.selectToolByIndex(c.row)
                tryVerify(() => slot(workspace, c.row).loader.status === Loader.Error, 10000)
                checkFailure(workspace, c.row, c.file)
                const lines = TestHelper.appLogLinesSince(mark)
                verify(lines.some(line => line.indexOf("Warning: DeviceWorkspace: the tool page " + c.file
                                                       + " did not load") >= 0), lines.join("\n"))
            }
        }

        function test_withoutAPackItsPagesAreRefused() {
            const warning = "DeviceWorkspace: the tool page ./PackTool.qml did not load: "
                          + "no device-support pack serves the device"
            ignoreWarning(warning)
            const workspace = makeWorkspace("", {}, "wsnopack")
            compare(findChild(workspace, "toolContent").count, 2)
            compare(current(workspace), 0)
            checkFailure(workspace, 0, "./PackTool.qml")
            // The program's own tools still load.
            workspace.selectToolByIndex(1)
            waitForPage(workspace, 1)
        }

        // The slot shows one line naming the file instead of the moving bar.
        function checkFailure(workspace, row, file) {
            const failure = findChild(slot(workspace, row), "toolFailure")
            tryVerify(() => failure.visible, 10000, "no failure shown for " + file)
            compare(failure.text, "The tool " + file + " could not be loaded.")
            const bar = findChild(slot(workspace, row), "toolProgress")
            compare(bar.visible, false)
        }

        // ---- commands ----

        function test_commandsWaitForTheirPageAndOnlyTheLatestIsDelivered() {
            const workspace = makeWorkspace("ws-four")
            waitForPage(workspace, 0)
            workspace.toolCommand("tools.c", "first", [1])
            workspace.toolCommand("tools.c", "second", [2, "two"])
            compare(current(workspace), 2)
            compare(slot(workspace, 2).loader.status, Loader.Loading)
            const page = waitForPage(workspace, 2)
            compare(page.received, [["second", [2, "two"]]])
            // Delivered once only.
            wait(50)
            compare(page.received.length, 1)

            // Once the page exists a command arrives at once, also from
            // another tool, which it replaces on screen.
            workspace.selectToolByIndex(0)
            workspace.toolCommand("tools.c", "third", 3)
            compare(current(workspace), 2)
            compare(page.received, [["second", [2, "two"]], ["third", 3]])
            workspace.toolCommand("tools.c", "fourth", {"a": 1})
            compare(page.received.length, 3)
            compare(page.received[2][1].a, 1)
        }

        function test_unknownDisabledAndEmptyCommandsDeliverNothing() {
            const workspace = makeWorkspace("ws-four")
            const first = waitForPage(workspace, 0)
            const mark = TestHelper.appLogMark()
            workspace.toolCommand("tools.nope", "x", [])
            workspace.toolCommand("tools.b", "x", [])
            workspace.toolCommand("", "x", [])
            compare(current(workspace), 0)
            workspace.toolCommand("tools.a", "", [])
            compare(first.received, [])
            // An empty command cancels the one held for a page being made.
            workspace.toolCommand("tools.d", "held", [])
            workspace.toolCommand("tools.d", "", [])
            const fourth = waitForPage(workspace, 3)
            wait(50)
            compare(fourth.received, [])
            compare(TestHelper.appLogLinesSince(mark), [])
        }

        function test_theBaseToolLogsItsCommandOnce() {
            const workspace = makeWorkspace("ws-twelve")
            waitForPage(workspace, 0)
            const mark = TestHelper.appLogMark()
            workspace.toolCommand("tools.t02", "x", [1, 2])
            waitForPage(workspace, 1)
            wait(50)
            const lines = TestHelper.appLogLinesSince(mark).filter(line => line.indexOf("DeviceTool.") >= 0)
            compare(lines.length, 1, lines.join("\n"))
            verify(lines[0].endsWith(" Info: DeviceTool.toolCommand('x');"), lines[0])
        }

        // ---- the buttons' numbers ----

        // "10" shows whole beside a white icon: the icon hid its first
        // digit.
        function test_twoDigitNumbersShowOverTheIcon() {
            const workspace = makeWorkspace("ws-twelve")
            const list = findChild(workspace, "toolListView")
            workspace.selectToolByIndex(9)
            tryCompare(toolList(workspace), "currentIndex", 9)
            tryVerify(() => list.itemAtIndex(9) !== null, 5000, "the tenth button was not made")
            const button = list.itemAtIndex(9)
            // Scrolled to the end, clear of the footer laid over it.
            tryCompare(list.highlightItem, "y", button.y)
            list.positionViewAtEnd()
            tryVerify(() => button.mapToItem(list, 0, button.height).y
                      <= list.height - findChild(workspace, "toolListFooter").height, 5000, "the tenth button is hidden")
            const number = findChild(button, "toolNumber")
            compare(number.text, "10")
            // Counted again on later frames until the scroll has been drawn.
            const box = number.mapToItem(stage, 0, 0, number.width, number.height)
            let white = -1
            let digits = 0
            const count = () => {
                const picture = grabImage(stage)
                white = 0
                digits = 0
                for (let y = Math.floor(box.y); y < Math.ceil(box.y + box.height); ++y) {
                    for (let x = Math.floor(box.x); x < Math.ceil(box.x + box.width); ++x) {
                        const c = picture.pixel(x, y)
                        if (c.r > 0.95 && c.g > 0.95 && c.b > 0.95)
                            ++white
                        else if (!Qt.colorEqual(c, "#333333"))
                            ++digits
                    }
                }
                return white === 0 && digits > 0
            }
            tryVerify(count, 5000, "the icon hides part of the number")
            compare(white, 0, "white pixels of the icon over the number")
            verify(digits > 0, "no digits drawn")
            keepPicture("tool-number-ten")
        }

        // ---- the overflow menu ----

        function test_rowsThatDoNotFitAreInTheMenu() {
            const workspace = makeWorkspace("ws-twelve", {"height": 300})
            const footer = findChild(workspace, "toolListFooter")
            tryCompare(footer, "visible", true)
            ctrl(3)
            waitForPage(workspace, 2)
            const list = findChild(workspace, "toolListView")
            // The accent bar moves to the current button, at its left edge.
            tryCompare(list.highlightItem, "y", list.itemAtIndex(2).y)
            const bar = findChild(list.highlightItem, "toolHighlightBar")
            compare(bar.width, Theme.em(0.25))
            compare(bar.height, list.itemAtIndex(2).height)
            keepPicture("twelve-tools")
            const menu = findChild(workspace, "toolPopupMenu")
            // Nothing is made before the menu first opens.
            compare(menu.items.length, 0)
            // The offscreen platform cannot raise the menu or give it the keyboard.
            TestHelper.expectWarnings(/^This plugin does not support (raise\(\)|grabbing the keyboard)$/)
            mouseClick(findChild(workspace, "moreToolsButton"))
            tryCompare(menu.items, "length", 12)
            menu.close()
            // The window has the keyboard again, for the shortcuts of later tests.
            root.Window.window.requestActivate()
            tryVerify(() => root.Window.window.active, 5000, "the test window stayed inactive")
            for (let row = 0; row < 12; ++row) {
                compare(menu.items[row].text, (row + 1) + ". Tool " + (row + 1))
                compare(menu.items[row].enabled, row !== 4, "row " + row)
                compare(menu.items[row].icon.mask, true)
            }
            compare(menu.items[2].icon.name, "eject")
            menu.items[10].triggered()
            compare(current(workspace), 10)
            // A disabled row's item does nothing.
            menu.items[4].triggered()
            compare(current(workspace), 10)
            menu.items[0].triggered()
            compare(current(workspace), 0)
        }

        function test_rowsThatFitNeedNoFooter() {
            const workspace = makeWorkspace("ws-four", {"height": 600})
            const footer = findChild(workspace, "toolListFooter")
            compare(footer.visible, false)
            workspace.height = Theme.em(4.15) * 3
            tryCompare(footer, "visible", true)
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// The frame of a tab: the page it loads for the session, the console below
// it (the shortcut, the status bar's button, the remembered height, the
// animation, the two hooks that keep it inside the split) and the requests
// it passes on to the page. The test case itself is invisible: the frames
// live on a visible stage beside it.
Item {
    id: root

    width: 900
    height: Theme.em(40)

    Item {
        id: stage

        anchors.fill: parent
    }

    // Every change of the stored console height, in order.
    property var storedHeights: []

    Preference {
        id: storedHeight

        name: "app.consoleHeight"
        onValueChanged: root.storedHeights.push(value)
    }

    TestCase {
        id: testCase

        name: "TabFrame"
        when: windowShown

        Component {
            id: frameComponent

            TabContainer {}
        }

        property var sessions: []

        function init() {
            TestHelper.setSetting("app.consoleHeight", null)
            root.storedHeights = []
        }

        function cleanup() {
            // A console still being made when the run ends would outlive
            // the engine.
            for (const frame of frames) {
                if (frame)
                    tryVerify(() => frame.consoleLoader.status !== Loader.Loading, 10000, "the console was not made")
            }
            frames = []
            for (const session of sessions)
                session.close()
            sessions = []
        }

        property var frames: []

        function session(qmlSource) {
            const made = TestHelper.addSession("Frame test", qmlSource)
            verify(made, TestHelper.lastError)
            sessions.push(made)
            return made
        }

        // A frame on the stage, as the tab loader makes it.
        function makeFrame(qmlSource, properties) {
            const frame = createTemporaryObject(frameComponent, stage, Object.assign({
                                                                                         "session": session(qmlSource),
                                                                                         "width": stage.width,
                                                                                         "height": stage.height
                                                                                     }, properties || {}))
            verify(frame !== null)
            frames.push(frame)
            return frame
        }

        function page(frame) {
            return frame.contentLoader.item
        }

        function consoleOf(frame) {
            tryVerify(() => frame.consoleLoader.status === Loader.Ready, 5000, "the console was not made")
            return frame.consoleLoader.item
        }

        function pressShortcut() {
            keyClick(Qt.Key_QuoteLeft, Qt.ControlModifier)
        }

        // Opens or closes the console and waits for the end of its
        // animation and the layout that follows.
        function openFully(frame) {
            frame.consoleOpen = true
            waitForTransition(frame)
            compare(frame.consoleItem.openAmount, 1)
        }

        function closeFully(frame) {
            frame.consoleOpen = false
            waitForTransition(frame)
            compare(frame.consoleItem.openAmount, 0)
        }

        function waitForTransition(frame) {
            const transition = frame.consoleItem.transitions[0]
            tryVerify(() => !transition.running, 5000, "the console's animation did not end")
            waitForPolish(frame.splitView)
        }

        // The split lays its items out when it is polished.
        function waitForPolish(item) {
            verify(waitForItemPolished(item), "the split was not laid out")
        }

        // Drags the split handle (the top edge of the console) by dy pixels
        // in steps, as a user does.
        function dragHandle(frame, dy) {
            const split = frame.splitView
            const x = split.width / 2
            const y = frame.consoleItem.y - split.handleHeight / 2
            mousePress(split, x, y)
            const steps = 8
            for (let i = 1; i <= steps; ++i)
                mouseMove(split, x, y + dy * i / steps)
            mouseRelease(split, x, y + dy)
        }

        // ---- loading ----

        function test_theSessionsPageWithItsSession() {
            const frame = makeFrame("TestTabPlain.qml")
            compare(frame.contentLoader.status, Loader.Ready)
            const shown = page(frame)
            compare(shown.session, frame.session)
            compare(shown.children[0].text, "Frame test (" + frame.session.sessionId + ")")
            compare(frame.consoleEnabled, true)
            compare(frame.footer.session, frame.session)
            compare(consoleOf(frame).session, frame.session)
            // Made while the console is closed.
            compare(frame.consoleItem.visible, false)
        }

        function test_thePagesOfTheProgram_data() {
            return [
                {"tag": "start", "qmlSource": "TabStart.qml", "consoleEnabled": true},
                {"tag": "device", "qmlSource": "TabDevice.qml", "consoleEnabled": true},
                {"tag": "file", "qmlSource": "TabFile.qml", "consoleEnabled": true},
                {"tag": "preferences", "qmlSource": "TabPreferences.qml", "consoleEnabled": false},
                {"tag": "overview", "qmlSource": "TabOverview.qml", "consoleEnabled": true},
            ]
        }

        function test_thePagesOfTheProgram(data) {
            const frame = makeFrame(data.qmlSource)
            compare(frame.contentLoader.status, Loader.Ready)
            compare(page(frame).session, frame.session)
            compare(frame.consoleEnabled, data.consoleEnabled)
            compare(frame.footer.consoleEnabled, data.consoleEnabled)
        }

        function test_sessionTypesCannotBeCreatedByQml_data() {
            return ["Session", "DevicePortController", "DeviceInfo", "SessionLog", "UploadManager", "ValueTable"].map(
                        name => ({"tag": name, "type": name}))
        }

        function test_sessionTypesCannotBeCreatedByQml(data) {
            let error = ""
            try {
                Qt.createQmlObject("import Oscillarium; " + data.type + " {}", stage, "made")
            } catch (e) {
                error = e.qmlErrors.map(qmlError => qmlError.message).join("\n")
            }
            verify(error.indexOf("Cannot be created by QML") >= 0, error)
        }

        Component {
            id: pageLoader

            Loader {}
        }

        function test_pagesRequireTheirSession() {
            const loader = createTemporaryObject(pageLoader, stage)
            ignoreWarning(/Required property session was not initialized/)
            loader.setSource("qrc:/qml/tabs/TestTabPlain.qml", {})
            compare(loader.status, Loader.Error)
            // A session is a Session: an object of another type is refused.
            TestHelper.expectWarnings(/Cannot assign QObject\* to Session\*|Required property session was not initialized/)
            loader.setSource("qrc:/qml/tabs/TestTabPlain.qml", {"session": storedHeight})
            compare(loader.status, Loader.Error)
            loader.setSource("qrc:/qml/tabs/TestTabPlain.qml", {"session": TestHelper.startSession()})
            compare(loader.status, Loader.Ready)
        }

        function test_aLaterChangeOfConsoleEnabledChangesNothing() {
            const frame = makeFrame("TestTabLateConsole.qml")
            compare(frame.consoleEnabled, false)
            tryCompare(page(frame), "changed", true)
            compare(page(frame).consoleEnabled, true)
            compare(frame.consoleEnabled, false)
            pressShortcut()
            compare(frame.consoleOpen, false)
        }

        function test_aPageThatDoesNotLoad_data() {
            return [
                {"tag": "no such page", "qmlSource": "TestTabNoSuchPage.qml", "message": /TestTabNoSuchPage\.qml/},
                {"tag": "fails to create", "qmlSource": "TestTabBroken.qml", "message": /Required property neverGiven was not initialized/},
                {"tag": "no page named", "qmlSource": "", "message": /qml\/tabs\//},
            ]
        }

        function test_aPageThatDoesNotLoad(data) {
            TestHelper.expectWarnings(data.message)
            const frame = makeFrame(data.qmlSource)
            compare(frame.contentLoader.status, Loader.Error)
            compare(frame.contentLoader.item, null)
            compare(frame.consoleEnabled, false)
            compare(frame.footer.consoleButton.enabled, false)
            // Requests are dropped.
            const mark = TestHelper.appLogMark()
            frame.footer.requestedTool("tool.eventlog")
            consoleOf(frame).toolCommand("tools.telemetry", "selectData", [1, 2])
            frame.footer.toggleConsole()
            compare(frame.consoleOpen, false)
            compare(TestHelper.appLogLinesSince(mark).filter(line => line.indexOf("BasicTab.") >= 0), [])
        }

        // ---- the shortcut and the status bar's button ----

        function test_theShortcutTogglesOnlyTheVisibleFrame() {
            const shown = makeFrame("TestTabPlain.qml")
            const hidden = makeFrame("TestTabPlain.qml", {"visible": false})
            pressShortcut()
            compare(shown.consoleOpen, true)
            compare(hidden.consoleOpen, false)
            pressShortcut()
            compare(shown.consoleOpen, false)
            // The other tab comes on display.
            shown.visible = false
            hidden.visible = true
            pressShortcut()
            compare(hidden.consoleOpen, true)
            compare(shown.consoleOpen, false)
        }

        function test_theStatusBarButtonTogglesThroughTheAction() {
            const frame = makeFrame("TestTabPlain.qml")
            const button = frame.footer.consoleButton
            compare(button.enabled, true)
            compare(button.opacity, 1)
            compare(button.icon.name, "tray-up")
            compare(button.ToolTip.text, "Click to open console window (Ctrl+`)")
            mouseClick(button)
            compare(frame.consoleOpen, true)
            compare(button.icon.name, "tray-down")
            compare(button.ToolTip.text, "Click to close console window (Ctrl+`)")
            mouseClick(button)
            compare(frame.consoleOpen, false)
        }

        function test_aPageWithoutConsole() {
            const frame = makeFrame("TestTabNoConsole.qml")
            compare(frame.consoleEnabled, false)
            compare(frame.actionToggleConsole.enabled, false)
            const button = frame.footer.consoleButton
            compare(button.enabled, false)
            compare(button.opacity, 0)
            // Its place is kept.
            verify(button.width > 0)
            pressShortcut()
            frame.footer.toggleConsole()
            compare(frame.consoleOpen, false)
            // The page itself may still ask for it.
            page(frame).openConsole()
            compare(frame.consoleOpen, true)
            tryCompare(frame.consoleItem, "openAmount", 1)
        }

        function test_theConsolesMinimizeClosesIt() {
            const frame = makeFrame("TestTabPlain.qml")
            frame.consoleOpen = true
            consoleOf(frame).minimize()
            compare(frame.consoleOpen, false)
        }

        // ---- the console's height ----

        function test_theFirstOpeningWithoutStoredHeightGivesTheMinimum() {
            compare(TestHelper.setting("app.consoleHeight"), null)
            const frame = makeFrame("TestTabPlain.qml")
            openFully(frame)
            tryCompare(frame.consoleItem, "height", Theme.em(7))
            compare(frame.consoleItem.visible, true)
            compare(root.storedHeights, [])
        }

        function test_aDragStoresEachHeightAndTheNextFrameUsesIt() {
            const frame = makeFrame("TestTabPlain.qml")
            openFully(frame)
            const before = frame.consoleItem.height
            dragHandle(frame, -100)
            waitForPolish(frame.splitView)
            const after = frame.consoleItem.height
            verify(after > before + 50, after + " after " + before)
            // Every step of the drag, the last one being the height shown.
            verify(root.storedHeights.length > 1, JSON.stringify(root.storedHeights))
            compare(root.storedHeights[root.storedHeights.length - 1], after)
            for (let i = 1; i < root.storedHeights.length; ++i)
                verify(root.storedHeights[i] > root.storedHeights[i - 1], JSON.stringify(root.storedHeights))
            compare(TestHelper.setting("app.consoleHeight"), after)

            // Another tab's console opens at that height.
            const other = makeFrame("TestTabPlain.qml")
            openFully(other)
            tryCompare(other.consoleItem, "height", after)
        }

        function test_theContentNeverGetsBelowItsMinimum() {
            const frame = makeFrame("TestTabPlain.qml")
            openFully(frame)
            dragHandle(frame, -frame.height)
            waitForPolish(frame.splitView)
            fuzzyCompare(frame.contentArea.height, Theme.em(15), 0.5)
            verify(frame.consoleItem.height > Theme.em(7))
            // Far beyond the window's top.
            dragHandle(frame, -3 * frame.height)
            waitForPolish(frame.splitView)
            fuzzyCompare(frame.contentArea.height, Theme.em(15), 0.5)
            const split = frame.splitView
            fuzzyCompare(frame.consoleItem.y + frame.consoleItem.height, split.height, 0.5)
        }

        function test_theAnimationAResizeAndTheHooksStoreNothing() {
            TestHelper.setSetting("app.consoleHeight", 10000)
            root.storedHeights = []
            const frame = makeFrame("TestTabPlain.qml")
            openFully(frame)
            frame.height -= 100
            waitForPolish(frame.splitView)
            frame.height += 100
            waitForPolish(frame.splitView)
            closeFully(frame)
            frame.height -= 50
            openFully(frame)
            compare(root.storedHeights, [])
            compare(TestHelper.setting("app.consoleHeight"), 10000)
        }

        // ---- the two hooks ----

        function test_theHooksKeepTheConsoleInside_data() {
            return [
                {"tag": "shrunk while open at the content's minimum", "closeFirst": false},
                {"tag": "tall, closed, shrunk, reopened", "closeFirst": true},
            ]
        }

        function test_theHooksKeepTheConsoleInside(data) {
            const frame = makeFrame("TestTabPlain.qml")
            openFully(frame)
            // The user makes it as tall as it goes.
            dragHandle(frame, -frame.height)
            waitForPolish(frame.splitView)
            const split = frame.splitView
            fuzzyCompare(frame.contentArea.height, Theme.em(15), 0.5)
            const tall = frame.consoleItem.SplitView.preferredHeight
            if (data.closeFirst)
                closeFully(frame)

            frame.height -= 120
            waitForPolish(split)
            if (data.closeFirst)
                openFully(frame)
            const available = split.height - (split.handleHeight + split.minimumTopHeight)
            const preferred = frame.consoleItem.SplitView.preferredHeight
            verify(preferred < tall, preferred + " not below " + tall)
            verify(preferred <= available, preferred + " above " + available)
            fuzzyCompare(frame.consoleItem.y + frame.consoleItem.height, split.height, 0.5)
            fuzzyCompare(frame.contentArea.height, Theme.em(15), 0.5)

            // A larger window does not make it larger again.
            frame.height += 120
            waitForPolish(split)
            compare(frame.consoleItem.SplitView.preferredHeight, preferred)
            fuzzyCompare(frame.consoleItem.height, preferred, 0.5)
        }

        // ---- closing ----

        property var closingSteps: []

        Connections {
            id: closingWatch

            target: null
            function onVisibleChanged() {
                testCase.closingSteps.push({"visible": target.visible, "openAmount": target.openAmount})
            }
            function onOpenAmountChanged() {
                if (target.visible)
                    testCase.closingSteps.push({"visible": true, "openAmount": target.openAmount})
            }
        }

        function test_theConsoleStaysVisibleUntilClosed() {
            const frame = makeFrame("TestTabPlain.qml")
            // A busy machine may draw no frame in the whole of the animation,
            // which then ends in one step: closing is tried again until a step
            // in between was seen.
            let between = false
            for (let attempt = 0; attempt < 5 && !between; ++attempt) {
                openFully(frame)
                closingSteps = []
                closingWatch.target = frame.consoleItem
                pressShortcut()
                compare(frame.consoleOpen, false)
                tryCompare(frame.consoleItem, "visible", false)
                closingWatch.target = null
                // Shown at every step above 0, hidden exactly when it reached 0.
                const last = closingSteps[closingSteps.length - 1]
                compare(last.visible, false)
                compare(last.openAmount, 0)
                const shownSteps = closingSteps.slice(0, closingSteps.length - 1)
                verify(shownSteps.every(step => step.visible && step.openAmount > 0), JSON.stringify(closingSteps))
                between = shownSteps.some(step => step.openAmount > 0 && step.openAmount < 1)
            }
            verify(between, "closed in one step each time: " + JSON.stringify(closingSteps))
            // The attached heights went down with it.
            compare(frame.consoleItem.SplitView.minimumHeight, 0)
            compare(frame.consoleItem.SplitView.maximumHeight, 0)
        }

        // ---- requests ----

        function test_requestsReachTheLoadedPage() {
            const frame = makeFrame("TestTabPlain.qml")
            frame.footer.requestedTool("tool.eventlog")
            consoleOf(frame).toolCommand("tools.telemetry", "selectData", [1.5, 2.5])
            compare(page(frame).calls, [["selectToolById", "tool.eventlog"], ["toolCommand", "tools.telemetry", "selectData", [1.5, 2.5]]])
        }

        function test_theBaseFunctionsLog_data() {
            return ["TabStart.qml", "TabPreferences.qml", "TabOverview.qml"].map(source => ({"tag": source, "qmlSource": source}))
        }

        function test_theBaseFunctionsLog(data) {
            const frame = makeFrame(data.qmlSource)
            const mark = TestHelper.appLogMark()
            frame.footer.requestedTool("tool.eventlog")
            consoleOf(frame).toolCommand("tools.telemetry", "selectData", [1, 2])
            const lines = TestHelper.appLogLinesSince(mark)
            compare(lines.length, 2, lines.join("\n"))
            verify(lines[0].endsWith(" Info: BasicTab.selectToolById('tool.eventlog');"), lines[0])
            verify(lines[1].endsWith(" Info: BasicTab.toolCommand('selectData');"), lines[1])
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The main window over the application's sessions: one tab and one page per
// visible session in creation order, the current tab's session and title,
// the tabs' widths, the theme, and the tab buttons' flash, close and
// minimize. Each test makes its own window and closes the sessions it made.
Item {
    id: root

    width: 400
    height: 200

    Item {
        id: stage

        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "MainWindow"
        when: windowShown

        Component {
            id: windowComponent

            MainWindow {}
        }

        Component {
            id: lonelyButton

            SessionTabButton {
                session: null
                ateMode: true
                text: "No session"
                width: 200
                height: 32
            }
        }

        property bool scriptHeld: false

        // The ids of the sessions a test made; closed at its end unless gone.
        property var sessionIds: []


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
            // A held operation of a failed test must not hold its port.
            if (scriptHeld)
                TestHelper.releaseScript()
            scriptHeld = false
            TestHelper.setSetting("app.lightDarkTheme", null)
            for (const key of ["app.windowWidth", "app.windowHeight", "app.windowX", "app.windowY", "app.windowMaximized"])
                TestHelper.setSetting(key, null)
            if (Oscillarium.app.ateMode) {
                const overview = TestHelper.session(Oscillarium.app.openOverview())
                overview.close()
                tryCompare(Oscillarium.app, "ateMode", false)
            }
            // Tabs made or closed above may have begun loading pages too.
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
        }

        function makeWindow() {
            const window = createTemporaryObject(windowComponent, testCase)
            verify(window !== null)
            tryCompare(window, "visible", true)
            return window
        }

        function addSession(title) {
            const session = TestHelper.addSession(title, "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            sessionIds.push(session.sessionId)
            return session
        }

        function tabTexts(window) {
            const texts = []
            for (let i = 0; i < window.tabBar.count; ++i)
                texts.push(window.tabBar.itemAt(i).text)
            return texts
        }

        // The session of each page of the stack, in order.
        function pageSessions(window) {
            const found = []
            for (let i = 0; i < window.tabsModel.count; ++i)
                found.push(window.tabsModel.itemAt(i).session)
            return found
        }

        function tabSessions(window) {
            const found = []
            for (let i = 0; i < window.tabBar.count; ++i)
                found.push(window.tabBar.itemAt(i).session)
            return found
        }

        function button(window, session) {
            for (let i = 0; i < window.tabBar.count; ++i) {
                if (window.tabBar.itemAt(i).session === session)
                    return window.tabBar.itemAt(i)
            }
            return null
        }

        // The page on display: the stack's current loader.
        function shownPage(window) {
            return window.tabsModel.itemAt(window.tabStack.currentIndex)
        }

        // ---- tabs follow sessions ----

        function test_tabsFollowTheVisibleSessions() {
            const window = makeWindow()
            compare(tabTexts(window), ["Start"])
            const a = addSession("A")
            const b = addSession("B")
            const c = addSession("C")
            compare(tabTexts(window), ["Start", "A", "B", "C"])
            compare(pageSessions(window), tabSessions(window))
            // A new tab does not become current by itself.
            compare(window.tabBar.currentIndex, 0)

            // Minimized: tab and page go; shown again: back at their place.
            b.visible = false
            compare(tabTexts(window), ["Start", "A", "C"])
            compare(pageSessions(window), [TestHelper.startSession(), a, c])
            b.visible = true
            compare(tabTexts(window), ["Start", "A", "B", "C"])
            compare(pageSessions(window), tabSessions(window))
        }

        function test_closingATabLeftOfTheCurrentKeepsItsPage() {
            const window = makeWindow()
            const a = addSession("A")
            addSession("B")
            const c = addSession("C")
            window.focusSession(c.sessionId)
            compare(window.tabBar.currentIndex, 3)
            tryCompare(window.tabStack, "currentIndex", 3)
            tryCompare(shownPage(window), "status", Loader.Ready)

            button(window, a).closeTabSeriously()
            compare(window.tabBar.currentItem.session, c)
            compare(window.session, c)
            tryCompare(window.tabStack, "currentIndex", 2)
            // The stack stays on the current tab's page once every change is in.
            wait(50)
            compare(window.tabStack.currentIndex, window.tabBar.currentIndex)
            compare(shownPage(window).session, c)
            compare(shownPage(window).visible, true)
            // And the binding is still there.
            window.focusSession(1)
            tryCompare(window.tabStack, "currentIndex", 0)
        }

        function test_focusAndHighlightOfNoTabChangeNothing() {
            const window = makeWindow()
            addSession("A")
            const hidden = addSession("Hidden")
            hidden.visible = false
            window.focusSession(window.tabBar.itemAt(1).session.sessionId)
            const title = window.title
            for (const id of [0, hidden.sessionId]) {
                window.focusSession(id)
                window.highlightSession(id)
            }
            compare(window.tabBar.currentIndex, 1)
            compare(window.title, title)
            for (let i = 0; i < window.tabBar.count; ++i)
                compare(window.tabBar.itemAt(i).flashTimer.running, false)
        }

        function test_theApplicationsRequests() {
            const window = makeWindow()
            const a = addSession("A")
            Oscillarium.app.focusSession(a.sessionId)
            compare(window.session, a)
            Oscillarium.app.highlightSession(1)
            compare(window.tabBar.itemAt(0).flashTimer.running, true)
            compare(window.session, a)
            // A file opened enters the recent files.
            window.recentFiles.clear()
            const file = TestHelper.fixture("telemetry/two-series.csv")
            Oscillarium.app.fileOpened(file)
            compare(window.recentFiles.length, 1)
        }

        // ---- title ----

        function test_theTitleFollowsTheCurrentTabOnly() {
            const window = makeWindow()
            compare(window.appName, "Quellstar Oscillarium™ " + Oscillarium.app.versionBare)
            verify(/^\d+\.\d+\.\d+$/.test(Oscillarium.app.versionBare), Oscillarium.app.versionBare)
            compare(window.title, window.appName + " - Start")
            compare(window.session, TestHelper.startSession())
            const port = addSession("COM3")
            window.focusSession(port.sessionId)
            compare(window.title, window.appName + " - COM3")
            TestHelper.retitleSession(port, "COM4")
            compare(window.tabBar.currentItem.text, "COM4")
            compare(window.title, window.appName + " - COM3")
            window.focusSession(1)
            window.focusSession(port.sessionId)
            compare(window.title, window.appName + " - COM4")
        }

        // ---- widths ----

        function test_tabWidths() {
            const window = makeWindow()
            window.width = 1920
            tryCompare(window, "width", 1920)
            addSession("A")
            compare(window.tabBar.count, 2)
            for (let i = 0; i < 2; ++i)
                compare(window.tabBar.itemAt(i).width, Theme.em(13))
            // So many that the share drops below 5 em.
            window.width = 1050
            tryCompare(window, "width", 1050)
            const count = Math.ceil(1050 / Theme.em(5)) + 1
            for (let i = window.tabBar.count; i < count; ++i)
                addSession("Tab " + i)
            compare(window.tabBar.count, count)
            verify(Math.trunc(1050 / count) < Theme.em(5))
            for (let i = 0; i < count; ++i)
                compare(window.tabBar.itemAt(i).width, Theme.em(5))
            // Between the two: the window's share.
            window.width = 1900
            tryCompare(window, "width", 1900)
            tryCompare(window.tabBar.itemAt(0), "width", Math.trunc(1900 / count))
        }

        // ---- theme ----

        function test_theTheme_data() {
            return [
                {"tag": "0", "value": 0, "theme": Universal.Light},
                {"tag": "1", "value": 1, "theme": Universal.Dark},
                {"tag": "2", "value": 2, "theme": Universal.System},
                {"tag": "the text 1", "value": "1", "theme": Universal.Light},
                {"tag": "missing", "value": null, "theme": Universal.Light},
            ]
        }

        function test_theTheme(data) {
            TestHelper.setSetting("app.lightDarkTheme", data.value)
            const window = makeWindow()
            compare(window.chosenTheme(), data.theme)
            // On Qt 6.4 the system theme reads back as the one it resolved to.
            if (data.theme !== Universal.System)
                compare(window.Universal.theme, data.theme)
            verify(Qt.colorEqual(window.Universal.accent, Universal.color(Universal.Cobalt)))
            // The setting changed while the window is open.
            const dark = data.value !== 1 && data.value !== "1"
            TestHelper.setSetting("app.lightDarkTheme", dark ? 1 : 0)
            compare(window.Universal.theme, dark ? Universal.Dark : Universal.Light)
        }

        function test_theWindowsSettings() {
            const window = makeWindow()
            compare(window.minimumWidth, 1050)
            compare(window.minimumHeight, 500)
            compare(window.font.family, "Segoe UI")
            compare(window.font.pointSize, 9)
            compare(window.font.weight, Font.Normal)
            compare(window.tabBar.height, Theme.em(2))
            compare(window.tabStack.anchors.topMargin, 5)
        }

        function test_geometryKeysWithoutNumbersAreSkipped() {
            TestHelper.setSetting("app.windowWidth", "wide")
            TestHelper.setSetting("app.windowHeight", 1e300)
            TestHelper.setSetting("app.windowX", "left")
            TestHelper.setSetting("app.windowY", -1e300)
            const window = makeWindow()
            verify(isFinite(window.width) && window.width >= 1050, window.width)
            compare(window.height, Math.trunc(Math.max(500, window.Screen.height - 64)))
            compare(window.y, 32)
            verify(isFinite(window.x), window.x)
        }

        // ---- the tab button ----

        function test_theFirstTabHasNoDivider() {
            const window = makeWindow()
            addSession("A")
            addSession("B")
            compare(window.tabBar.itemAt(0).divider.visible, false)
            compare(window.tabBar.itemAt(1).divider.visible, true)
            compare(window.tabBar.itemAt(2).divider.visible, true)
        }

        property var flashSteps: []

        Connections {
            id: flashWatch

            target: null
            function onFlashChanged() {
                testCase.flashSteps.push(target.flash)
            }
        }

        function test_theFlashSequence() {
            const window = makeWindow()
            const a = addSession("A")
            const tab = button(window, a)
            flashSteps = []
            flashWatch.target = tab.flashTimer
            // The colours change over 100 ms, over 250 ms while flashing.
            const fadeOf = tab.colourFade
            compare(fadeOf.duration, 100)
            compare(fadeOf.easing.type, Easing.InOutCubic)
            window.highlightSession(a.sessionId)
            compare(tab.flashTimer.flash, 1)
            compare(tab.flashTimer.running, true)
            compare(fadeOf.duration, 250)
            tryVerify(() => !tab.flashTimer.running, 5000)
            compare(flashSteps, [1, 2, 3, 4, 5, 6, 0])
            compare(tab.flashTimer.flash, 0)
            compare(fadeOf.duration, 100)

            // Flashing shows the accent, with the text in the checked colour;
            // a second highlight starts it over.
            flashSteps = []
            tab.highlight()
            tryVerify(() => Qt.colorEqual(tab.backgroundColor, tab.accentColor), 2000)
            verify(Qt.colorEqual(tab.textColor, tab.altHighColor))
            tryCompare(tab.flashTimer, "flash", 3)
            tab.highlight()
            tryVerify(() => !tab.flashTimer.running, 5000)
            compare(flashSteps, [1, 2, 3, 1, 2, 3, 4, 5, 6, 0])
            flashWatch.target = null
            // Back in the plain colour (not current, not hovered).
            tryVerify(() => Qt.colorEqual(tab.backgroundColor, window.Universal.chromeDisabledHighColor), 2000)
        }

        function test_aSessionClosedWhileItsTabFlashes() {
            const window = makeWindow()
            const a = addSession("A")
            window.highlightSession(a.sessionId)
            a.close()
            tryCompare(window.tabBar, "count", 1)
            wait(300)
            compare(tabTexts(window), ["Start"])
        }

        function test_aButtonWithoutSession() {
            const lonely = createTemporaryObject(lonelyButton, stage)
            compare(lonely.closable, false)
            compare(lonely.minimizable, false)
            compare(lonely.buttonRow.visible, false)
            compare(lonely.fade.visible, false)
            mouseClick(lonely, 100, 16, Qt.MiddleButton)
        }

        function test_theStartTabHasNoButton() {
            const window = makeWindow()
            const start = window.tabBar.itemAt(0)
            compare(start.buttonRow.visible, false)
            compare(start.fade.visible, false)
            mouseClick(start, start.width / 2, start.height / 2, Qt.MiddleButton)
            compare(TestHelper.startSession().visible, true)
            compare(window.tabBar.count, 1)
        }

        SignalSpy {
            id: closedSpy

            signalName: "closed"
        }

        function test_aFileTabCloses_data() {
            return [{"tag": "middle click", "how": "middle"}, {"tag": "close button", "how": "button"}]
        }

        function test_aFileTabCloses(data) {
            const window = makeWindow()
            const file = TestHelper.openFileSession(TestHelper.fixture("telemetry/two-series.csv"))
            verify(file, TestHelper.lastError)
            sessionIds.push(file.sessionId)
            tryCompare(file, "closable", true, 10000)
            const tab = button(window, file)
            compare(tab.closeButton.visible, true)
            compare(tab.minimizeButton.visible, false)
            compare(tab.fade.visible, true)
            closedSpy.target = file
            closedSpy.clear()
            if (data.how === "middle")
                mouseClick(tab, tab.width / 4, tab.height / 2, Qt.MiddleButton)
            else
                mouseClick(tab.closeButton)
            // The tab goes at once.
            compare(tabTexts(window), ["Start"])
            closedSpy.wait(10000)
            closedSpy.target = null
        }

        Component {
            id: standingButton

            SessionTabButton {
                ateMode: false
                text: session ? session.title : ""
                width: 200
                height: 32
            }
        }

        // On a stage of the test's own window, where the test's mouse hovers.
        function test_theCornerButtonLightsUnderTheMouse() {
            const a = addSession("A")
            const tab = createTemporaryObject(standingButton, stage, {"session": a})
            const close = tab.closeButton
            compare(close.visible, true)
            compare(close.opacity, 0.5)
            // Hover is the platform's to enable; this one has none.
            close.hoverEnabled = true
            mouseMove(close, close.width / 2, close.height / 2)
            tryCompare(close, "opacity", 1.0)
            compare(close.icon.name, "x-small")
            compare(close.Accessible.name, "Close Tab")
            mouseMove(tab, 2, tab.height / 2)
            tryCompare(close, "opacity", 0.5)
        }

        function test_aDeviceTabMinimizesWhileTheOverviewIsOpen() {
            const window = makeWindow()
            const device = TestHelper.simulatorSession("nimb", ["--serial", "WINDOW-1"])
            verify(device, TestHelper.lastError)
            sessionIds.push(device.sessionId)
            tryCompare(device.device, "isConnected", true, 20000)
            const overview = TestHelper.session(Oscillarium.app.openOverview())
            verify(overview !== null)
            tryCompare(Oscillarium.app, "ateMode", true)
            let tab = button(window, device)
            compare(tab.minimizable, true)
            compare(tab.minimizeButton.visible, true)
            compare(tab.closeButton.visible, false)
            compare(tab.minimizeButton.icon.name, "minimize")
            compare(tab.minimizeButton.Accessible.name, "Minimize Tab")
            // Its page finishes loading first: Qt 6.4 warns about a tab's
            // delegate that goes while its frame is still being made.
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
            mouseClick(tab, tab.width / 4, tab.height / 2, Qt.MiddleButton)
            compare(device.visible, false)
            compare(button(window, device), null)
            // Still open and connected; shown again at its place.
            wait(200)
            compare(device.device.isConnected, true)
            device.visible = true
            compare(window.tabBar.itemAt(1).session, device)

            // The overview closed: the device tab closes for real again.
            overview.close()
            tryCompare(Oscillarium.app, "ateMode", false)
            tab = button(window, device)
            compare(tab.minimizable, false)
            compare(tab.closeButton.visible, true)
            compare(tab.minimizeButton.visible, false)
            const address = device.device.address
            device.autoReconnect = false
            tab.closeTab()
            compare(button(window, device), null)
            verify(TestHelper.stopSimulator(address), TestHelper.lastError)
        }

        function test_aDeviceTabThatCannotCloseStillMinimizes() {
            const window = makeWindow()
            const device = TestHelper.scriptedSession({"record": "named"})
            verify(device, TestHelper.lastError)
            sessionIds.push(device.sessionId)
            tryCompare(device.device, "isConnected", true, 10000)
            verify(TestHelper.startScriptedOperation(device, "held", true, [0.5], true), TestHelper.lastError)
            scriptHeld = true
            tryCompare(device, "closable", false)
            Oscillarium.app.openOverview()
            tryCompare(Oscillarium.app, "ateMode", true)
            const tab = button(window, device)
            compare(tab.minimizeButton.visible, true)
            // The middle click needs a session that may close.
            mouseClick(tab, tab.width / 4, tab.height / 2, Qt.MiddleButton)
            compare(device.visible, true)
            mouseClick(tab.minimizeButton)
            compare(device.visible, false)
            TestHelper.releaseScript()
            scriptHeld = false
            tryCompare(device, "closable", true)
        }

        // ---- kept for review ----

        function keepScreenshot(window, fileName) {
            const folder = TestHelper.artifactsFolder
            verify(folder !== "", "no folder for the pictures")
            const path = folder + "/" + fileName
            let saved = false
            window.contentItem.parent.grabToImage(result => {
                                                       saved = result.saveToFile(path)
                                                   })
            tryVerify(() => saved, 5000, "not saved: " + path)
        }

        function test_screenshotsOfThreeTabsOneFlashing_data() {
            return [{"tag": "light", "theme": 0}, {"tag": "dark", "theme": 1}]
        }

        function test_screenshotsOfThreeTabsOneFlashing(data) {
            TestHelper.setSetting("app.lightDarkTheme", data.theme)
            const window = makeWindow()
            window.width = 1200
            window.height = 600
            addSession("COM3")
            const flashing = addSession("run1.otdb")
            window.focusSession(sessionIds[0])
            const tab = button(window, flashing)
            tab.highlight()
            // Held in its first flash: the colour fades to the accent and
            // stays, where a running flash leaves it the moment it gets there.
            verify(tab.flashTimer.on)
            tab.flashTimer.stop()
            tryVerify(() => Qt.colorEqual(tab.backgroundColor, tab.accentColor), TestHelper.waitLimit(2000))
            waitForRendering(window.contentItem)
            keepScreenshot(window, "tabs-" + data.tag + ".png")
        }
    }
}

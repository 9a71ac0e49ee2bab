import QtQuick
import QtTest
import Oscillarium
import OscillariumTest

// What the start page's tests share: a page on a stage of the test's size,
// its settings put back before each test, the sessions it opened closed
// after each, and the application's focus and highlight signals recorded.
TestCase {
    id: testCase

    // Where the pages go; set by the test file.
    property Item stage
    // The keys a test may change, cleared before each test.
    property var keys: ["app.detectHint", "app.serialPort", "app.serialBaud", "app.serialBits",
        "app.serialParity", "app.serialStop", "app.defaultFactoryMode", "app.recentFiles"].concat(addressKeys)
    // The address lists of every connect mode of the test database.
    readonly property var addressKeys: {
        const keys = []
        for (const mode of ["auto", "nimb", "tarn", "terminal"])
            keys.push("app." + mode + ".recentPorts", "app." + mode + ".savedPorts")
        return keys
    }

    when: windowShown

    readonly property SignalSpy focusSpy: SignalSpy {
        target: Oscillarium.app
        signalName: "focusSession"
    }
    readonly property SignalSpy highlightSpy: SignalSpy {
        target: Oscillarium.app
        signalName: "highlightSession"
    }
    readonly property SignalSpy openedSpy: SignalSpy {
        target: Oscillarium.app
        signalName: "portOpened"
    }

    readonly property Component pageComponent: Component {
        TabStart {}
    }

    // What a test file adds to the preparation of each test.
    function prepare() {}

    function init() {
        for (const key of keys)
            TestHelper.setSetting(key, null)
        TestHelper.setSerialPorts(["COM3", "COM10"])
        TestHelper.clearDesktopRecords()
        focusSpy.clear()
        highlightSpy.clear()
        openedSpy.clear()
        prepare()
    }

    function cleanup() {
        closeSessions()
    }

    // Every session but the start page's.
    function closeSessions() {
        const app = Oscillarium.app
        for (let row = app.rowCount() - 1; row >= 0; --row) {
            const session = app.data(app.index(row, 0), 256)
            if (session && session.sessionId !== 1)
                closeSession(session)
        }
        tryVerify(() => app.rowCount() === 1, 30000, "sessions stayed open")
    }

    // Closes the session once its connect has ended: a connection cut
    // while the unit is still being set up logs its failure as an error,
    // which would fail the test.
    function closeSession(session) {
        if (session.device)
            tryVerify(() => !session.device.isConnecting, 30000, "a connect went on")
        session.close()
    }

    function makePage(properties) {
        const page = createTemporaryObject(pageComponent, stage, Object.assign({
                                                                                   "session": TestHelper.startSession(),
                                                                                   "width": stage.width,
                                                                                   "height": stage.height
                                                                               }, properties || {}))
        verify(page !== null, "the page was not made")
        settle(page)
        return page
    }

    function child(parent, name) {
        const found = findChild(parent, name)
        verify(found !== null, "no " + name)
        return found
    }

    // The row of the connect-mode list whose text is `text`.
    function modeRow(page, text) {
        const row = child(page, "connectMode").find(text)
        verify(row >= 0, "no connect mode " + text)
        return row
    }

    // The mode's hint as the list holds it.
    function modeHint(page, text) {
        return child(page, "connectMode").valueAt(modeRow(page, text))
    }

    // A pick in a list as the user makes it (the list's activated signal).
    function pick(list, row) {
        list.currentIndex = row
        list.activated(row)
    }

    function pickMode(page, text) {
        pick(child(page, "connectMode"), modeRow(page, text))
        settle(page)
    }

    // The page laid out anew after a change, as the user sees it before
    // the next click.
    function settle(page) {
        // A frame asked for now comes after every change so far; the one
        // the change asked for may have been drawn already.
        page.Window.window.update()
        verify(waitForRendering(page, TestHelper.waitLimit(5000)), "the page was not drawn")
    }

    // A pick in the port list: its inner box reports it.
    function pickPort(page, name) {
        const ports = child(page, "serialPort")
        const row = ports.indexOfValue(name)
        verify(row >= 0, "no port " + name)
        const inner = child(ports, "combo")
        inner.currentIndex = row
        inner.activated(row)
        verify(ports.selected)
        settle(page)
    }

    // Waits for the port list to show these ports (it refreshes every 2 s).
    function waitForPorts(page, count) {
        const ports = child(page, "serialPort")
        tryVerify(() => ports.count === count, 15000, "the port list did not follow")
    }

    function sessionsOpen() {
        return Oscillarium.app.rowCount()
    }
}

import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest
import "../controls/ToolTipChecks.js" as ToolTipChecks

// BitfieldButton over the device test pack's descriptors of the "nimb"
// type: Alarm describes bits 1, 5 and 12, Status bits 2 and 5. The test
// case itself is invisible: the buttons live in a visible stage beside it.
Item {
    id: root

    width: 400
    height: 300

    Item {
        id: stage

        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "BitfieldButton"
        when: windowShown

        property var session: null
        property var telemetry: null

        Component {
            id: button
            BitfieldButton {
                property int shows: 0

                onMenuShowingChanged: {
                    if (menuShowing)
                        shows += 1
                }
            }
        }

        function shownToolTip() {
            return testCase.ToolTip.toolTip
        }

        function initTestCase() {
            session = TestHelper.addSession("Bits", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            telemetry = TestHelper.addTelemetry(session, {type: "nimb"})
            verify(telemetry, TestHelper.lastError)
            for (var name of ["Alarm", "Status", "Temp"])
                verify(TestHelper.addParameter(telemetry, {name: name, type: "number", value: 0}), TestHelper.lastError)
        }

        function init() {
            mouseMove(root, root.width - 1, root.height - 1)
            tryVerify(function () { return !shownToolTip().visible })
        }

        function make(parameterName, value) {
            var parameter = parameterName ? TestHelper.parameter(telemetry, parameterName) : null
            var item = createTemporaryObject(button, stage, {parameter: parameter, fieldValue: value})
            verify(item, "the component was not created")
            return item
        }

        function loader(item) {
            for (var i = 0; i < item.data.length; ++i) {
                if (item.data[i] instanceof Loader)
                    return item.data[i]
            }
            fail("no loader")
        }

        // Clicks, waits for the menu and gives its items' texts, the
        // visible ones only.
        function openMenu(item) {
            expectMenuWarnings()
            var shows = item.shows
            mouseClick(item)
            tryVerify(function () { return item.menuShowing }, 10000, "the menu did not show")
            compare(item.shows, shows + 1)
            var menu = loader(item).item
            var texts = []
            for (var i = 0; i < menu.items.length; ++i) {
                var entry = menu.items[i]
                if (entry.visible)
                    texts.push(entry.separator ? "---" : entry.text)
            }
            return texts
        }

        // The offscreen platform cannot raise the menu's window or give it
        // the keyboard, and says so each time a menu opens.
        function expectMenuWarnings() {
            TestHelper.expectWarnings(/^This plugin does not support (raise\(\)|grabbing the keyboard)$/)
        }

        function closeMenu(item) {
            loader(item).item.close()
            tryVerify(function () { return !item.menuShowing }, 10000, "the menu did not hide")
        }

        function test_visibility_data() {
            return [
                {tag: "bit field", name: "Alarm", visible: true},
                {tag: "another bit field", name: "Status", visible: true},
                {tag: "no bit field", name: "Temp", visible: false},
                {tag: "no parameter", name: "", visible: false}
            ]
        }

        function test_visibility(data) {
            var item = make(data.name, 1)
            compare(item.visible, data.visible)
            compare(item.focusPolicy, Qt.NoFocus)
            compare(item.flat, true)
            compare(item.icon.name, "bits")
            compare(item.Accessible.name, "Show active bits")
        }

        function test_menuItems_data() {
            return [
                {tag: "bits 0 and 5", name: "Alarm", value: 33,
                 items: ["Alarm Bits", "---", "[0] ", "[5] Laser current out of range"]},
                {tag: "bits 1, 5 and 12", name: "Alarm", value: 4130,
                 items: ["Alarm Bits", "---", "[1] Heater at its limit", "[5] Laser current out of range",
                         "[12] Loss of lock"]},
                {tag: "no bit set", name: "Alarm", value: 0, items: ["Alarm Bits", "---", "No active bits"]},
                {tag: "the other parameter", name: "Status", value: 36,
                 items: ["Status Bits", "---", "[2] Warming up", "[5] Disciplined to 1PPS"]}
            ]
        }

        function test_menuItems(data) {
            var item = make(data.name, data.value)
            compare(openMenu(item), data.items)
            closeMenu(item)
        }

        // The first click loads the menu and opens it once it is there; a
        // click while it loads changes nothing.
        function test_firstClickLoadsThenOpens() {
            var item = make("Alarm", 33)
            var menuLoader = loader(item)
            expectMenuWarnings()
            compare(menuLoader.active, false)
            mouseClick(item)
            compare(menuLoader.active, true)
            if (menuLoader.status === Loader.Loading)
                mouseClick(item)
            tryVerify(function () { return item.menuShowing }, 10000, "the menu did not show")
            wait(100)
            compare(item.shows, 1)
            closeMenu(item)
            // Later clicks open the kept menu at once.
            var menu = menuLoader.item
            mouseClick(item)
            compare(item.menuShowing, true)
            compare(menuLoader.item, menu)
            compare(item.shows, 2)
            closeMenu(item)
        }

        // A new value: the next opening lists its bits.
        function test_valueFollowed() {
            var item = make("Alarm", 33)
            compare(openMenu(item).length, 4)
            closeMenu(item)
            item.fieldValue = 4096
            compare(openMenu(item), ["Alarm Bits", "---", "[12] Loss of lock"])
            closeMenu(item)
            item.fieldValue = 0
            compare(openMenu(item), ["Alarm Bits", "---", "No active bits"])
            closeMenu(item)
        }

        function test_toolTipAtOnce() {
            var item = make("Alarm", 1)
            mouseMove(item, item.width / 2, item.height / 2)
            tryVerify(function () { return shownToolTip().visible }, 5000, "no tooltip")
            compare(shownToolTip().text, "Show active bits")
            compare(shownToolTip().delay, 0)
            var shownAt = Date.now()
            tryVerify(function () { return !shownToolTip().visible }, 20000, "the tooltip never went")
            verify(Date.now() - shownAt >= 4500, "gone after " + (Date.now() - shownAt) + " ms")
        }

        function test_picture() {
            var item = make("Alarm", 4130)
            openMenu(item)
            var folder = TestHelper.artifactsFolder
            verify(folder !== "")
            // The native menu is a window of its own: the screen holds both.
            verify(TestHelper.saveScreen(folder + "/bits-menu.png"), TestHelper.lastError)
            closeMenu(item)
        }
    }
}

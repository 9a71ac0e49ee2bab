import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The start page's connect panel: the address Connect composes for each
// kind of connect mode, the connections it opens and how the new tab is
// brought up, where the keyboard focus goes, the settings each list keeps,
// and the factory-mode box. Ports come from the stage's port list (COM3 and
// COM10 unless a test sets others); devices are simulators on loopback.
Item {
    id: root

    width: 1100
    height: 900

    Item {
        id: stage

        anchors.fill: parent
    }

    StartPageCase {
        id: testCase

        name: "StartConnect"
        stage: stage

        // One simulator for the tests that connect; each session on it
        // takes the connection over.
        property string simulator

        function initTestCase() {
            simulator = TestHelper.startSimulator("nimb")
            verify(simulator !== "", TestHelper.lastError)
        }

        // ---- the address and whether Connect is enabled ----

        function test_address_data() {
            return [
                        {"tag": "no rate, a port", "mode": "Nimb", "address": "COM3", "enabled": true},
                        {"tag": "no rate, a picked port changes nothing", "mode": "Nimb", "picked": true,
                            "address": "COM3", "enabled": true},
                        {"tag": "no rate, typed", "mode": "Nimb", "typed": "127.0.0.1:5000",
                            "address": "127.0.0.1:5000", "enabled": true},
                        {"tag": "no rate, typed, no ports", "mode": "Nimb", "ports": [], "typed": " host:1 ",
                            "address": " host:1 ", "enabled": true},
                        {"tag": "no rate, no ports", "mode": "Nimb", "ports": [], "address": "", "enabled": false},
                        {"tag": "optional rate, the rate on show", "mode": "Auto Detect", "baud": 9600,
                            "address": "COM3:9600", "enabled": true},
                        {"tag": "optional rate, the mode's default", "mode": "Auto Detect",
                            "address": "COM3:57600", "enabled": true},
                        {"tag": "optional rate, typed", "mode": "Auto Detect", "typed": "127.0.0.1:5000",
                            "address": "127.0.0.1:5000", "enabled": true},
                        {"tag": "optional rate, no ports", "mode": "Auto Detect", "ports": [], "address": "",
                            "enabled": false},
                        {"tag": "optional rate, picked", "mode": "Auto Detect", "picked": true, "baud": 9600,
                            "bits": 7, "parity": "Even", "stop": 2, "typed": "127.0.0.1:5000",
                            "address": "COM3:9600,7E2", "enabled": true},
                        {"tag": "optional rate, picked, the port gone", "mode": "Auto Detect", "picked": true,
                            "vanish": true, "typed": "127.0.0.1:5000", "address": "127.0.0.1:5000",
                            "enabled": false},
                        {"tag": "rate required", "mode": "Serial Terminal", "baud": 9600, "bits": 7,
                            "parity": "Even", "stop": 2, "address": "COM3:9600,7E2", "enabled": true},
                        {"tag": "rate required, the defaults", "mode": "Serial Terminal",
                            "address": "COM3:9600,8N1", "enabled": true},
                        {"tag": "rate required, the field's text unused", "mode": "Serial Terminal",
                            "port": "COM10", "typed": "127.0.0.1:5000", "address": "COM10:9600,8N1",
                            "enabled": true},
                        {"tag": "rate required, no ports", "mode": "Serial Terminal", "ports": [],
                            "typed": "127.0.0.1:5000", "address": "127.0.0.1:5000", "enabled": false},
                    ]
        }

        function test_address(data) {
            for (const [key, value] of [["app.serialBaud", data.baud], ["app.serialBits", data.bits],
                                        ["app.serialParity", data.parity], ["app.serialStop", data.stop],
                                        ["app.serialPort", data.port]]) {
                if (value !== undefined)
                    TestHelper.setSetting(key, value)
            }
            if (data.ports !== undefined)
                TestHelper.setSerialPorts(data.ports)
            const page = makePage()
            pickMode(page, data.mode)
            if (data.picked)
                pickPort(page, "COM3")
            if (data.typed !== undefined)
                child(page, "anyPort").text = data.typed
            if (data.vanish) {
                TestHelper.setSerialPorts([])
                waitForPorts(page, 0)
            }
            compare(page.getAddressToConnect(), data.address)
            compare(child(page, "connectButton").enabled, data.enabled)
        }

        // What is shown for each kind of mode, and the picked port's effect.
        function test_whatEachKindOfModeShows_data() {
            return [
                        {"tag": "no rate", "mode": "Nimb", "baud": false, "bits": false, "field": true,
                            "x": false},
                        {"tag": "optional rate", "mode": "Auto Detect", "baud": true, "bits": false,
                            "field": true, "x": false, "baudEnabled": false},
                        {"tag": "optional rate, picked", "mode": "Auto Detect", "picked": true, "baud": true,
                            "bits": true, "field": false, "x": true, "baudEnabled": true},
                        {"tag": "rate required", "mode": "Serial Terminal", "baud": true, "bits": true,
                            "field": false, "x": false, "baudEnabled": true},
                    ]
        }

        function test_whatEachKindOfModeShows(data) {
            const page = makePage()
            pickMode(page, data.mode)
            if (data.picked)
                pickPort(page, "COM3")
            const baud = child(page, "serialBaud")
            compare(baud.visible, data.baud)
            if (data.baud)
                compare(baud.enabled, data.baudEnabled)
            compare(child(page, "serialBitsParityStop").visible, data.bits)
            compare(child(page, "anyPort").visible, data.field)
            const clear = child(child(page, "serialPort"), "clearButton")
            compare(clear.visible, data.x)
        }

        // Typing an address blanks the port list: Connect would not use it.
        function test_aTypedAddressBlanksThePortList() {
            const page = makePage()
            pickMode(page, "Nimb")
            const ports = child(page, "serialPort")
            compare(ports.displayText, "COM3")
            child(page, "anyPort").text = "127.0.0.1:5000"
            verify(!ports.enabled)
            compare(ports.displayText, "")
            child(page, "anyPort").text = ""
            verify(ports.enabled)
            compare(ports.displayText, "COM3")
        }

        // ---- connecting ----

        function test_enterAndAPlainClickConnectAndShow_data() {
            return [{"tag": "Enter"}, {"tag": "click", "click": true}]
        }

        function test_enterAndAPlainClickConnectAndShow(data) {
            const page = makePage()
            pickMode(page, "Nimb")
            const field = child(page, "anyPort")
            field.text = simulator
            const before = sessionsOpen()
            if (data.click) {
                mouseClick(child(page, "connectButton"))
            } else {
                field.forceActiveFocus()
                keyClick(Qt.Key_Return)
            }
            compare(focusSpy.count, 1)
            compare(highlightSpy.count, 0)
            const id = focusSpy.signalArguments[0][0]
            verify(id > 1)
            compare(sessionsOpen(), before + 1)
            const session = TestHelper.session(id)
            compare(session.title, simulator)
            compare(session.qmlSource, "TabDevice.qml")
            compare(TestHelper.sessionVar(session, "connection.detectHint"), modeHint(page, "Nimb"))
        }

        function test_middleAndCtrlClicksConnectAndStay_data() {
            return [
                        {"tag": "middle", "button": Qt.MiddleButton, "modifiers": Qt.NoModifier},
                        {"tag": "Ctrl+left", "button": Qt.LeftButton, "modifiers": Qt.ControlModifier},
                    ]
        }

        function test_middleAndCtrlClicksConnectAndStay(data) {
            const page = makePage()
            pickMode(page, "Nimb")
            child(page, "anyPort").text = simulator
            const button = child(page, "connectButton")
            mouseClick(button, button.width / 2, button.height / 2, data.button, data.modifiers)
            compare(focusSpy.count, 0)
            compare(highlightSpy.count, 1)
            const id = highlightSpy.signalArguments[0][0]
            verify(id > 1)
            compare(TestHelper.session(id).title, simulator)
        }

        // Blanks enable Connect, but opening trims them away: nothing opens,
        // and the focus request names no session.
        function test_blanksOnlyOpenNothing() {
            const page = makePage()
            pickMode(page, "Nimb")
            child(page, "anyPort").text = "   "
            const button = child(page, "connectButton")
            verify(button.enabled)
            const before = sessionsOpen()
            mouseClick(button)
            compare(focusSpy.count, 1)
            compare(focusSpy.signalArguments[0][0], 0)
            compare(sessionsOpen(), before)
            compare(openedSpy.count, 0)
        }

        function test_theSameAddressGivesTheSameSession() {
            const page = makePage()
            pickMode(page, "Nimb")
            const field = child(page, "anyPort")
            field.text = simulator
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            const first = focusSpy.signalArguments[0][0]
            const count = sessionsOpen()
            keyClick(Qt.Key_Return)
            field.text = " " + simulator
            keyClick(Qt.Key_Return)
            compare(focusSpy.count, 3)
            compare(focusSpy.signalArguments[1][0], first)
            compare(focusSpy.signalArguments[2][0], first)
            compare(sessionsOpen(), count)
            compare(openedSpy.count, 1)
        }

        // An address open with another mode's hint opens nothing: the focus
        // request names no session and no tab changes.
        function test_anAddressOpenUnderAnotherHintGivesNothing() {
            const page = makePage()
            pickMode(page, "Nimb")
            const field = child(page, "anyPort")
            field.text = simulator
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(focusSpy.signalArguments[0][0] > 1)
            const count = sessionsOpen()
            pickMode(page, "Tarn")
            field.text = simulator
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(focusSpy.count, 2)
            compare(focusSpy.signalArguments[1][0], 0)
            compare(sessionsOpen(), count)
        }

        // With no port and no address every way in does nothing.
        function test_nothingToConnectDoesNothing() {
            TestHelper.setSerialPorts([])
            const page = makePage()
            pickMode(page, "Nimb")
            const field = child(page, "anyPort")
            const button = child(page, "connectButton")
            verify(!button.enabled)
            verify(!child(page, "serialPort").enabled)
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            mouseClick(button, button.width / 2, button.height / 2, Qt.MiddleButton)
            mouseClick(button, button.width / 2, button.height / 2, Qt.LeftButton, Qt.ControlModifier)
            page.connectAndShow("127.0.0.1:5000")
            page.connectAndStay("127.0.0.1:5000")
            compare(focusSpy.count, 0)
            compare(highlightSpy.count, 0)
            compare(sessionsOpen(), 1)
        }

        // Enter in the empty field connects to the port on show.
        function test_enterInTheEmptyFieldConnectsThePortOnShow() {
            const page = makePage()
            pickMode(page, "Auto Detect")
            const field = child(page, "anyPort")
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(focusSpy.count, 1)
            const id = focusSpy.signalArguments[0][0]
            verify(id > 1)
            compare(TestHelper.session(id).title, "COM3:57600")
        }

        // ---- the keyboard focus ----

        function test_aModePickedWithTheMouseUnselectsThePortAndFocusesTheField() {
            const page = makePage()
            pickMode(page, "Auto Detect")
            pickPort(page, "COM3")
            const field = child(page, "anyPort")
            verify(!field.visible)
            const modes = child(page, "connectMode")
            mouseClick(modes)
            tryVerify(() => modes.popup.opened, 5000, "the list did not open")
            const list = modes.popup.contentItem
            const row = modeRow(page, "Tarn")
            const item = list.itemAtIndex(row)
            verify(item !== null)
            mouseClick(item)
            tryVerify(() => !modes.popup.visible, 5000, "the list did not close")
            compare(modes.currentText, "Tarn")
            verify(!child(page, "serialPort").selected)
            verify(field.visible)
            verify(field.activeFocus)
            verify(!modes.activeFocus)
        }

        function test_steppingThroughModesByKeyboardKeepsTheFocus() {
            const page = makePage()
            pickMode(page, "Auto Detect")
            pickPort(page, "COM3")
            const modes = child(page, "connectMode")
            modes.forceActiveFocus(Qt.TabFocusReason)
            verify(modes.activeFocus)
            const start = modes.currentIndex
            keyClick(Qt.Key_Down)
            compare(modes.currentIndex, start + 1)
            verify(!child(page, "serialPort").selected)
            verify(modes.activeFocus)
            verify(!child(page, "anyPort").activeFocus)
            // The key follows every step.
            compare(TestHelper.setting("app.detectHint"), modes.currentValue)
        }

        function test_aClickDoesNotFocusTheModeList() {
            const page = makePage()
            const modes = child(page, "connectMode")
            compare(modes.focusPolicy, Qt.TabFocus)
        }

        function test_theUnselectButtonFocusesTheField() {
            const page = makePage()
            pickMode(page, "Auto Detect")
            pickPort(page, "COM3")
            const ports = child(page, "serialPort")
            const clear = child(ports, "clearButton")
            verify(clear.visible)
            mouseClick(clear)
            verify(!ports.selected)
            const field = child(page, "anyPort")
            verify(field.visible)
            verify(field.activeFocus)
            compare(page.getAddressToConnect(), "COM3:57600")
        }

        // ---- the settings the lists keep ----

        function test_storedValuesRestore_data() {
            return [
                        {"tag": "a listed mode", "key": "app.detectHint", "list": "connectMode", "stored": "Tarn",
                            "shown": "Tarn"},
                        {"tag": "an unlisted mode", "key": "app.detectHint", "list": "connectMode", "stored": 999,
                            "shown": "Auto Detect"},
                        {"tag": "a listed port", "key": "app.serialPort", "list": "serialPort", "stored": "COM10",
                            "shown": "COM10"},
                        {"tag": "an unlisted port", "key": "app.serialPort", "list": "serialPort",
                            "stored": "COM7", "shown": "COM3"},
                        {"tag": "listed data bits", "key": "app.serialBits", "list": "serialDataBits",
                            "stored": 7, "shown": "7"},
                        {"tag": "unlisted data bits", "key": "app.serialBits", "list": "serialDataBits",
                            "stored": 5, "shown": "8"},
                        {"tag": "a listed parity", "key": "app.serialParity", "list": "serialParity",
                            "stored": "Odd", "shown": "Odd"},
                        {"tag": "an unlisted parity", "key": "app.serialParity", "list": "serialParity",
                            "stored": "Mark", "shown": "None"},
                        {"tag": "listed stop bits", "key": "app.serialStop", "list": "serialStop", "stored": 2,
                            "shown": "2"},
                        {"tag": "unlisted stop bits", "key": "app.serialStop", "list": "serialStop", "stored": 3,
                            "shown": "1"},
                    ]
        }

        function test_storedValuesRestore(data) {
            let stored = data.stored
            if (data.list === "connectMode" && typeof stored === "string") {
                const probe = makePage()
                stored = modeHint(probe, stored)
                probe.destroy()
            }
            TestHelper.setSetting(data.key, stored)
            const page = makePage()
            const list = child(page, data.list)
            const text = data.list === "serialPort" ? list.editText : list.currentText
            compare(text, data.shown)
            // From completion on the key holds the list's current value.
            compare(TestHelper.setting(data.key), list.currentValue)
        }

        // Each key then follows the user's picks.
        function test_picksAreStored_data() {
            return [
                        {"tag": "mode", "key": "app.detectHint", "list": "connectMode", "row": 2},
                        {"tag": "port", "key": "app.serialPort", "list": "serialPort", "row": 1,
                            "value": "COM10"},
                        {"tag": "data bits", "key": "app.serialBits", "list": "serialDataBits", "row": 1,
                            "value": 7},
                        {"tag": "parity", "key": "app.serialParity", "list": "serialParity", "row": 2,
                            "value": "Even"},
                        {"tag": "stop bits", "key": "app.serialStop", "list": "serialStop", "row": 1, "value": 2},
                    ]
        }

        function test_picksAreStored(data) {
            const page = makePage()
            pickMode(page, "Serial Terminal")
            const list = child(page, data.list)
            if (data.list === "serialPort") {
                pickPort(page, data.value)
            } else {
                pick(list, data.row)
            }
            compare(TestHelper.setting(data.key), data.value !== undefined ? data.value : list.currentValue)
        }

        // The rate on show: the stored one, else the mode's default, which is
        // not stored; a pick is.
        function test_theBaudRateRule() {
            TestHelper.setSetting("app.serialBaud", 1200)
            const page = makePage()
            const baud = child(page, "serialBaud")
            pickMode(page, "Auto Detect")
            compare(baud.currentText, "57600")
            pickMode(page, "Serial Terminal")
            compare(baud.currentText, "9600")
            compare(TestHelper.setting("app.serialBaud"), 1200)

            TestHelper.setSetting("app.serialBaud", 19200)
            pickMode(page, "Auto Detect")
            compare(baud.currentText, "57600") // not listed here
            pickMode(page, "Serial Terminal")
            compare(baud.currentText, "19200")
            compare(TestHelper.setting("app.serialBaud"), 19200)

            pick(baud, 0)
            compare(TestHelper.setting("app.serialBaud"), 115200)
            pickMode(page, "Auto Detect")
            compare(baud.currentText, "115200")
            // No default: the stored rate alone decides, and nothing is stored.
            TestHelper.setSetting("app.serialBaud", 300)
            pickMode(page, "Tarn")
            compare(TestHelper.setting("app.serialBaud"), 300)
            verify(baud.currentIndex >= 0)
        }

        // With no port at start the stored port stays, and is selected once
        // it appears.
        function test_noPortAtStartKeepsTheStoredPort() {
            TestHelper.setSetting("app.serialPort", "COM10")
            TestHelper.setSerialPorts([])
            const page = makePage()
            const ports = child(page, "serialPort")
            compare(ports.count, 0)
            verify(!ports.enabled)
            compare(TestHelper.setting("app.serialPort"), "COM10")

            TestHelper.setSerialPorts(["COM3"])
            waitForPorts(page, 1)
            tryCompare(ports, "editText", "COM3", 5000)
            compare(TestHelper.setting("app.serialPort"), "COM3")

            // Gone again: nothing is written; back, with COM10 beside it.
            TestHelper.setSetting("app.serialPort", "COM10")
            TestHelper.setSerialPorts([])
            waitForPorts(page, 0)
            compare(TestHelper.setting("app.serialPort"), "COM10")
            TestHelper.setSerialPorts(["COM3", "COM10"])
            waitForPorts(page, 2)
            // The box picks the stored port once it has laid the new list.
            tryCompare(ports, "editText", "COM10", 5000)
            compare(TestHelper.setting("app.serialPort"), "COM10")
        }

        // No current mode: the panel is that of a mode without a rate, and
        // the key keeps its value.
        function test_noModeSelected() {
            const page = makePage()
            pickMode(page, "Tarn")
            const stored = TestHelper.setting("app.detectHint")
            const modes = child(page, "connectMode")
            modes.currentIndex = -1
            compare(modes.selectedMode, null)
            verify(!child(page, "serialBaud").visible)
            compare(child(page, "serialBaud").count, 0)
            verify(!child(page, "factoryModeBox").visible)
            verify(child(page, "anyPort").visible)
            compare(page.getAddressToConnect(), "COM3")
            compare(TestHelper.setting("app.detectHint"), stored)
        }

        // ---- factory mode ----

        function test_theFactoryModeBox_data() {
            return [
                        {"tag": "a mode with factory mode, on", "mode": "Nimb", "shown": true, "stored": true},
                        {"tag": "a mode with factory mode, off", "mode": "Nimb", "shown": true, "stored": false},
                        {"tag": "a mode without, off", "mode": "Auto Detect", "shown": false, "stored": false},
                        {"tag": "a mode without, on", "mode": "Auto Detect", "shown": false, "stored": true},
                    ]
        }

        // Hidden or not, the stored flag goes with the connection.
        function test_theFactoryModeBox(data) {
            TestHelper.setSetting("app.defaultFactoryMode", data.stored)
            const page = makePage()
            pickMode(page, data.mode)
            const box = child(page, "factoryModeBox")
            compare(box.visible, data.shown)
            compare(box.checked, data.stored)
            child(page, "anyPort").text = simulator
            mouseClick(child(page, "connectButton"))
            const id = focusSpy.signalArguments[0][0]
            verify(id > 1)
            compare(TestHelper.sessionVar(TestHelper.session(id), "connection.useFactoryMode"), data.stored)
        }

        function test_theBoxAndTheKeyFollowEachOther() {
            const page = makePage()
            pickMode(page, "Nimb")
            const box = child(page, "factoryModeBox")
            verify(box.checked)
            mouseClick(box)
            verify(!box.checked)
            compare(TestHelper.setting("app.defaultFactoryMode"), false)
            TestHelper.setSetting("app.defaultFactoryMode", true)
            verify(box.checked)
            mouseClick(box)
            compare(TestHelper.setting("app.defaultFactoryMode"), false)
        }

        // ---- the frame ----

        function test_theScrollBarShowsOnlyWhenTheContentDoesNotFit() {
            const page = makePage()
            const bar = child(page, "scrollBar")
            const flickable = child(page, "flickable")
            verify(flickable.topMargin + flickable.contentHeight <= flickable.height)
            compare(bar.policy, ScrollBar.AlwaysOff)
            page.height = flickable.contentHeight / 2
            compare(bar.policy, ScrollBar.AlwaysOn)
        }

        function test_theLogoFollowsTheTheme() {
            const page = makePage()
            const logo = child(page, "backgroundLogo")
            compare(logo.status, Image.Ready)
            page.Universal.theme = Universal.Light
            fuzzyCompare(logo.opacity, 1 / 16, 1e-6)
            page.Universal.theme = Universal.Dark
            fuzzyCompare(logo.opacity, 1 / 6, 1e-6)
        }
    }
}

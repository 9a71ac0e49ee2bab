import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest
import "TerminalRig.js" as Rig

// The terminal's serial settings item: the four texts read from the
// session's address, the checked menu entries, the baud menu filled from
// the terminal connect mode when it is first about to show, the
// "terminal.setSerial" task a pick runs with one value replaced, and, on a
// real pty, the line's settings changing with a pick.
Item {
    id: root

    width: 900
    height: 60

    TestCase {
        id: testCase

        name: "TerminalSerial"
        when: windowShown

        property var sessions: []

        function cleanup() {
            for (const session of sessions) {
                if (session.qmlSource === "TestTabPlain.qml")
                    TestHelper.setDeviceConnected(session, false)
                session.autoReconnect = false
                session.close()
            }
            sessions = []
        }

        // A test page's session whose telemetry came from the address,
        // connected as far as the item can tell.
        function sessionAt(address, connected) {
            const session = TestHelper.addSession("Serial item test", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            sessions.push(session)
            // The log keeps the lines of the tasks' starts.
            session.log.verbosity = 4
            verify(TestHelper.addTelemetry(session, {"type": "terminal"}, address), TestHelper.lastError)
            if (connected !== false)
                verify(TestHelper.setDeviceConnected(session, true), TestHelper.lastError)
            compare(session.deviceInfo.address, address)
            return session
        }

        function makeItem(session) {
            const component = Qt.createComponent("qrc:/qml/statusbar/TerminalSerial.qml")
            compare(component.status, Component.Ready, component.errorString())
            const item = createTemporaryObject(component, root, {"session": session, "height": 30})
            verify(item !== null)
            return item
        }

        function texts(item) {
            return ["baudText", "bitsText", "parityText", "stopText"].map(name => findChild(item, name).text)
        }

        // The entries of a menu, "---" for a separator, "*" before a checked one.
        function entries(menu) {
            const out = []
            for (let i = 0; i < menu.items.length; ++i) {
                const entry = menu.items[i]
                out.push(entry.separator ? "---" : (entry.checked ? "*" : "") + entry.text)
            }
            return out
        }

        function pick(menu, text) {
            for (let i = 0; i < menu.items.length; ++i) {
                if (menu.items[i].text === text) {
                    menu.items[i].triggered()
                    return
                }
            }
            fail("no entry " + text + " in " + JSON.stringify(entries(menu)))
        }

        function calls(session) {
            const text = TestHelper.sessionVar(session, "standin.calls")
            return text ? text.split("\n") : []
        }

        function test_addresses_data() {
            return [
                {"tag": "COM port", "address": "COM3:57600,8N1", "texts": ["57600 baud", "8 bits", "None", "1 stop"],
                    "bits": ["Data bits", "---", "*8 bits", "7 bits"],
                    "parity": ["Parity", "---", "*No parity", "Odd parity", "Even parity"],
                    "stop": ["Stop bits", "---", "*1 bit", "2 bits"]},
                {"tag": "device path", "address": "/dev/ttyUSB0:57600,8N1",
                    "texts": ["57600 baud", "8 bits", "None", "1 stop"],
                    "bits": ["Data bits", "---", "*8 bits", "7 bits"],
                    "parity": ["Parity", "---", "*No parity", "Odd parity", "Even parity"],
                    "stop": ["Stop bits", "---", "*1 bit", "2 bits"]},
                {"tag": "seven bits, even, two stop", "address": "COM12:115200,7E2",
                    "texts": ["115200 baud", "7 bits", "Even", "2 stop"],
                    "bits": ["Data bits", "---", "8 bits", "*7 bits"],
                    "parity": ["Parity", "---", "No parity", "Odd parity", "*Even parity"],
                    "stop": ["Stop bits", "---", "1 bit", "*2 bits"]},
                {"tag": "mark parity reads None, nothing checked", "address": "COM3:9600,8M1",
                    "texts": ["9600 baud", "8 bits", "None", "1 stop"],
                    "bits": ["Data bits", "---", "*8 bits", "7 bits"],
                    "parity": ["Parity", "---", "No parity", "Odd parity", "Even parity"],
                    "stop": ["Stop bits", "---", "*1 bit", "2 bits"]},
                {"tag": "malformed", "address": "COM3:fast,x", "texts": ["0 baud", "0 bits", "None", "0 stop"],
                    "bits": ["Data bits", "---", "8 bits", "7 bits"],
                    "parity": ["Parity", "---", "No parity", "Odd parity", "Even parity"],
                    "stop": ["Stop bits", "---", "1 bit", "2 bits"]}
            ]
        }

        function test_addresses(data) {
            const item = makeItem(sessionAt(data.address))
            verify(item.visible)
            compare(texts(item), data.texts)
            compare(entries(item.bitsPopup), data.bits)
            compare(entries(item.parityPopup), data.parity)
            compare(entries(item.stopPopup), data.stop)
            compare(findChild(item, "baudText").ToolTip.text, "Baud rate")
            compare(findChild(item, "bitsText").ToolTip.text, "Data bits")
            compare(findChild(item, "parityText").ToolTip.text, "Parity")
            compare(findChild(item, "stopText").ToolTip.text, "Stop bits")
            // For review: the four texts in a bar's height.
            const folder = TestHelper.artifactsFolder
            verify(folder !== "", "no artifacts folder (OSC_TEST_ARTIFACTS)")
            waitForRendering(item)
            grabImage(item).save(folder + "/serial-" + data.tag.replace(/[^A-Za-z0-9]+/g, "-") + ".png")
        }

        function test_hidden_data() {
            return [
                {"tag": "TCP address", "address": "192.168.1.5:5025", "connected": true},
                {"tag": "disconnected", "address": "COM3:57600,8N1", "connected": false}
            ]
        }

        function test_hidden(data) {
            const item = makeItem(sessionAt(data.address, data.connected))
            compare(item.visible, false)
        }

        function test_baudMenuIsFilledWhenAboutToShow() {
            const item = makeItem(sessionAt("COM3:57600,8N1"))
            compare(item.baudPopup.rates.count, 0)
            compare(entries(item.baudPopup), ["Baud rate", "---"])
            item.baudPopup.aboutToShow()
            // The terminal mode of the test database: 115200, 57600, 19200, 9600.
            compare(entries(item.baudPopup), ["Baud rate", "---", "115200", "*57600", "19200", "9600"])
            item.baudPopup.aboutToShow()
            compare(entries(item.baudPopup), ["Baud rate", "---", "115200", "*57600", "19200", "9600"])
        }

        function test_picks_data() {
            return [
                {"tag": "odd parity", "address": "COM12:115200,7E2", "menu": "parityPopup", "entry": "Odd parity",
                    "call": "terminal.setSerial(115200, 7, \"ODD\", 2)"},
                {"tag": "the value in force again", "address": "COM3:9600,8O1", "menu": "bitsPopup",
                    "entry": "8 bits", "call": "terminal.setSerial(9600, 8, \"ODD\", 1)"},
                {"tag": "no parity", "address": "COM3:9600,8E1", "menu": "parityPopup", "entry": "No parity",
                    "call": "terminal.setSerial(9600, 8, \"NONE\", 1)"},
                {"tag": "two stop bits", "address": "/dev/ttyS9:19200,8N1", "menu": "stopPopup", "entry": "2 bits",
                    "call": "terminal.setSerial(19200, 8, \"NONE\", 2)"},
                {"tag": "a rate", "address": "COM3:9600,7O2", "menu": "baudPopup", "entry": "115200",
                    "call": "terminal.setSerial(115200, 7, \"ODD\", 2)"},
                {"tag": "mark parity goes as none", "address": "COM3:9600,8M1", "menu": "stopPopup", "entry": "1 bit",
                    "call": "terminal.setSerial(9600, 8, \"NONE\", 1)"}
            ]
        }

        function test_picks(data) {
            // Without a port the module's meta command fails; the task says so.
            TestHelper.expectWarnings(/./)
            const session = sessionAt(data.address)
            const item = makeItem(session)
            const menu = item[data.menu]
            menu.aboutToShow()
            const rows = TestHelper.sessionLogRows(session).length
            pick(menu, data.entry)
            tryVerify(() => item.configTask.ready, 10000, "the task did not end")
            compare(calls(session), [data.call])
            verify(TestHelper.sessionLogRows(session).slice(rows).some(row => row.text === "terminal.setSerial"))
        }

        // The program's end of a pty: stty shows the speed and the stop
        // bits; a pty keeps no parity or data bits, the address does.
        function test_picksChangeARealLine() {
            const rig = Rig.connect(testCase, TestHelper)
            sessions.push(rig.session)
            const item = makeItem(rig.session)
            verify(item.visible)
            compare(item.address, rig.address + ":57600,8N1")
            compare(texts(item), ["57600 baud", "8 bits", "None", "1 stop"])
            const stty = () => {
                const run = TestHelper.runProgram("stty", ["-a", "-F", rig.address])
                compare(run.exitCode, 0, run.errors)
                return run.output
            }
            // The task that made a change ends after the line has it; a pick
            // while it still runs would be refused.
            const settled = () => tryVerify(() => item.configTask.ready, TestHelper.waitLimit(10000),
                                            "the task did not end")
            item.baudPopup.aboutToShow()
            pick(item.baudPopup, "19200")
            tryCompare(findChild(item, "baudText"), "text", "19200 baud", TestHelper.waitLimit(10000))
            settled()
            verify(/speed 19200 baud/.test(stty()), stty())
            verify(!/(^|\s)cstopb/.test(stty()), stty())

            pick(item.stopPopup, "2 bits")
            tryCompare(findChild(item, "stopText"), "text", "2 stop", TestHelper.waitLimit(10000))
            settled()
            verify(/(^|\s)cstopb/.test(stty()), stty())

            pick(item.parityPopup, "Odd parity")
            tryCompare(findChild(item, "parityText"), "text", "Odd", TestHelper.waitLimit(10000))
            settled()
            compare(rig.session.deviceInfo.address, rig.address + ":19200,8O2")
            compare(item.address, rig.address + ":19200,8O2")
        }
    }
}

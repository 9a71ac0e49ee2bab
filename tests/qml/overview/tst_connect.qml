import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtTest
import Oscillarium
import OscillariumTest
import "OverviewSupport.js" as Support

// The overview's connect row: which address a mode opens, in which mode and
// with which factory setting, without a tab; what it refuses; and the two
// file dialogs' folders. The staged database lists "Auto Detect" (a baud
// accepted, no factory mode), "Nimb" (no baud), "Tarn" (a baud accepted)
// and "Serial Terminal" (a baud required).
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

        name: "OverviewConnect"
        when: windowShown

        property var overview: null
        property var page: null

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
            // The page goes now, not with the engine, and nothing its rows
            // began to make is left half made.
            // Rows still being made finish first: a row that goes half made
            // can leave a load behind it.
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
            page.destroy()
            wait(0)
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
        }

        function rowOfMode(text) {
            for (var row = 0; row < page.connectModes.rowCount(); ++row) {
                if (page.connectModes.data(page.connectModes.index(row, 0), 256) === text)
                    return row
            }
            fail("no mode " + text)
        }

        function connectWith(typed, modeText, byEnter) {
            page.connectMode.currentIndex = rowOfMode(modeText)
            page.connectPort.text = typed
            if (byEnter) {
                page.connectPort.forceActiveFocus()
                keyClick(Qt.Key_Return)
            } else {
                mouseClick(page.connectButton)
            }
        }

        function test_theModeDecidesTheSerialSettings_data() {
            return [
                        {"tag": "no baud: cut", "typed": "com3:9600", "mode": "Nimb", "field": "com3", "opened": "com3"},
                        {"tag": "a device path without baud", "typed": "/dev/pts/99999:9600", "mode": "Nimb",
                            "field": "/dev/pts/99999", "opened": "/dev/pts/99999"},
                        {"tag": "baud required, none given", "typed": "COM3", "mode": "Serial Terminal",
                            "field": "COM3", "opened": ""},
                        {"tag": "baud required and given", "typed": "COM3:9600", "mode": "Serial Terminal",
                            "field": "COM3:9600", "opened": "COM3:9600"},
                        {"tag": "baud accepted", "typed": "COM3:115200", "mode": "Tarn", "field": "COM3:115200",
                            "opened": "COM3:115200"},
                        {"tag": "a TCP address where a baud is required", "typed": "127.0.0.1:5025",
                            "mode": "Serial Terminal", "field": "127.0.0.1:5025", "opened": "127.0.0.1:5025"},
                        {"tag": "no digit after COM", "typed": "COMPORT", "mode": "Serial Terminal", "field": "COMPORT",
                            "opened": "COMPORT"},
                        {"tag": "blanks only", "typed": "   ", "mode": "Nimb", "field": "   ", "opened": ""},
                    ].reduce(function (rows, row) {
                        // Each once by the button and once by Enter.
                        rows.push(Object.assign({}, row, {"byEnter": false}))
                        rows.push(Object.assign({}, row, {"tag": row.tag + " (Enter)", "byEnter": true}))
                        return rows
                    }, [])
        }

        function test_theModeDecidesTheSerialSettings(data) {
            // A failed connection attempt is logged as an error.
            TestHelper.expectWarnings(/^Session\[.*\] Log: /)
            var visibleBefore = Oscillarium.app.rowCount()
            connectWith(data.typed, data.mode, data.byEnter)
            compare(page.connectPort.text, data.field)
            var listed = Support.listedSessions(page)
            if (data.opened === "") {
                compare(listed.length, 0, "something was opened")
                return
            }
            compare(listed.length, 1)
            var session = listed[0]
            compare(session.title, data.opened)
            compare(session.visible, false, "the session got a tab")
            compare(page.selectionModel.data(page.selectionModel.index(0, 0), 512), false, "the new row is selected")
            var hint = page.connectModes.data(page.connectModes.index(rowOfMode(data.mode), 0), 257)
            tryVerify(function () { return TestHelper.sessionVar(session, "connection.detectHint") === hint }, 5000,
                      "opened with another mode")
            compare(TestHelper.sessionVar(session, "connection.useFactoryMode"), true)
        }

        function test_theFactoryBoxIsPassedAlsoWhileDisabled_data() {
            return [
                        {"tag": "a mode with factory mode, checked", "mode": "Nimb", "enabled": true, "checked": true},
                        {"tag": "a mode with factory mode, unchecked", "mode": "Nimb", "enabled": true, "checked": false},
                        {"tag": "a mode without, checked", "mode": "Auto Detect", "enabled": false, "checked": true},
                        {"tag": "a mode without, unchecked", "mode": "Tarn", "enabled": false, "checked": false},
                    ]
        }

        function test_theFactoryBoxIsPassedAlsoWhileDisabled(data) {
            TestHelper.expectWarnings(/^Session\[.*\] Log: /)
            compare(page.connectFactoryMode.checked, true, "unchecked at the start")
            page.connectMode.currentIndex = rowOfMode(data.mode)
            compare(page.connectFactoryMode.enabled, data.enabled)
            page.connectFactoryMode.checked = data.checked
            connectWith("127.0.0.1:5026", data.mode, false)
            var session = Support.listedSessions(page)[0]
            verify(session)
            tryVerify(function () {
                return TestHelper.sessionVar(session, "connection.useFactoryMode") === data.checked
            }, 5000, "the factory setting was not passed")
            compare(page.connectFactoryMode.checked, data.checked)
            compare(page.connectMode.currentIndex, rowOfMode(data.mode), "the mode changed")
        }

        function test_anAddressOpenedTwiceInOneModeGivesOneRow() {
            TestHelper.expectWarnings(/^Session\[.*\] Log: /)
            connectWith("127.0.0.1:5027", "Tarn", false)
            connectWith("127.0.0.1:5027", "Tarn", true)
            compare(Support.listedSessions(page).length, 1)
            // In another mode nothing opens.
            connectWith("127.0.0.1:5027", "Nimb", false)
            compare(Support.listedSessions(page).length, 1)
            // A new address is the last row, unselected.
            connectWith("127.0.0.1:5028", "Tarn", false)
            var listed = Support.listedSessions(page)
            compare(listed.length, 2)
            compare(listed[1].title, "127.0.0.1:5028")
            compare(page.selectionModel.anyRowsSelected, false)
            compare(page.connectPort.text, "127.0.0.1:5028", "the field was emptied")
        }

        function test_theButtonNeedsAnAddressAndEnterDoesNot() {
            compare(page.connectPort.text, "")
            compare(page.connectButton.enabled, false)
            compare(page.connectButton.text, "Connect")
            compare(page.connectButton.display, AbstractButton.IconOnly)
            compare(page.connectButton.icon.name, "play")
            compare(page.connectButton.Accessible.name, "Connect")
            page.connectPort.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(Support.listedSessions(page).length, 0)
            keyClick(Qt.Key_A)
            compare(page.connectButton.enabled, true)
            keyClick(Qt.Key_Escape)
            compare(page.connectPort.text, "")
            compare(page.connectButton.enabled, false)
        }

        function test_theModeBoxTakesTheKeyboardOnlyByTab() {
            compare(page.connectMode.focusPolicy, Qt.TabFocus)
            compare(page.connectMode.textRole, "text")
            compare(page.connectMode.valueRole, "hint")
            compare(page.connectMode.count, page.connectModes.rowCount())
        }

        function test_theFirmwareDialogOpensWhereTheLastFileWas() {
            var dialog = page.openFirmwareDialog
            compare(dialog.title, "Choose Firmware File...")
            compare(dialog.nameFilters, ["Quellstar Clock Firmware (*.cfw)", "All Files (*)"])
            compare(dialog.fileMode, FileDialog.OpenFile)
            compare(String(dialog.currentFolder), String(page.pathSupport.urlFromPath(page.pathSupport.userFolder)))
            var file = TestHelper.fixture("telemetry/two-series.csv")
            dialog.selectedFile = page.pathSupport.urlFromPath(file)
            dialog.accepted()
            var folder = file.substring(0, file.lastIndexOf("/"))
            compare(String(dialog.currentFolder), String(page.pathSupport.urlFromPath(folder)))
        }

        function test_theScriptDialogOpensInTheScriptsFolder() {
            var dialog = page.openScriptDialog
            compare(dialog.title, "Choose Script File...")
            compare(dialog.nameFilters, ["Lua Script (*.lua)", "All Files (*)"])
            compare(dialog.fileMode, FileDialog.OpenFile)
            compare(String(dialog.currentFolder), String(page.pathSupport.urlFromPath(page.pathSupport.scriptFolder)))
        }
    }
}

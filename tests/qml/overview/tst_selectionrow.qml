import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest
import "OverviewSupport.js" as Support

// The bulk selection row: the select-all box that follows the selection,
// and the bulk controls, which only emit on the hub, each once per act and
// unchanged, while any row is selected. Sessions here are on addresses
// where nothing answers; they never connect.
Item {
    id: root

    width: 1200
    height: 400

    Item {
        id: stage

        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "OverviewSelectionRow"
        when: windowShown

        property var overview: null
        property var page: null
        property int nextPort: 5300
        // Every hub signal, in order: [name, argument].
        property var emitted: []

        Connections {
            id: hubWatch

            target: null
            ignoreUnknownSignals: true

            function onClose() {
                testCase.emitted.push(["close"])
            }
            function onReconnect() {
                testCase.emitted.push(["reconnect"])
            }
            function onSetConnectMode(modeIndex) {
                testCase.emitted.push(["setConnectMode", modeIndex])
            }
            function onSetParameterName(name) {
                testCase.emitted.push(["setParameterName", name])
            }
            function onSetPollInterval(interval) {
                testCase.emitted.push(["setPollInterval", interval])
            }
            function onUseFactoryMode(enabled) {
                testCase.emitted.push(["useFactoryMode", enabled])
            }
        }

        function initTestCase() {
            overview = TestHelper.session(Oscillarium.app.openOverview())
            verify(overview !== null)
        }

        function init() {
            page = Support.makePage(testCase, stage, overview, stage)
            hubWatch.target = page.bulkActions
            emitted = []
            compare(page.selectionModel.rowCount(), 0, "a session of an earlier test is left")
        }

        function cleanup() {
            hubWatch.target = null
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

        function silentSessions(count) {
            TestHelper.expectWarnings(/^Session\[.*\] Log: /)
            var made = []
            for (var k = 0; k < count; ++k) {
                var session = TestHelper.deviceSession("127.0.0.1:" + nextPort++, 8)
                verify(session, TestHelper.lastError)
                session.autoReconnect = false
                made.push(session)
            }
            return made
        }

        // Picks an entry of a combo box's list as a user does.
        function choose(box, index) {
            mouseClick(box)
            tryCompare(box.popup, "opened", true)
            var item = box.popup.contentItem.itemAtIndex(index)
            verify(item !== null, "no entry " + index)
            mouseClick(item)
            tryCompare(box.popup, "visible", false)
        }

        // ---- the select-all box ----

        function test_anEmptyListShowsUncheckedAndSelectsNothing() {
            var box = page.selectAllBox
            compare(box.checkState, Qt.Unchecked)
            compare(page.bulkGroup.enabled, false)
            mouseClick(box)
            compare(box.checkState, Qt.Unchecked)
            compare(page.selectionModel.anyRowsSelected, false)
            compare(page.bulkGroup.enabled, false)
        }

        function test_theBoxFollowsTheSelectionAndAClickSelectsAllThenClears() {
            silentSessions(3)
            var box = page.selectAllBox
            page.selectionModel.toggleSelection(1)
            compare(box.checkState, Qt.PartiallyChecked)
            compare(page.bulkGroup.enabled, true)
            mouseClick(box)
            compare(page.selectionModel.selectedRows(), [0, 1, 2])
            compare(box.checkState, Qt.Checked)
            mouseClick(box)
            compare(page.selectionModel.anyRowsSelected, false)
            compare(box.checkState, Qt.Unchecked)
            compare(page.bulkGroup.enabled, false)
            // Changes made elsewhere still show after the clicks.
            page.selectionModel.toggleSelection(2)
            compare(box.checkState, Qt.PartiallyChecked)
            page.selectionModel.selectAll()
            compare(box.checkState, Qt.Checked)
        }

        function test_aSessionAddedToAFullSelectionLeavesItPartial() {
            silentSessions(2)
            page.selectionModel.selectAll()
            compare(page.selectAllBox.checkState, Qt.Checked)
            silentSessions(1)
            compare(page.selectAllBox.checkState, Qt.PartiallyChecked)
            compare(page.bulkGroup.enabled, true)
            // All selected sessions leave: nothing is selected any more.
            var listed = Support.listedSessions(page)
            Support.closeAll(testCase, listed.slice(0, 2))
            compare(page.selectAllBox.checkState, Qt.Unchecked)
            compare(page.bulkGroup.enabled, false)
        }

        // ---- the bulk controls ----

        function test_theControlsAreDisabledWithoutASelection() {
            silentSessions(1)
            var controls = [page.bulkParameter, page.bulkPollRate, page.bulkConnectMode, page.bulkFactoryMode,
                            page.bulkReconnect, page.bulkClose]
            controls.forEach(function (control) { compare(control.enabled, false) })
            mouseClick(page.bulkReconnect)
            mouseClick(page.bulkClose)
            mouseClick(page.bulkFactoryMode)
            compare(emitted, [])
            compare(page.bulkFactoryMode.checked, true)
            page.selectionModel.selectAll()
            controls.forEach(function (control) { compare(control.enabled, true) })
        }

        function test_eachControlEmitsItsSignalUnchanged() {
            silentSessions(1)
            page.selectionModel.selectAll()
            // Changes to the one row are no part of this test.
            page.dispatcher.model = null

            choose(page.bulkPollRate, 3)
            choose(page.bulkPollRate, 3)
            compare(page.bulkPollRate.displayText, "Poll rate...")
            choose(page.bulkPollRate, 9)
            choose(page.bulkConnectMode, 2)
            compare(page.bulkConnectMode.displayText, "Connect to device...")
            mouseClick(page.bulkFactoryMode)
            mouseClick(page.bulkFactoryMode)
            page.bulkParameter.forceActiveFocus()
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_F)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            compare(page.bulkParameter.text, "f ", "the text stays after Enter")
            keyClick(Qt.Key_Escape)
            mouseClick(page.bulkReconnect)
            mouseClick(page.bulkClose)
            compare(emitted, [
                        ["setPollInterval", 1000], ["setPollInterval", 1000], ["setPollInterval", 100000],
                        ["setConnectMode", 2],
                        ["useFactoryMode", false], ["useFactoryMode", true],
                        ["setParameterName", ""], ["setParameterName", "f "],
                        ["reconnect"], ["close"]
                    ])
            compare(page.bulkParameter.text, "", "Esc empties the field and sends nothing")
        }

        function test_theRowsLooks() {
            compare(page.bulkPollRate.count, 10)
            var rates = []
            for (var k = 0; k < page.bulkPollRate.count; ++k)
                rates.push(page.bulkPollRate.textAt(k) + "=" + page.bulkPollRate.valueAt(k))
            compare(rates, ["10 Hertz=100", "5 Hertz=200", "2 Hertz=500", "1 Hertz=1000", "2 seconds=2000",
                            "5 seconds=5000", "10 seconds=10000", "20 seconds=20000", "50 seconds=50000",
                            "100 seconds=100000"])
            compare(page.bulkConnectMode.count, page.connectModes.rowCount())
            compare(page.bulkConnectMode.textAt(2), "Tarn")
            compare(page.bulkParameter.placeholderText, "Parameter")
            compare(page.bulkFactoryMode.text, "Factory Mode")
            compare(page.bulkFactoryMode.checked, true)
            var buttons = [[page.bulkReconnect, "Reconnect selection", "play"],
                           [page.bulkClose, "Close selection", "x-small"]]
            buttons.forEach(function (b) {
                compare(b[0].text, b[1])
                compare(b[0].Accessible.name, b[1])
                compare(b[0].icon.name, b[2])
                compare(b[0].display, AbstractButton.IconOnly)
                compare(b[0].width, b[0].height, "square")
            })
            compare(page.selectAllBox.tristate, true)
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import Oscillarium
import OscillariumTest
import "OverviewSupport.js" as Support

// The overview's list and its rows: which sessions it lists, the scroll bar
// beside it and the shadows over it, a row's texts, its selection box and
// address link, a row without a session, and the overview columns a row
// loads. Devices are scripted (connected, type "scripted") or on addresses
// where nothing answers.
Item {
    id: root

    width: 1000
    height: 330

    Item {
        id: stage

        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "OverviewRows"
        when: windowShown

        property var overview: null
        property var page: null
        property var others: []
        // Each silent session its own address, so that none is reused.
        property int nextPort: 5100

        SignalSpy {
            id: focusSpy

            signalName: "focusSession"
        }

        function initTestCase() {
            overview = TestHelper.session(Oscillarium.app.openOverview())
            verify(overview !== null)
            focusSpy.target = Oscillarium.app
        }

        function init() {
            page = Support.makePage(testCase, stage, overview, stage)
            compare(page.selectionModel.rowCount(), 0, "a session of an earlier test is left")
            focusSpy.clear()
        }

        function cleanup() {
            Support.closeAll(testCase, Support.listedSessions(page).concat(others))
            others = []
            // The page goes now, not with the engine, and nothing its rows
            // began to make is left half made.
            // Rows still being made finish first: a row that goes half made
            // can leave a load behind it.
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
            page.destroy()
            wait(0)
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
        }

        // Device sessions where nothing answers: listed, never connected.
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

        function connectedScripted() {
            var session = TestHelper.scriptedSession({"record": "named"})
            verify(session, TestHelper.lastError)
            tryCompare(session.device, "isConnected", true, 20000)
            return session
        }

        // A picture of the page for review.
        function savePicture(name) {
            var folder = TestHelper.artifactsFolder
            verify(folder !== "")
            waitForRendering(stage)
            grabImage(stage).save(folder + "/" + name)
        }

        function child(row, name) {
            var found = findChild(row, name)
            verify(found !== null, "no " + name)
            return found
        }

        // Whether the group shows anything: it stays in the row while what
        // it holds hides.
        function shows(row, group) {
            const item = child(row, group)
            if (!item.visible || item.width <= 0)
                return false
            for (let k = 0; k < item.children.length; ++k) {
                if (item.children[k].visible && item.children[k].width > 0)
                    return true
            }
            return false
        }

        // ---- the list ----

        function test_everyDeviceSessionIsListedInItsOrder() {
            var device = silentSessions(1)[0]
            var hidden = silentSessions(1)[0]
            hidden.visible = false
            var plain = TestHelper.addSession("Not a device", "TestTabPlain.qml")
            var file = TestHelper.openFileSession(TestHelper.fixture("telemetry/two-series.csv"))
            verify(file, TestHelper.lastError)
            others = [plain, file]
            tryVerify(function () { return !file.fileIsOpening }, 10000)
            compare(Support.listedSessions(page), [device, hidden])
            // Opened after the page, from elsewhere: the last row, unselected.
            var later = silentSessions(1)[0]
            compare(Support.listedSessions(page), [device, hidden, later])
            compare(page.selectionModel.anyRowsSelected, false)
        }

        function test_aClosedSessionTakesItsRowAndSelection() {
            var sessions = silentSessions(3)
            page.selectionModel.toggleSelection(1)
            compare(page.selectionModel.anyRowsSelected, true)
            Support.closeAll(testCase, [sessions[1]])
            compare(Support.listedSessions(page), [sessions[0], sessions[2]])
            compare(page.selectionModel.anyRowsSelected, false)
        }

        // ---- scroll bar and shadows ----

        function test_fewRowsShowNoBarAndNoShadow() {
            silentSessions(2)
            var row = Support.builtRow(testCase, page, 0)
            compare(page.verticalScrollBar.visible, false)
            compare(page.portList.scrollbarWidth, 0)
            compare(page.portList.width, page.listArea.width)
            compare(row.width, page.listArea.width)
            compare(page.topShadow.opacity, 0)
            compare(page.bottomShadow.opacity, 0)
            compare(page.topShadow.width, page.listArea.width)
        }

        function test_moreRowsShowTheBarBesideTheListAndShadowsWhereRowsAreHidden() {
            silentSessions(12)
            var row = Support.builtRow(testCase, page, 0)
            compare(row.height, Theme.em(3))
            compare(page.portList.spacing, 1)
            verify(page.portList.contentHeight > page.portList.height)
            compare(page.verticalScrollBar.visible, true)
            compare(page.verticalScrollBar.policy, ScrollBar.AlwaysOn)
            var bar = page.verticalScrollBar.width
            verify(bar > 0)
            compare(page.portList.scrollbarWidth, bar)
            compare(page.portList.width, page.listArea.width - bar)
            compare(row.width, page.portList.width)
            // Beside the list, outside its clipping.
            compare(page.verticalScrollBar.parent, page.listArea)
            compare(page.verticalScrollBar.x, page.portList.x + page.portList.width)
            compare(page.verticalScrollBar.height, page.portList.height)
            compare(page.topShadow.width, page.portList.width)
            compare(page.bottomShadow.width, page.portList.width)
            compare(page.topShadow.fillMode, Image.Tile)
            compare(page.topShadow.height, 6)
            compare(page.bottomShadow.y + page.bottomShadow.height, page.listArea.height)

            compare([page.topShadow.opacity, page.bottomShadow.opacity], [0, 1], "at the top")
            page.portList.contentY = (page.portList.contentHeight - page.portList.height) / 2
            compare([page.topShadow.opacity, page.bottomShadow.opacity], [1, 1], "in the middle")
            page.selectionModel.toggleSelection(6)
            savePicture("scrolled.png")
            page.portList.positionViewAtEnd()
            compare([page.topShadow.opacity, page.bottomShadow.opacity], [1, 0], "at the end")
        }

        // ---- a row ----

        function test_aConnectedRowShowsTheDevice() {
            var session = connectedScripted()
            var row = Support.builtRow(testCase, page, 0)
            compare(row.session, session)
            compare(row.isConnected, true)
            compare(row.isBusy, false)
            compare(row.color, row.Universal.chromeMediumColor)
            compare(child(row, "addressLink").text, session.device.address)
            // Laid out once the row's layout has taken the texts' widths.
            tryVerify(() => shows(row, "infoGroup"), 10000, "the group never showed the device")
            compare(child(row, "serialText").text, session.deviceInfo.serial)
            compare(child(row, "typeText").text, "scripted " + session.deviceInfo.app)
            compare(child(row, "firmwareText").text, session.deviceInfo.firmware)
            // A device without columns: the texts start at the group's edge.
            compare(child(row, "serialText").x, 0)

            session.autoReconnect = false
            verify(session.device.disconnectPort())
            tryVerify(() => !shows(row, "infoGroup"), 10000, "the group still shows the device")
        }

        function test_aClickShowsTheTabAndAMiddleClickDoesNotSwitch_data() {
            return [
                        {"tag": "click", "button": Qt.LeftButton, "modifiers": Qt.NoModifier, "focus": true},
                        {"tag": "middle click", "button": Qt.MiddleButton, "modifiers": Qt.NoModifier, "focus": false},
                        {"tag": "Ctrl+click", "button": Qt.LeftButton, "modifiers": Qt.ControlModifier, "focus": false},
                    ]
        }

        function test_aClickShowsTheTabAndAMiddleClickDoesNotSwitch(data) {
            var session = silentSessions(1)[0]
            session.visible = false
            var link = child(Support.builtRow(testCase, page, 0), "addressLink")
            compare(link.Accessible.role, Accessible.Link)
            mouseClick(link, 5, link.height / 2, data.button, data.modifiers)
            compare(session.visible, true)
            compare(focusSpy.count, data.focus ? 1 : 0)
            if (data.focus)
                compare(focusSpy.signalArguments[0][0], session.sessionId)
        }

        function test_theSelectionBoxFollowsTheModel() {
            silentSessions(2)
            var row = Support.builtRow(testCase, page, 1)
            var box = child(row, "selectBox")
            compare(box.checked, false)
            mouseClick(box)
            compare(page.selectionModel.selectedRows(), [1])
            compare(row.rowSelected, true)
            compare(box.checked, true)
            // Changes made elsewhere still show.
            page.selectionModel.clearSelection()
            compare(box.checked, false)
            mouseClick(box)
            mouseClick(box)
            compare(page.selectionModel.anyRowsSelected, false)
            page.selectionModel.selectAll()
            compare(box.checked, true)
        }

        function test_aRowWithoutASessionShowsNothingAndDoesNothing() {
            var row = createTemporaryObject(page.sessionRow, page.portList, {
                                                "session": null,
                                                "rowSelected": true,
                                                "index": 0
                                            })
            verify(row !== null)
            tryCompare(row.loader, "status", Loader.Ready)
            compare(row.isConnected, false)
            compare(row.isConnecting, false)
            compare(row.isBusy, true)
            compare(row.actions, null)
            compare(child(row, "addressLink").text, "")
            verify(!shows(row, "infoGroup"))
            compare(child(row, "serialText").text, "")
            compare(child(row, "typeText").text, " ")
            compare(child(row, "firmwareText").text, "")
            mouseClick(child(row, "addressLink"))
            compare(focusSpy.count, 0)
            page.bulkActions.runLua("1")
            compare(row.highlight.running, false)
        }

        // ---- overview columns ----

        // The row's column loaders by file name, once none is loading.
        function columnLoaders(row) {
            var columns = child(row, "columns")
            var loaders = {}
            for (var k = 0; k < columns.children.length; ++k) {
                var loader = columns.children[k]
                if (loader instanceof Loader)
                    loaders[loader.toolQml] = loader
            }
            tryVerify(function () {
                return Object.keys(loaders).every(function (name) { return loaders[name].status !== Loader.Loading })
            }, 10000, "a column is still loading")
            return loaders
        }

        function test_columnsTakeTheirWidthOnlyWhileTheyShow() {
            var wide = connectedScripted()
            var hidden = connectedScripted()
            // The open page's rows of these sessions are made before the
            // entries exist, or a late one would load the missing column too.
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
            var add = function (session, name, qml, priority) {
                verify(TestHelper.addDeviceEntry("overview." + name, {"address": session.device.address}, {
                                                     "qml": qml,
                                                     "priority": priority
                                                 }), TestHelper.lastError)
            }
            add(wide, "wide", "TestColumnWide.qml", 1)
            add(wide, "hidden", "TestColumnHidden.qml", 2)
            add(wide, "missing", "TestColumnMissing.qml", 3)
            add(hidden, "hidden", "TestColumnHidden.qml", 1)
            // The rows are made now, after the entries.
            ignoreWarning(/TestColumnMissing\.qml: No such file or directory/)
            var page2 = Support.makePage(testCase, stage, overview, stage)
            // Rows still being made finish first: a row that goes half made
            // can leave a load behind it.
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
            page.destroy()
            page = page2

            var first = Support.builtRow(testCase, page, 0)
            var loaders = columnLoaders(first)
            compare(Object.keys(loaders).sort(), ["TestColumnHidden.qml", "TestColumnMissing.qml", "TestColumnWide.qml"])
            var shown = loaders["TestColumnWide.qml"]
            compare(shown.status, Loader.Ready)
            compare(shown.item.session, wide)
            tryCompare(shown, "width", 40)
            var hides = loaders["TestColumnHidden.qml"]
            compare(hides.status, Loader.Ready)
            compare(hides.item.session, wide)
            compare(hides.width, 0)
            compare(loaders["TestColumnMissing.qml"].status, Loader.Error)
            compare(loaders["TestColumnMissing.qml"].width, 0)
            // Without gaps, once laid out: the columns that take no width
            // take no place either.
            tryCompare(child(first, "columns"), "width", 40)
            compare(shown.x, 0)
            tryCompare(child(first, "serialText"), "x", 40 + 5)

            var second = Support.builtRow(testCase, page, 1)
            var hiddenOnly = columnLoaders(second)
            compare(Object.keys(hiddenOnly), ["TestColumnHidden.qml"])
            compare(hiddenOnly["TestColumnHidden.qml"].item.session, hidden)
            compare(child(second, "serialText").x, 0)
            page.connectPort.text = "COM3:9600"
            savePicture("columns.png")
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest
import "OverviewSupport.js" as Support

// A row as wide as the main window at its smallest (its minimumWidth): in
// every connection state each control it shows lies inside it, beside the
// one before; the product's name shows whole where the row has room for
// it, and is cut only where it has none, no narrower than it ever was. The
// device has an overview column, so that the row has something to hide
// when it disconnects.
Item {
    id: root

    // MainWindow.qml's minimumWidth; the page fills the window.
    width: 1050
    height: 300

    Item {
        id: stage

        width: root.width
        height: root.height
    }

    TestCase {
        id: testCase

        name: "OverviewRowWidth"
        when: windowShown

        property var overview: null
        property var page: null
        property int nextPort: 5600
        // Longer than the room the name had before it took the row's.
        readonly property string productType: "tidemark reference"
        // What a row shows, left to right.
        readonly property var parts: ["selectBox", "addressLink", "infoGroup", "typeText", "firmwareText",
            "operationText", "progressBar", "abortButton", "detectHintCombo", "authModeSwitch", "reconnectButton",
            "stopButton", "closeButton"]

        function initTestCase() {
            overview = TestHelper.session(Oscillarium.app.openOverview())
            verify(overview !== null)
        }

        function init() {
            stage.width = root.width
            page = Support.makePage(testCase, stage, overview, stage)
            compare(page.selectionModel.rowCount(), 0, "a session of an earlier test is left")
        }

        function cleanup() {
            TestHelper.releaseScript()
            Support.closeAll(testCase, Support.listedSessions(page))
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
            page.destroy()
            wait(0)
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
        }

        // A scripted session whose device has the wide test column.
        function scripted(setup) {
            const session = TestHelper.scriptedSession(Object.assign({"type": productType}, setup || {}))
            verify(session, TestHelper.lastError)
            verify(TestHelper.addDeviceEntry("overview.wide", {"address": session.device.address},
                                             {"qml": "TestColumnWide.qml", "priority": 1}), TestHelper.lastError)
            return session
        }

        function rowOf(session) {
            const index = Support.listedSessions(page).indexOf(session)
            verify(index >= 0, "not listed")
            const row = Support.builtRow(testCase, page, index)
            compare(row.session, session)
            return row
        }

        function part(row, name) {
            const found = findChild(row, name)
            verify(found !== null, "no " + name)
            return found
        }

        function savePicture(name) {
            const folder = TestHelper.artifactsFolder
            verify(folder !== "")
            waitForRendering(stage)
            grabImage(stage).save(folder + "/" + name)
        }

        // The parts the row shows, each with its extent in the row's
        // content (the row less its margins).
        function shownParts(row) {
            const content = row.loader.item
            const shown = []
            for (const name of parts) {
                const item = part(row, name)
                if (!item.visible || item.width <= 0)
                    continue
                const at = item.mapToItem(content, 0, 0)
                shown.push({"name": name, "left": at.x, "right": at.x + item.width})
            }
            return shown
        }

        // Once the row's layout has settled: every part the row shows
        // inside its content and after the one before it. The names shown.
        function checkInside(row, state) {
            const content = row.loader.item
            let shown = []
            const placed = () => {
                shown = shownParts(row)
                if (shown.some(p => p.left < 0 || p.right > content.width))
                    return false
                for (let k = 1; k < shown.length; ++k) {
                    if (shown[k].left < shown[k - 1].right)
                        return false
                }
                return true
            }
            tryVerify(placed, TestHelper.waitLimit(5000),
                      state + ": the parts never all lay inside the row's " + content.width + ", in order")
            return shown.map(p => p.name)
        }

        function test_everyStateKeepsTheControlsInsideTheRow() {
            const session = scripted()
            const row = rowOf(session)
            tryCompare(session.device, "isConnected", true, 20000)
            tryCompare(part(row, "columns"), "width", 40, 10000, "the column did not show")
            let shown = checkInside(row, "connected")
            verify(shown.indexOf("typeText") >= 0 && shown.indexOf("stopButton") >= 0, shown)
            savePicture("connected.png")

            verify(TestHelper.startScriptedOperation(session, "scripted op", true, [0.5], true), TestHelper.lastError)
            tryCompare(part(row, "progressBar"), "visible", true, 10000)
            shown = checkInside(row, "busy")
            verify(shown.indexOf("progressBar") >= 0, shown)
            TestHelper.releaseScript()
            tryCompare(session.device, "busy", false, 10000)

            session.autoReconnect = false
            verify(session.device.disconnectPort())
            tryCompare(session.device, "isConnected", false, 10000)
            shown = checkInside(row, "disconnected")
            compare(shown.filter(name => ["detectHintCombo", "authModeSwitch", "reconnectButton"].indexOf(name) >= 0),
                    ["detectHintCombo", "authModeSwitch", "reconnectButton"])
            // What the connected row showed takes no room now.
            compare(part(row, "infoGroup").width, 0)
            savePicture("disconnected.png")

            // Each attempt of the scripted device now lasts until released.
            const held = scripted({"serveWhileBuilding": true})
            const heldRow = rowOf(held)
            tryCompare(held.device, "isConnecting", true, 10000)
            shown = checkInside(heldRow, "connecting")
            verify(shown.indexOf("stopButton") >= 0, shown)

            // Lost: nothing answers at the address, and the row keeps trying.
            TestHelper.expectWarnings(/^Session\[.*\] Log: /)
            const lost = TestHelper.deviceSession("127.0.0.1:" + nextPort++, 8)
            verify(lost, TestHelper.lastError)
            const lostRow = rowOf(lost)
            tryCompare(part(lostRow, "stopButton"), "text", "Pause Reconnecting", 10000)
            shown = checkInside(lostRow, "lost")
            verify(shown.indexOf("detectHintCombo") >= 0, shown)
            savePicture("states.png")
        }

        // The product's name whole where the row has room, as wide as its
        // text; where the row has too little, cut, but no narrower than it
        // was before it took the row's room, and the row's parts inside.
        function test_theProductNameTakesTheRoomTheRowHas_data() {
            return [{"tag": "room", "type": productType, "cut": false},
                    {"tag": "no room", "type": productType.repeat(8), "cut": true}]
        }

        function test_theProductNameTakesTheRoomTheRowHas(data) {
            const session = scripted({"type": data.type})
            const row = rowOf(session)
            tryCompare(session.device, "isConnected", true, 20000)
            tryCompare(part(row, "columns"), "width", 40, 10000, "the column did not show")
            const name = part(row, "typeText")
            tryCompare(name, "text", data.type + " " + session.deviceInfo.app)
            checkInside(row, data.tag)
            compare(name.truncated, data.cut)
            verify(name.width >= Theme.em(6), name.width)
            if (!data.cut)
                compare(name.width, name.implicitWidth)
            // Cut or not, the row has no room left: its parts and the gaps
            // between them fill it.
            const shown = shownParts(row)
            const used = shown.reduce((sum, p) => sum + p.right - p.left, 0) + 5 * (shown.length - 1)
            verify(Math.abs(used - row.loader.item.width) < 1, used + " of " + row.loader.item.width)
            savePicture("name-" + data.tag + ".png")
        }
    }
}

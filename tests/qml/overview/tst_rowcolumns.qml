import QtQuick
import QtTest
import Oscillarium
import OscillariumTest
import "OverviewSupport.js" as Support

// The columns of a row whose device connects after the row was made: the
// row lays them out side by side once they show, ahead of the serial.
Item {
    id: root

    width: 1000
    height: 200

    Item {
        id: stage

        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "OverviewRowColumns"
        when: windowShown

        property var overview: null
        property var page: null

        function initTestCase() {
            overview = TestHelper.session(Oscillarium.app.openOverview())
            verify(overview !== null)
        }

        function cleanup() {
            Support.closeAll(testCase, Support.listedSessions(page))
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
            page.destroy()
            wait(0)
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
        }

        function loadersOf(columns) {
            const loaders = []
            for (let k = 0; k < columns.children.length; ++k) {
                if (columns.children[k] instanceof Loader)
                    loaders.push(columns.children[k])
            }
            return loaders
        }

        function test_columnsOfADeviceThatConnectsLater() {
            page = Support.makePage(testCase, stage, overview, stage)
            const session = TestHelper.scriptedSession({"record": "named"})
            verify(session, TestHelper.lastError)
            for (const [name, qml, priority] of [["poll", "OverviewPollInterval.qml", 1],
                                                 ["size", "OverviewTelemetrySize.qml", 2]])
                verify(TestHelper.addDeviceEntry("overview." + name, {"address": session.device.address},
                                                 {"qml": qml, "priority": priority}), TestHelper.lastError)
            const row = Support.builtRow(testCase, page, 0)
            tryCompare(session.device, "isConnected", true, 20000)
            const columns = findChild(row, "columns")
            verify(columns !== null)
            tryVerify(() => loadersOf(columns).filter(loader => loader.shown).length === 2,
                      10000, "the columns did not show")
            const loaders = loadersOf(columns)
            const widths = loaders.map(loader => loader.item.implicitWidth)
            tryCompare(columns, "width", widths[0] + widths[1])
            compare(loaders.map(loader => loader.x).sort((a, b) => a - b), [0, widths[0]])
            compare(loaders.map(loader => loader.width).sort((a, b) => a - b), widths.slice().sort((a, b) => a - b))
            tryCompare(findChild(row, "serialText"), "x", widths[0] + widths[1] + 5)
        }
    }
}

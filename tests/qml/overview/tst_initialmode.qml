import QtQuick
import QtTest
import Oscillarium
import OscillariumTest
import "OverviewSupport.js" as Support

// The mode the connect row starts on: the stored "app.detectHint", or the
// database's default mode while none is stored, else the first row. A mode
// marked default that is not the first row is added here, before any model
// reads the database, so that the default and the first row differ.
Item {
    id: root

    width: 1000
    height: 400

    TestCase {
        id: testCase

        name: "OverviewInitialMode"
        when: windowShown

        property var overview: null

        function initTestCase() {
            verify(TestHelper.addDeviceEntry("connectMode.overviewDefault", {}, {
                                                 "priority": 5,
                                                 "text": "Tessel3 by default",
                                                 "hint": "tessel3",
                                                 "default": true
                                             }), TestHelper.lastError)
            overview = TestHelper.session(Oscillarium.app.openOverview())
            verify(overview !== null)
        }

        function cleanup() {
            TestHelper.setSetting("app.detectHint", null)
        }

        function test_startsOnTheStoredHintOrTheDefault_data() {
            return [
                        {"tag": "nothing stored", "stored": null, "text": "Tessel3 by default"},
                        {"tag": "a listed hint", "stored": 8, "text": "Tarn"},
                        {"tag": "a hint no mode has", "stored": 2, "text": "Auto Detect"},
                    ]
        }

        function test_startsOnTheStoredHintOrTheDefault(data) {
            TestHelper.setSetting("app.detectHint", data.stored)
            var page = Support.makePage(testCase, root, overview, root)
            compare(page.connectModes.DefaultHint, 32)
            compare(page.connectMode.displayText, data.text)
            compare(page.connectMode.detectHint.value, data.stored === null ? 32 : data.stored)
            // A later change of the setting does not move the box, and the
            // box never writes it.
            var row = page.connectMode.currentIndex
            TestHelper.setSetting("app.detectHint", 1)
            compare(page.connectMode.currentIndex, row)
            page.connectMode.currentIndex = (row + 1) % page.connectMode.count
            compare(TestHelper.setting("app.detectHint"), 1)
        }
    }
}

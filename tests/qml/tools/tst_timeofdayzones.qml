import QtQuick
import QtTest
import Oscillarium
import OscillariumTest

// The time-of-day tool's "UTC" texts are the instant itself as UTC, in any
// time zone of the machine. ctest runs this file in three zones; each run
// writes the texts of fixed instants to "utc-texts.txt" in its artifacts
// folder, and a test after them finds the three files equal. Two instants lie
// in the hour after a daylight-saving change (Europe in March, New York in
// November).
Item {
    id: root

    width: 1000
    height: 700

    Component {
        id: toolComponent

        TimeOfDayTool {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "TimeOfDayZones"
        when: windowShown

        readonly property var instants: [
            Date.UTC(1970, 0, 1, 0, 0, 0),
            Date.UTC(2026, 2, 29, 1, 30, 15),   // Europe: summer time since 01:00 UTC
            Date.UTC(2026, 10, 1, 6, 45, 30),   // New York: standard time since 06:00 UTC
            Date.UTC(2026, 6, 4, 23, 59, 59),
            Date.UTC(2026, 11, 31, 23, 0, 1)
        ]

        function pad(n) {
            return (n < 10 ? "0" : "") + n
        }

        function test_utcTextsAreTheSameInEveryZone() {
            const session = TestHelper.addSession("Zones", "TestTabPlain.qml")
            const tool = createTemporaryObject(toolComponent, root, {"session": session, "activeTool": false})
            verify(tool)
            const pcText = findChild(tool, "pcTimeText")
            const deviceText = findChild(tool, "deviceTimeText")
            const lines = []
            for (const ms of instants) {
                const at = new Date(ms)
                tool.pcLTZ = at
                tool.setTimeDevice(ms)
                compare(deviceText.text, pcText.text, "the two rows format alike")
                // The UTC wall clock, whatever the zone.
                const clock = pad(at.getUTCHours()) + ":" + pad(at.getUTCMinutes()) + ":" + pad(at.getUTCSeconds())
                verify(pcText.text.indexOf(clock) >= 0, pcText.text + " lacks " + clock)
                verify(pcText.text.indexOf(String(at.getUTCFullYear())) >= 0, pcText.text)
                lines.push(pcText.text)
            }
            verify(TestHelper.writeTextFile(TestHelper.artifactsFolder + "/utc-texts.txt", lines.join("\n") + "\n"),
                   TestHelper.lastError)

            // "Local Time" switches its own row only, to the local text.
            const ms = instants[1]
            tool.pcLTZ = new Date(ms)
            tool.setTimeDevice(ms)
            findChild(tool, "pcTimezone").currentIndex = 1
            compare(pcText.text, new Date(ms).toLocaleString(Qt.locale(), Locale.LongFormat))
            verify(deviceText.text.indexOf("01:30:15") >= 0, deviceText.text)
            findChild(tool, "deviceTimezone").currentIndex = 1
            compare(deviceText.text, pcText.text)
        }
    }
}

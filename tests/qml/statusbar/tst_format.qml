import QtQuick
import QtTest
import Oscillarium
import OscillariumTest

// The size and capture-time texts of the status items (the module's
// StatusFormat library), against the table
// that the independent reference (format_reference.py) computed from the
// rules, and against the texts the rules name.
TestCase {
    name: "StatusFormat"
    when: windowShown

    property var reference: null

    // Sizes JSON cannot hold.
    readonly property var specialNumbers: ({
                                               "NaN": NaN,
                                               "Infinity": Infinity,
                                               "-Infinity": -Infinity
                                           })

    function initTestCase() {
        const text = TestHelper.readTextFile(TestHelper.fixture("statusbar/format-cases.json"))
        verify(text !== "", TestHelper.lastError)
        reference = JSON.parse(text)
        verify(reference.formatBytes.length > 100)
        verify(reference.formatDuration.length > 100)
    }

    function sizeOf(value) {
        return typeof value === "string" ? specialNumbers[value] : value
    }

    function test_bytesAsTheReferenceHasThem() {
        const wrong = []
        for (const c of reference.formatBytes) {
            const text = StatusFormat.formatBytes(sizeOf(c.bytes), c.decimals)
            if (text !== c.text)
                wrong.push(c.bytes + " at " + c.decimals + ": " + text + ", not " + c.text)
        }
        compare(wrong, [])
    }

    function test_durationsAsTheReferenceHasThem() {
        const wrong = []
        for (const c of reference.formatDuration) {
            const text = StatusFormat.formatDuration(c.seconds)
            if (text !== c.text)
                wrong.push(c.seconds + ": " + text + ", not " + c.text)
        }
        compare(wrong, [])
    }

    function test_bytes_data() {
        return [
            {tag: "zero", bytes: 0, text: "0 Bytes"},
            {tag: "negative", bytes: -1, text: "0 Bytes"},
            {tag: "NaN", bytes: NaN, text: "0 Bytes"},
            {tag: "Infinity", bytes: Infinity, text: "0 Bytes"},
            {tag: "no number", bytes: undefined, text: "0 Bytes"},
            {tag: "one byte", bytes: 1, text: "1 Bytes"},
            {tag: "1023", bytes: 1023, text: "1023 Bytes"},
            {tag: "1024", bytes: 1024, text: "1 KB"},
            {tag: "1536", bytes: 1536, text: "1.5 KB"},
            {tag: "a tie rounds up", bytes: 1000000, text: "976.563 KB"},
            {tag: "just below 1 MB", bytes: 1024 * 1024 - 1, text: "1023.999 KB"},
            {tag: "1 GB - 525", bytes: Math.pow(1024, 3) - 525, text: "1023.999 MB"},
            {tag: "1 GB - 524", bytes: Math.pow(1024, 3) - 524, text: "1024 MB"},
            {tag: "1 GB", bytes: Math.pow(1024, 3), text: "1 GB"},
            {tag: "1 TB stays in GB", bytes: Math.pow(1024, 4), text: "1024 GB"},
        ]
    }

    function test_bytes(data) {
        compare(StatusFormat.formatBytes(data.bytes, 3), data.text)
    }

    function test_duration_data() {
        return [
            {tag: "0", seconds: 0, text: "00m"},
            {tag: "59.9", seconds: 59.9, text: "00m"},
            {tag: "61", seconds: 61, text: "01m"},
            {tag: "3599", seconds: 3599, text: "59m"},
            {tag: "3600", seconds: 3600, text: "1h 00m"},
            {tag: "3660", seconds: 3660, text: "1h 01m"},
            {tag: "90 minutes", seconds: 5400, text: "1h 30m"},
            {tag: "25 hours", seconds: 90000, text: "25h 00m"},
        ]
    }

    function test_duration(data) {
        compare(StatusFormat.formatDuration(data.seconds), data.text)
    }
}

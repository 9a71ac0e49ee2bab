import QtQuick
import QtTest
import OscillariumChartsTest

// The chart view tests' case: every warning fails the test function it
// happens in, and the series made for a test go after it. A test file puts
// its own set-up in initChart() and cleanupChart(). A test case is never
// drawn: its file's root item holds it and the scenes the tests make.
TestCase {
    when: windowShown

    function initChart() {
    }

    function cleanupChart() {
    }

    function init() {
        failOnWarning(/./)
        initChart()
    }

    function cleanup() {
        cleanupChart()
        ChartTestData.clear()
    }

    // Saves a picture of the item to the test's artifacts folder and gives
    // the image for the test to read its pixels.
    function keepPicture(item, fileName) {
        const image = grabImage(item)
        image.save(ChartTestData.artifactsFolder + "/" + fileName)
        return image
    }
}

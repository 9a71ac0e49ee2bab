import QtQuick
import QtTest
import OscillariumTest

// The chart view tests' case: what a test made of series, held animations
// and font heights goes after it. A test file puts its own set-up in
// initChart() and cleanupChart(). A test case is never drawn: its file's
// root item holds it and the scenes the tests make.
TestCase {
    when: windowShown

    function initChart() {
    }

    function cleanupChart() {
    }

    function init() {
        initChart()
    }

    function cleanup() {
        cleanupChart()
        TestHelper.releaseAnimations()
        TestHelper.clearSeries()
        TestHelper.setEmFontHeight(0)
    }

    // Saves a picture of the item in the build tree's tests/artifacts/<test
    // case name>/ and gives the image for the test to read its pixels.
    function keepPicture(item, fileName) {
        const image = grabImage(item)
        image.save(TestHelper.artifactFolder("qml_charts_" + name) + "/" + fileName)
        return image
    }
}

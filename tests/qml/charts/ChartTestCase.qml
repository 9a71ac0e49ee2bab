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

    // How much of color covers background in pixel: the same share in all
    // three channels, as an anti-aliased edge or a translucent fill draws
    // it; 0 when the pixel is no such mix.
    function blendOf(pixel, color, background) {
        const c = Qt.color(color), b = Qt.color(background)
        const channels = [[pixel.r, c.r, b.r], [pixel.g, c.g, b.g], [pixel.b, c.b, b.b]]
        let share = -1
        for (const ch of channels) {
            if (Math.abs(ch[1] - ch[2]) > 0.2) {
                share = (ch[0] - ch[2]) / (ch[1] - ch[2])
                break
            }
        }
        if (share <= 0 || share > 1.02)
            return 0
        for (const ch of channels) {
            if (Math.abs(ch[2] + share * (ch[1] - ch[2]) - ch[0]) > 3 / 255)
                return 0
        }
        return share
    }
}

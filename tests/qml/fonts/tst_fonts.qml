import QtQuick
import QtTest
import Oscillarium
import OscillariumTest

// The program's fonts as the staged run resolves them: "Segoe UI" and
// "Courier New" do not exist here, and the run's fonts.conf binds them to
// DejaVu Sans and Liberation Mono. The requested families stay in the
// theme's fonts; what the text is drawn with is the stand-in.
TestCase {
    name: "Fonts"
    when: windowShown

    function test_requestedFamilies() {
        compare(Theme.font.family, "Segoe UI")
        compare(Theme.monoFont.family, "Courier New")
    }

    function test_resolvedFamilies_data() {
        return [
            {tag: "font", font: Theme.font, family: "DejaVu Sans", fixedPitch: false},
            {tag: "boldFont", font: Theme.boldFont, family: "DejaVu Sans", fixedPitch: false},
            {tag: "H1Font", font: Theme.H1Font, family: "DejaVu Sans", fixedPitch: false},
            {tag: "monoFont", font: Theme.monoFont, family: "Liberation Mono", fixedPitch: true},
        ]
    }

    function test_resolvedFamilies(data) {
        var info = TestHelper.fontInfo(data.font)
        compare(info.family, data.family, data.tag + " resolves to " + info.family)
        compare(info.fixedPitch, data.fixedPitch)
        // The size in whole pixels, read back in points.
        fuzzyCompare(info.pointSize, data.font.pointSize, 0.5)
    }

    function test_theRunsResolution() {
        // QT_FONT_DPI=96: a font of p points is p * 96 / 72 pixels high.
        var info = TestHelper.fontInfo(Theme.H3Font)
        compare(info.pixelSize, Math.round(Theme.H3Font.pointSize * 96 / 72))
    }
}

import QtQuick
import QtTest
import QtCharts
import Oscillarium 1.0
import OscillariumTest 1.0

// The staged application as every page sees it: the module singleton with
// the application, the documentation index and the print manager of a
// program started in its own folder; a chart; the theme's sizes.
TestCase {
    name: "Smoke"
    // The chart is drawn in the test window, once it shows.
    when: windowShown

    Component {
        id: chartComponent
        ChartView {
            width: Theme.em(40)
            height: Theme.em(20)
            LineSeries {
                XYPoint { x: 0; y: 1 }
                XYPoint { x: 1; y: 2 }
            }
        }
    }

    function test_theApplicationOfTheStagedProgram() {
        verify(Oscillarium.app !== null, "app")
        verify(Oscillarium.docManager !== null, "docManager")
        verify(Oscillarium.printManager !== null, "printManager")
        verify(TestHelper.programFolder !== "", "no staged program folder")
        compare(Oscillarium.app.logPath, TestHelper.programFolder + "/logs/oscillarium.log")
        // Start-up made the start page's session, id 1.
        compare(TestHelper.startSession().sessionId, 1)
        compare(TestHelper.startSession().qmlSource, "TabStart.qml")
    }

    function test_aChartView() {
        var chart = createTemporaryObject(chartComponent, this)
        verify(chart !== null)
        compare(chart.count, 1)
        verify(waitForRendering(chart))
    }

    function test_theThemeSizes() {
        verify(Theme.em(1) > 0, "Theme.em(1) is " + Theme.em(1))
        compare(Theme.em(2), Math.round(2 * Theme.fontHeight))
    }
}

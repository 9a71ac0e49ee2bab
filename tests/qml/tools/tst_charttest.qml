import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// The chart test tool: which parameters it charts, the title bar in a narrow
// and a wide tool, the jump to the beginning, the zoom choice, the chart's
// own shortcuts (and the ones it leaves alone), the vertical range menu, the
// summary bar's focus rule and the plot's left edge.
Item {
    id: root

    width: 1000
    height: 600

    Item {
        id: stage

        anchors.fill: parent
    }

    Component {
        id: toolComponent

        ChartTestTool {}
    }

    TestCase {
        id: testCase

        name: "ChartTestTool"
        when: windowShown

        // A session whose telemetry holds these parameters, each with a
        // series of 1001 points one second apart, and the tool on it.
        function make(names, width) {
            const session = TestHelper.addSession("Chart", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            const telemetry = TestHelper.addTelemetry(session, {type: "nimb"})
            verify(telemetry, TestHelper.lastError)
            for (const name of names) {
                const parameter = TestHelper.addParameter(telemetry, {name: name, type: "number", value: 1.5})
                verify(parameter, TestHelper.lastError)
                const points = []
                for (let i = 0; i <= 1000; ++i)
                    points.push([i, i % 7])
                verify(TestHelper.addParameterSeries(parameter, points), TestHelper.lastError)
            }
            const tool = createTemporaryObject(toolComponent, stage, {
                "session": session, "activeTool": true, "width": width || root.width, "height": root.height})
            verify(tool, "the tool was not created")
            // The bar's nested rows are placed at the next frame.
            for (const name of ["beginningButton", "xAxisUnits"]) {
                const row = findChild(tool, name).parent
                tryVerify(() => !isPolishScheduled(row) && !isPolishScheduled(row.parent), 5000, "the bar was not placed")
            }
            return tool
        }

        function child(tool, name) {
            const item = findChild(tool, name)
            verify(item, "no " + name)
            return item
        }

        function model(tool) {
            return child(tool, "chartModel")
        }

        // Waits until the model shows its data.
        function withData(tool) {
            tryVerify(() => model(tool).dataRangeX.width > 0, 10000, "no data in the chart")
            return model(tool)
        }

        function test_whatItCharts_data() {
            return [
                {tag: "the second names", names: ["LaserI", "Sig", "Temp"], first: "LaserI", second: "Sig"},
                {tag: "the other names", names: ["ClockSignal", "DCL", "Temp"], first: "ClockSignal", second: "DCL"},
                // Names that score alike: the parameter listed first wins.
                {tag: "several names", names: ["Sig", "LaserI", "DCL", "ClockSignal"], first: "LaserI", second: "Sig"},
                {tag: "in any case", names: ["laseri", "DCSIGNAL"], first: "laseri", second: "DCSIGNAL"},
                {tag: "none of them", names: ["Temp"], first: "", second: ""}
            ]
        }

        function test_whatItCharts(data) {
            const tool = make(data.names)
            compare(child(tool, "axis1").titleY, data.first)
            compare(child(tool, "axis2").titleY, data.second)
            compare(child(tool, "tileName").text, data.first)
            compare(child(tool, "valueText").visible, data.first !== "")
            const plot1 = child(tool, "axis1").plots[0]
            const plot2 = child(tool, "axis2").plots[0]
            compare(plot1.series, child(tool, "theParameter").timeSeries)
            compare(plot2.series, child(tool, "theParameter2").timeSeries)
            compare(plot1.series !== null, data.first !== "")
            compare(plot2.series !== null, data.second !== "")
            // The second parameter's points, green, without lines.
            compare(plot2.plotType, plot2.PLOT_SCATTER)
            verify(Qt.colorEqual(plot1.color, "blue") && Qt.colorEqual(plot2.color, "green"))
            compare(child(tool, "axis2").alignmentY, Qt.AlignRight)
            compare(model(tool).title, "My Chart Title")
            // A picture for review.
            if (data.first !== "" && TestHelper.artifactsFolder !== "") {
                withData(tool)
                waitForRendering(tool)
                grabImage(stage).save(TestHelper.artifactsFolder + "/" + data.tag.replace(/ /g, "-") + ".png")
            }
        }

        function test_aNarrowBarCyclesTheUnitsByItsButton() {
            const tool = make(["LaserI", "Sig"], Theme.em(37) - 1)
            const header = child(tool, "header")
            verify(header.spaceIsLimited)
            verify(!child(tool, "xAxisUnits").visible)
            verify(!child(tool, "zoomChoice").visible)
            const button = child(tool, "xUnitsButton")
            verify(button.visible)
            compare(button.icon.name, "scale-x-mode0")
            compare(model(tool).titleX, "Seconds")
            const steps = [["Minutes", 1], ["Hours", 2], ["Days", 3], ["MJD", 4], ["Log 10", 5], ["Seconds", 0]]
            for (const step of steps) {
                mouseClick(button)
                compare(model(tool).titleX, step[0])
                compare(model(tool).scalingModeX, step[1])
                compare(button.icon.name, "scale-x-mode" + step[1])
            }
            // Both clicks of a double click count.
            mouseDoubleClickSequence(button)
            compare(model(tool).titleX, "Hours")
        }

        function test_aWideBarShowsTheChoices() {
            const tool = make(["LaserI", "Sig"], Theme.em(37))
            verify(!child(tool, "header").spaceIsLimited)
            verify(child(tool, "xAxisUnits").visible)
            verify(child(tool, "zoomChoice").visible)
            verify(!child(tool, "xUnitsButton").visible)
            compare(child(tool, "xAxisUnits").displayText, "x: Seconds")
            // The bar follows the tool's width.
            tool.width = Theme.em(30)
            tryVerify(() => child(tool, "header").spaceIsLimited)
            verify(child(tool, "xUnitsButton").visible)
        }

        function test_toBeginningIsEnabledOnlyPastTheStart() {
            const tool = make(["LaserI", "Sig"])
            const chart = withData(tool)
            const button = child(tool, "beginningButton")
            compare(chart.viewRangeX.left, chart.dataRangeX.left)
            verify(!button.enabled, "enabled while the view starts at the data's start")
            chart.zoomToWidth(100)
            verify(chart.viewRangeX.left > chart.dataRangeX.left)
            verify(button.enabled)
            mouseClick(button)
            compare(chart.viewRangeX.left, chart.dataRangeX.left)
            compare(chart.viewRangeX.width, 100)
            verify(!button.enabled)
            verify(child(tool, "interactionArea").activeFocus, "the chart did not take the keys")
        }

        function test_theTrackButton() {
            const tool = make(["LaserI", "Sig"])
            const chart = withData(tool)
            const button = child(tool, "trackButton")
            // A session without a connected device.
            compare(button.text, "To end")
            chart.tracking = false
            verify(button.enabled)
            mouseClick(button)
            verify(chart.tracking)
            verify(!button.enabled)
        }

        function test_fullZoomsToTheDataWidth() {
            const tool = make(["LaserI", "Sig"])
            const chart = withData(tool)
            const zoom = child(tool, "zoomChoice")
            const choose = index => {
                mouseClick(zoom)
                tryVerify(() => zoom.popup.opened)
                const item = zoom.popup.contentItem.itemAtIndex(index)
                verify(item, "no entry " + index)
                mouseClick(item)
                tryVerify(() => !zoom.popup.visible)
            }
            choose(3)
            compare(chart.viewRangeX.width, 60)
            compare(zoom.displayText, "Zoom to...")
            choose(0)
            compare(chart.viewRangeX.width, chart.dataRangeX.width)
            compare(zoom.displayText, "Zoom to...")
            choose(2)
            compare(chart.viewRangeX.width, 600)
        }

        function test_theChartsShortcuts_data() {
            // From a view of 400 s at 300 s (data 0 to 1000 s).
            return [
                {tag: "zoom in", key: Qt.Key_Equal, left: 400, width: 200},
                {tag: "zoom out", key: Qt.Key_Minus, left: 100, width: 800},
                {tag: "zoom out fully", key: Qt.Key_0, left: 0, width: 1000},
                {tag: "home", key: Qt.Key_Home, left: 0, width: 400},
                {tag: "end", key: Qt.Key_End, left: 600, width: 400},
                {tag: "nudge left", key: Qt.Key_Left, left: 250, width: 400},
                {tag: "nudge right", key: Qt.Key_Right, left: 350, width: 400}
            ]
        }

        function test_theChartsShortcuts(data) {
            const tool = make(["LaserI", "Sig"])
            const chart = withData(tool)
            chart.tracking = false
            chart.viewRangeX = Qt.rect(300, chart.viewRangeX.y, 400, chart.viewRangeX.height)
            compare(chart.viewRangeX.left, 300)
            child(tool, "interactionArea").forceActiveFocus()
            keyClick(data.key)
            fuzzyCompare(chart.viewRangeX.left, data.left, 1e-6)
            fuzzyCompare(chart.viewRangeX.width, data.width, 1e-6)
        }

        function test_otherKeysChangeNothing() {
            const tool = make(["LaserI", "Sig"])
            const chart = withData(tool)
            chart.tracking = false
            chart.viewRangeX = Qt.rect(200, chart.viewRangeX.y, 500, chart.viewRangeX.height)
            chart.selectData(300, 400)
            const view = chart.viewRangeX
            const selection = chart.selectedData
            TestHelper.setClipboardText("untouched")
            const files = TestHelper.listFolder(TestHelper.homeFolder)
            child(tool, "interactionArea").forceActiveFocus()
            const keys = [[Qt.Key_Delete, Qt.NoModifier], [Qt.Key_C, Qt.ControlModifier],
                          [Qt.Key_C, Qt.ControlModifier | Qt.ShiftModifier],
                          [Qt.Key_S, Qt.ControlModifier | Qt.ShiftModifier], [Qt.Key_P, Qt.ControlModifier],
                          [Qt.Key_F5, Qt.NoModifier]]
            for (const key of keys) {
                keyClick(key[0], key[1])
                compare(chart.viewRangeX, view, "the view after key " + key[0])
                compare(chart.selectedData, selection, "the selection after key " + key[0])
            }
            compare(TestHelper.clipboardText(), "untouched")
            compare(TestHelper.listFolder(TestHelper.homeFolder), files)
            compare(child(tool, "axis1").rangeModeY, 0)
            verify(child(tool, "interactionArea").activeFocus)
        }

        function test_theRangeMenuSetsTheLeftAxisOnly_data() {
            return [0, 1, 2, 3, 4, 5].map(mode => ({tag: "mode " + mode, mode: mode}))
        }

        function test_theRangeMenuSetsTheLeftAxisOnly(data) {
            const tool = make(["LaserI", "Sig"])
            const axis1 = child(tool, "axis1")
            const axis2 = child(tool, "axis2")
            axis1.rangeModeY = data.mode === 0 ? 5 : 0
            child(tool, "rangeMode" + data.mode).triggered()
            compare(axis1.rangeModeY, data.mode)
            compare(axis2.rangeModeY, axis2.RANGE_Y_ALL)
            compare(child(tool, "rangeButton").icon.name, "range-y-mode" + data.mode)
        }

        function test_theSummaryBarShowsWhileTheToolHasTheFocus() {
            const outside = createTemporaryObject(focusTaker, root)
            const tool = make(["LaserI", "Sig"])
            withData(tool)
            const bar = child(tool, "summaryBar")
            outside.forceActiveFocus()
            verify(!bar.visible)
            const area = child(tool, "interactionArea")
            mousePress(area, area.width / 2, area.height / 2)
            mouseRelease(area, area.width / 2, area.height / 2)
            verify(tool.activeFocus)
            verify(bar.visible)
            outside.forceActiveFocus()
            verify(!bar.visible)
            model(tool).tracking = false
            mouseClick(child(tool, "trackButton"))
            verify(bar.visible, "the track button did not give the tool the focus")
        }

        Component {
            id: focusTaker

            Item {
                focus: true
            }
        }

        function test_thePlotBeginsTenCharactersIn() {
            const tool = make(["LaserI", "Sig"])
            withData(tool)
            const chart = child(tool, "theChart")
            verify(tool.targetPlotX > 0)
            tryCompare(tool, "fixingPlotArea", false)
            tryVerify(() => Math.floor(chart.plotArea.x) === tool.targetPlotX, 5000,
                      "the plot begins at " + chart.plotArea.x + ", not " + tool.targetPlotX)
            // The interaction layer lies over the plot area.
            const area = child(tool, "interactionArea")
            compare(area.x, Math.round(chart.plotArea.x))
            compare(area.width, Math.round(chart.plotArea.width))
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// The generic chart tool fed by Lua tasks of its session (session:plot and
// session:clearPlot): which series each plot draws, the titles, the title
// bar, the navigation over ten minutes of data, the copy of a selected
// range and where the plot begins.
Item {
    id: root

    width: 1000
    height: 600

    // Records the arrow keys that the tool passes on.
    Item {
        id: stage

        property var passedOn: []

        anchors.fill: parent
        Keys.onPressed: event => stage.passedOn.push(event.key)
    }

    Component {
        id: toolComponent

        GenericChartTool {}
    }

    Component {
        id: taskComponent

        ScriptTask {}
    }

    Component {
        id: focusTaker

        Item {
            focus: true
        }
    }

    TestCase {
        id: testCase

        name: "GenericChartTool"
        when: windowShown

        property var session: null

        function init() {
            session = TestHelper.addSession("Chart", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            stage.passedOn = []
        }

        function cleanup() {
            TestHelper.finishIncubation()
        }

        function make(width) {
            const tool = createTemporaryObject(toolComponent, stage, {
                                                   "session": session,
                                                   "activeTool": true,
                                                   "width": width || root.width,
                                                   "height": root.height
                                               })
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

        // Runs Lua code as a task of the session and returns its result.
        function lua(code) {
            const task = createTemporaryObject(taskComponent, testCase, {"session": session})
            verify(task.runScript("plot", code), "the task did not start")
            tryVerify(() => task.ready, 10000, "the task did not end")
            return task.result
        }

        // A series of the points (x, y) for x from 0 to `seconds`, 10 s apart.
        function ramp(name, seconds) {
            return "(function() local ds = DataSeries{name = '" + name + "'} for x = 0, " + seconds
                    + ", 10 do ds:appendPoint(x, math.sin(x / 60)) end return ds end)()"
        }

        function plot(tag, series) {
            return lua("return session:plot('" + tag + "', " + series + ")")
        }

        function seriesName(plot) {
            return plot.series ? plot.series.name : null
        }

        // ---- the feed ----

        function test_theSecondTagFillsInForTheFirst() {
            const tool = make()
            const plot1 = child(tool, "chartPlot1")
            const plot1b = child(tool, "chartPlot1b")
            compare(plot("chart2", "DataSeries{name = 'second', 1, 2, 3}"), true)
            compare(seriesName(plot1), "second")
            compare(plot1b.series, null)
            verify(Qt.colorEqual(plot1.color, "#0078d4"))
            compare(child(tool, "chartModel").title, "second")

            compare(plot("chart", "DataSeries{name = 'first', 4, 5, 6}"), true)
            compare(seriesName(plot1), "first")
            compare(seriesName(plot1b), "second")
            verify(Qt.colorEqual(plot1b.color, Qt.lighter("#0078d4", 0.8)), "second colour " + plot1b.color)
            verify(!Qt.colorEqual(plot1b.color, plot1.color))

            lua("session:clearPlot('chart')")
            compare(seriesName(plot1), "second")
            compare(plot1b.series, null)

            // The same on the right.
            compare(plot("chartr2", "DataSeries{name = 'r2', 1, 2}"), true)
            compare(plot("chartr", "DataSeries{name = 'r1', 1, 2}"), true)
            compare(seriesName(child(tool, "chartPlot2")), "r1")
            compare(seriesName(child(tool, "chartPlot2b")), "r2")
            verify(Qt.colorEqual(child(tool, "chartPlot2").color, "#00cc6a"))
            verify(Qt.colorEqual(child(tool, "chartPlot2b").color, Qt.lighter("#00cc6a", 0.8)))
        }

        function test_postsNoMailboxTakes() {
            // Before the tool exists: nobody takes it, and nothing is kept.
            compare(plot("chart", "DataSeries{name = 'early', 1, 2}"), false)
            const tool = make()
            const plots = ["chartPlot1", "chartPlot1b", "chartPlot2", "chartPlot2b"].map(name => child(tool, name))
            compare(plots.map(p => p.series), [null, null, null, null])
            // Other letter case, other tags.
            const refused = ["Chart", "CHARTR", "chart3", ""]
            for (const tag of refused)
                compare(plot(tag, "DataSeries{name = 'x', 1, 2}"), false, "tag '" + tag + "'")
            // A table of fewer than two points.
            compare(plot("chart", "{5}"), false)
            compare(plots.map(p => p.series), [null, null, null, null])
            compare(child(tool, "chartModel").title, "")
            compare(child(tool, "axis1").titleY, "")
        }

        function test_pointsAppendedAfterThePostAppear() {
            const tool = make()
            const result = lua("local ds = DataSeries{name = 'grows', 1, 2} "
                               + "local posted = session:plot('chart', ds) "
                               + "ds:appendPoint(2, 7) ds:appendPoint(3, 8) return posted")
            compare(result, true)
            const plot1 = child(tool, "chartPlot1")
            tryCompare(plot1.series, "maxX", 3)
            compare(child(tool, "chartModel").dataRangeX.width, 3)
        }

        function test_reposting() {
            const tool = make()
            const plot1 = child(tool, "chartPlot1")
            compare(plot("chart", "DataSeries{name = 'one', 1, 2}"), true)
            const first = plot1.series
            // A new post replaces the old series at once.
            compare(plot("chart", "DataSeries{name = 'two', 1, 2}"), true)
            compare(seriesName(plot1), "two")
            verify(plot1.series !== first)
        }

        // A series of the session's telemetry stays the telemetry's: posted
        // again it changes nothing, it may be shown by two plots, and it goes
        // with a new capture.
        function test_aTelemetrySeries() {
            const tool = make()
            const telemetry = TestHelper.addTelemetry(session, {type: "nimb"})
            verify(telemetry, TestHelper.lastError)
            const parameter = TestHelper.addParameter(telemetry, {name: "Volt", type: "number", value: 1})
            verify(parameter, TestHelper.lastError)
            const series = TestHelper.addParameterSeries(parameter, [[0, 1], [10, 2], [20, 3]])
            verify(series, TestHelper.lastError)
            const post = "telemetry:getSeries(" + series.id + ", false)"
            compare(plot("chart", post), true)
            const plot1 = child(tool, "chartPlot1")
            compare(plot1.series, series)
            compare(child(tool, "chartModel").dataRangeX.width, 20)
            const spy = createTemporaryObject(spyComponent, testCase, {
                                                  "target": child(tool, "mailboxLA"),
                                                  "signalName": "dataChanged"
                                              })
            compare(plot("chart", post), true)
            compare(plot1.series, series)
            compare(spy.count, 0)
            // The same series on both left plots, then gone with its capture.
            compare(plot("chart2", post), true)
            compare(child(tool, "chartPlot1b").series, series)
            TestHelper.deleteTelemetry(session)
            compare(plot1.series, null)
            compare(child(tool, "chartPlot1b").series, null)
            compare(child(tool, "chartModel").dataRangeX.width, 0)
            compare(child(tool, "chartModel").title, "")
        }

        Component {
            id: spyComponent

            SignalSpy {}
        }

        // ---- titles ----

        function test_titles_data() {
            // Posts of [tag, name, unit symbol]; the axis titles as the
            // symbols whose unit texts they join.
            return [
                {tag: "left and right", posts: [["chart", "Alpha", "V"], ["chart2", "Beta", "V"], ["chartr", "Gamma", ""]],
                    title: "Alpha, Beta vs. Gamma", left: ["V"], right: [], name1: "Alpha, Beta", name2: "Gamma"},
                {tag: "right alone", posts: [["chartr", "Gamma", "A"]], title: "Gamma", left: [], right: ["A"],
                    name1: "", name2: "Gamma"},
                {tag: "two rights", posts: [["chartr", "Gamma", "A"], ["chartr2", "Delta", "A"]],
                    title: "Gamma, Delta", left: [], right: ["A"], name1: "", name2: "Gamma, Delta"},
                {tag: "volts and amperes", posts: [["chart", "Alpha", "V"], ["chart2", "Beta", "A"]],
                    title: "Alpha, Beta", left: ["V", "A"], right: [], name1: "Alpha, Beta", name2: ""},
                {tag: "no units beside seconds", posts: [["chart", "Alpha", ""], ["chart2", "Beta", "s"]],
                    title: "Alpha, Beta", left: ["", "s"], right: [], name1: "Alpha, Beta", name2: ""},
                {tag: "a first without name", posts: [["chart", "", ""], ["chart2", "Beta", ""]],
                    title: ", Beta", left: [], right: [], name1: ", Beta", name2: ""},
                {tag: "a second without name", posts: [["chart", "Alpha", ""], ["chart2", "", ""], ["chartr", "Gamma", ""]],
                    title: "Alpha,  vs. Gamma", left: [], right: [], name1: "Alpha, ", name2: "Gamma"}
            ]
        }

        function test_titles(data) {
            const tool = make()
            const mailboxes = {"chart": "mailboxLA", "chart2": "mailboxLB", "chartr": "mailboxRA", "chartr2": "mailboxRB"}
            const unitTexts = {"": ""}
            for (const post of data.posts) {
                const units = post[2] ? ", units = vector(1, '" + post[2] + "')" : ""
                compare(plot(post[0], "DataSeries{name = '" + post[1] + "'" + units + ", points = {x = {0, 1}, y = {1, 2}}}"),
                        true)
                const series = child(tool, mailboxes[post[0]]).data
                verify(series)
                compare(series.units !== "", post[2] !== "", "the units of " + post[2])
                unitTexts[post[2]] = series.units
            }
            compare(child(tool, "chartModel").title, data.title)
            compare(child(tool, "axis1").titleY, data.left.map(symbol => unitTexts[symbol]).join(", "))
            compare(child(tool, "axis2").titleY, data.right.map(symbol => unitTexts[symbol]).join(", "))
            compare(child(tool, "seriesName1").text, data.name1)
            compare(child(tool, "seriesName2").text, data.name2)
        }

        function test_theBarNamesEachSide() {
            const tool = make()
            const left = [child(tool, "rangeButton1"), child(tool, "seriesName1")]
            const right = [child(tool, "rangeButton2"), child(tool, "seriesName2")]
            const header = child(tool, "header")
            const height = header.height
            verify(height > 0)
            compare(left.concat(right).map(item => item.visible), [false, false, false, false])
            plot("chart2", "DataSeries{name = 'Beta', 1, 2}")
            compare(left.map(item => item.visible), [true, true])
            compare(right.map(item => item.visible), [false, false])
            compare(child(tool, "seriesName1").text, "Beta")
            plot("chartr", "DataSeries{name = 'Gamma', 5, 1, 3}")
            compare(right.map(item => item.visible), [true, true])
            compare(child(tool, "seriesName2").text, "Gamma")
            compare(header.height, height)
            // The names stand at the outer ends.
            const xIn = name => child(tool, name).mapToItem(header, 0, 0).x
            verify(xIn("rangeButton1") < xIn("seriesName1"))
            verify(xIn("seriesName1") < xIn("xAxisUnits"))
            verify(xIn("xAxisUnits") < xIn("beginningButton"))
            verify(xIn("trackButton") < xIn("seriesName2"))
            verify(xIn("seriesName2") < xIn("rangeButton2"))
            if (TestHelper.artifactsFolder !== "") {
                waitForRendering(tool)
                grabImage(stage).save(TestHelper.artifactsFolder + "/two-sides.png")
            }
        }

        // ---- the title bar ----

        function test_theUnitsControlFollowsTheWidth_data() {
            return [
                {tag: "wide enough", width: Theme.em(37), box: true},
                {tag: "a pixel less", width: Theme.em(37) - 1, box: false}
            ]
        }

        function test_theUnitsControlFollowsTheWidth(data) {
            const tool = make(data.width)
            compare(child(tool, "header").width, data.width)
            compare(child(tool, "xAxisUnits").visible, data.box)
            compare(child(tool, "zoomChoice").visible, data.box)
            compare(child(tool, "xUnitsButton").visible, !data.box)
            verify(child(tool, "beginningButton").visible && child(tool, "trackButton").visible)
        }

        function test_theUnitsToggle() {
            const tool = make(Theme.em(30))
            const area = child(tool, "interactionArea")
            area.forceActiveFocus()
            const units = child(tool, "xAxisUnits")
            const button = child(tool, "xUnitsButton")
            const model = child(tool, "chartModel")
            units.currentIndex = 5
            compare(model.titleX, "Log 10")
            compare(model.scalingModeX, 5)
            compare(button.icon.name, "scale-x-mode5")
            mouseClick(button)
            compare(model.titleX, "Seconds")
            compare(model.scalingModeX, 0)
            mouseDoubleClickSequence(button)
            compare(model.titleX, "Hours")
            compare(model.scalingModeX, 2)
            verify(area.activeFocus, "the toggle took the focus")
            // The box, once shown again, holds the entry reached.
            tool.width = Theme.em(40)
            tryVerify(() => units.visible)
            compare(units.displayText, "x: Hours")
        }

        function test_aRangeChoiceSetsItsOwnAxis_data() {
            return [
                {tag: "left logarithmic", menu: "yModePopup1", mode: 5, own: "axis1", other: "axis2",
                    button: "rangeButton1"},
                {tag: "right 3 sigma", menu: "yModePopup2", mode: 3, own: "axis2", other: "axis1",
                    button: "rangeButton2"}
            ]
        }

        function test_aRangeChoiceSetsItsOwnAxis(data) {
            const tool = make()
            const button = child(tool, data.button)
            compare(button.icon.name, "range-y-mode0")
            findChild(child(tool, data.menu), "rangeMode" + data.mode).triggered()
            compare(child(tool, data.own).rangeModeY, data.mode)
            compare(child(tool, data.other).rangeModeY, 0)
            compare(button.icon.name, "range-y-mode" + data.mode)
        }

        // The bar's boxes and menus leave the keys with the chart.
        function test_theBarTakesNoFocus() {
            const tool = make()
            withTenMinutes(tool)
            const area = child(tool, "interactionArea")
            mouseClick(area, area.width / 2, area.height / 2)
            verify(area.activeFocus)
            choose(child(tool, "xAxisUnits"), 1)
            compare(child(tool, "chartModel").titleX, "Minutes")
            choose(child(tool, "zoomChoice"), 3)
            compare(child(tool, "chartModel").viewRangeX.width, 60)
            findChild(child(tool, "yModePopup2"), "rangeMode2").triggered()
            verify(area.activeFocus, "the focus moved to " + (tool.Window.activeFocusItem || "nothing"))
        }

        // ---- navigation on ten minutes of data ----

        function withTenMinutes(tool) {
            compare(plot("chart", ramp("ten", 600)), true)
            const model = child(tool, "chartModel")
            compare(model.dataRangeX.width, 600)
            compare(model.viewRangeX.width, 600)
            verify(model.tracking)
            return model
        }

        function choose(zoom, index) {
            mouseClick(zoom)
            tryVerify(() => zoom.popup.opened)
            const item = zoom.popup.contentItem.itemAtIndex(index)
            verify(item, "no entry " + index)
            mouseClick(item)
            tryVerify(() => !zoom.popup.visible)
        }

        function test_zoomChoices() {
            const tool = make()
            const model = withTenMinutes(tool)
            const zoom = child(tool, "zoomChoice")
            // One hour is cut to the data.
            choose(zoom, 1)
            compare(model.viewRangeX.x, 0)
            compare(model.viewRangeX.width, 600)
            // While following, the newest ten minutes, and it keeps following.
            choose(zoom, 2)
            compare(model.viewRangeX.width, 600)
            verify(model.tracking)
            compare(plot("chart", ramp("twenty", 1200)), true)
            compare(model.viewRangeX.x, 600)
            compare(model.viewRangeX.width, 600)
            // Not following: one minute from the left edge.
            model.viewRangeX = Qt.rect(100, 0, 400, 1)
            verify(!model.tracking)
            choose(zoom, 3)
            compare(model.viewRangeX.x, 100)
            compare(model.viewRangeX.width, 60)
            compare(zoom.displayText, "Zoom to...")
            // The box gave the chart no keys.
            verify(!child(tool, "interactionArea").activeFocus)
        }

        function test_keys_data() {
            // From a view of 200 s at 200 s, not following.
            return [
                {tag: "zoom in", key: Qt.Key_Equal, left: 250, width: 100},
                {tag: "zoom out", key: Qt.Key_Minus, left: 100, width: 400},
                {tag: "zoom out fully", key: Qt.Key_0, left: 0, width: 600, tracking: true},
                {tag: "home", key: Qt.Key_Home, left: 0, width: 200, passedOn: false},
                {tag: "ctrl+home", key: Qt.Key_Home, modifiers: Qt.ControlModifier, left: 200, width: 200},
                {tag: "end", key: Qt.Key_End, left: 400, width: 200, tracking: true},
                {tag: "shift+end", key: Qt.Key_End, modifiers: Qt.ShiftModifier, left: 200, width: 200},
                {tag: "nudge right", key: Qt.Key_Right, left: 225, width: 200, passedOn: true},
                {tag: "nudge left at the start", key: Qt.Key_Left, start: 0, left: 0, width: 200, passedOn: true}
            ]
        }

        function test_keys(data) {
            const tool = make()
            const model = withTenMinutes(tool)
            model.viewRangeX = Qt.rect(data.start !== undefined ? data.start : 200, 0, 200, 1)
            verify(!model.tracking)
            const area = child(tool, "interactionArea")
            // Nothing acts before the chart has the focus.
            keyClick(data.key, data.modifiers || Qt.NoModifier)
            compare(model.viewRangeX.width, 200)
            stage.passedOn = []
            mouseClick(area, area.width / 2, area.height / 2)
            verify(area.activeFocus)
            keyClick(data.key, data.modifiers || Qt.NoModifier)
            fuzzyCompare(model.viewRangeX.x, data.left, 1e-6)
            fuzzyCompare(model.viewRangeX.width, data.width, 1e-6)
            compare(model.tracking, data.tracking === true)
            compare(child(tool, "trackButton").enabled, data.tracking !== true)
            if (data.passedOn !== undefined)
                compare(stage.passedOn.indexOf(data.key) >= 0, data.passedOn)
        }

        function test_theButtons() {
            const tool = make()
            const beginning = child(tool, "beginningButton")
            const track = child(tool, "trackButton")
            const model = child(tool, "chartModel")
            // Nothing to move yet.
            verify(!beginning.enabled)
            verify(track.enabled)
            mouseClick(track)
            verify(model.tracking)
            verify(!track.enabled)
            withTenMinutes(tool)
            model.viewRangeX = Qt.rect(300, 0, 100, 1)
            verify(beginning.enabled && track.enabled)
            mouseClick(beginning)
            compare(model.viewRangeX.x, 0)
            compare(model.viewRangeX.width, 100)
            verify(!beginning.enabled)
            // The keys work at once.
            keyClick(Qt.Key_Equal)
            compare(model.viewRangeX.width, 50)
            mouseClick(track)
            compare(model.viewRangeX.x + model.viewRangeX.width, 600)
            verify(!track.enabled)
            verify(child(tool, "interactionArea").activeFocus)
        }

        function test_theTrackButtonNamesTheConnection() {
            const tool = make()
            const track = child(tool, "trackButton")
            compare(track.text, "To end")
            verify(TestHelper.setDeviceConnected(session, true), TestHelper.lastError)
            compare(track.text, "Track live data stream")
            verify(TestHelper.setDeviceConnected(session, false), TestHelper.lastError)
            compare(track.text, "To end")
        }

        function test_theSummaryStripShowsWhileTheToolHoldsTheFocus() {
            const outside = createTemporaryObject(focusTaker, root)
            const tool = make()
            const strip = child(tool, "summaryBar")
            const area = child(tool, "interactionArea")
            // Focus without data: nothing to show.
            mouseClick(area, area.width / 2, area.height / 2)
            verify(tool.activeFocus)
            verify(!strip.visible)
            // Data on one X value only have no width.
            plot("chart", "{points = {x = {5, 5}, y = {1, 2}}}")
            verify(!strip.visible)
            withTenMinutes(tool)
            verify(strip.visible)
            outside.forceActiveFocus()
            verify(!strip.visible)
        }

        function test_theMetricsFollowTheFirstSeries() {
            const tool = make()
            const metrics = child(tool, "chartMetrics")
            compare(plot("chartr", "DataSeries{name = 'right', 1, 2}"), true)
            compare(metrics.plot, child(tool, "chartPlot2"))
            compare(plot("chart", "DataSeries{name = 'left', 1, 2}"), true)
            compare(metrics.plot, child(tool, "chartPlot1"))
            lua("session:clearPlot('chart')")
            compare(metrics.plot, child(tool, "chartPlot2"))
        }

        // ---- copying a selected range ----

        function test_ctrlCCopiesTheSelectedRangeOfTheMeasuredSeries() {
            const tool = make()
            compare(plot("chartr", "{points = {x = {0, 10, 20, 30, 40}, y = {9, 9, 9, 9, 9}}}"), true)
            compare(plot("chart", "{points = {x = {0, 10, 20, 30, 40}, y = {1, 2, 3, 4, 5}}}"), true)
            const model = child(tool, "chartModel")
            model.selectData(10, 30)
            TestHelper.clearClipboard()
            const area = child(tool, "interactionArea")
            area.forceActiveFocus()
            keyClick(Qt.Key_C, Qt.ControlModifier)
            tryVerify(() => TestHelper.clipboardText() !== "", 10000, "nothing was copied")
            const lines = TestHelper.clipboardText().split(/\r?\n/).filter(line => line !== "")
            // A line of column titles, then x and y.
            const points = lines.slice(1).map(line => line.split(",").map(Number))
            compare(points, [[10, 2], [20, 3], [30, 4]])
            tryCompare(session, "fileIsWriting", false, 10000)
        }

        // ---- where the plot begins ----

        function test_thePlotBeginsAtItsTarget_data() {
            // Labels from "0.6" to "1.4" are narrower than the target,
            // labels from "1E+09" to "2E+09" wider.
            return [
                {tag: "labels near 1", y: "0.6, 1.4", wide: false},
                {tag: "labels near 1e9", y: "1e9, 2e9", wide: true}
            ]
        }

        function test_thePlotBeginsAtItsTarget(data) {
            const tool = make()
            compare(plot("chart", "{points = {x = {0, 60}, y = {" + data.y + "}}}"), true)
            const chart = child(tool, "theChart")
            verify(tool.targetPlotX > 0)
            if (data.wide) {
                // The margin stops at 0 and the labels push the plot right.
                tryVerify(() => !tool.fixingPlotArea && chart.margins.left === 0
                          && Math.floor(chart.plotArea.x) > tool.targetPlotX + 1, 5000, "the margin did not go to 0")
            } else {
                tryVerify(() => !tool.fixingPlotArea && Math.abs(Math.floor(chart.plotArea.x) - tool.targetPlotX) <= 1,
                          5000, "the plot does not begin at " + tool.targetPlotX)
                verify(chart.margins.left > 0)
            }
            const area = child(tool, "interactionArea")
            compare(area.x, Math.round(chart.plotArea.x))
            compare(area.width, Math.round(chart.plotArea.width))
        }
    }
}

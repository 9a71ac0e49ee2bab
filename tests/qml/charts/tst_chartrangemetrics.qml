import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// The info box as the interaction area carries it: its buttons, where it
// stands, what its requests do, and the five range metrics with their delay
// and their drawing. The chart model's plot shows y = x for x from 0 to
// 1000, the view is on 0..1000, and the area (300 by 200 at (20, 20)) has
// the scene's metrics object unless a test says otherwise.
Item {
    id: stage

    width: 400
    height: 300

    ChartTestCase {
        id: testCase

        name: "ChartRangeMetrics"

        property var scene: null
        property ChartInteractionArea area: null
        property ChartModel model: null
        property ChartInfoBox box: null
        property var log: []
        readonly property var keys: ["avg", "slope", "sd", "max", "min"]

        Component {
            id: sceneComponent

            ChartAreaScene {}
        }

        function initChart() {
            scene = createTemporaryObject(sceneComponent, stage)
            area = scene.area
            model = scene.model
            box = findChild(area, "infoBox")
            scene.plot.series = TestHelper.addRampSeries(1001, 0, 1, 0, 1)
            model.viewRangeX = Qt.rect(0, 0, 1000, 1)
            area.metrics = scene.metrics
            area.allowSelection = true
            log = []
            for (const name of ["shortcutCopyData", "shortcutRefresh", "setRangeMetric"]) {
                const signalName = name
                area[signalName].connect(function () {
                    log.push([signalName].concat(Array.prototype.slice.call(arguments)))
                })
            }
        }

        function calculator(key) {
            return box[key + "Metric"]
        }

        function valueText(key) {
            return findChild(box, key + "Value").text
        }

        // A box that has just come up is laid out at its next polish, as
        // before the frame that first shows it.
        function settle() {
            waitForItemPolished(findChild(box, "textColumn").parent)
        }

        // A layer drawn by the software renderer shows new content from the
        // next frame on: the second picture is the current one.
        function picture(fileName) {
            grabImage(scene)
            return keepPicture(scene, fileName)
        }

        function button(name) {
            return findChild(box, name)
        }

        function shownButtons() {
            const names = ["clearButton", "bitfieldButton", "zoomButton", "refreshButton", "copyButton"]
            return names.filter(name => button(name).visible)
        }

        // Rests the pointer on the box so that its buttons show, laid out.
        function hoverBox() {
            mouseMove(box, 3, 3)
            verify(box.containsMouse)
            waitForItemPolished(findChild(box, "buttonsColumn").parent)
        }

        // ---- buttons ----

        function test_cursorButtons() {
            model.select(0.5, 0.5)
            hoverBox()
            compare(shownButtons(), ["clearButton"], "no bit-field button: the series has no parameter")
        }

        function test_rangeButtons_data() {
            return [
                {tag: "both", zoom: true, refresh: true, expect: ["clearButton", "zoomButton", "refreshButton",
                                                                  "copyButton"]},
                {tag: "zoom only", zoom: true, refresh: false, expect: ["clearButton", "zoomButton", "copyButton"]},
                {tag: "refresh only", zoom: false, refresh: true, expect: ["clearButton", "refreshButton",
                                                                           "copyButton"]},
                {tag: "neither", zoom: false, refresh: false, expect: ["clearButton", "copyButton"]},
            ]
        }

        function test_rangeButtons(data) {
            area.allowZoomAndPan = data.zoom
            area.refreshEnabled = data.refresh
            model.select(0.2, 0.6)
            hoverBox()
            compare(shownButtons(), data.expect)
        }

        function test_buttonsAreFlatIconsWithToolTips() {
            area.refreshEnabled = true
            model.select(0.2, 0.6)
            hoverBox()
            const labels = {clearButton: ["Clear selection", "x-small"], zoomButton: ["Zoom to selection", "zoom-in"],
                refreshButton: ["Refresh selection", "zoom-dots"], copyButton: ["Copy selected data", "clipboard"]}
            for (const name in labels) {
                const b = button(name)
                compare(b.text, labels[name][0], name)
                compare(b.icon.name, labels[name][1], name)
                verify(b.flat, name)
                compare(b.padding, 0, name)
                compare(b.focusPolicy, Qt.NoFocus, name)
                compare(b.display, AbstractButton.IconOnly, name)
                compare(b.ToolTip.text, b.text, name)
                compare(b.ToolTip.delay, 1000, name)
                compare(b.ToolTip.timeout, 5000, name)
                compare(b.Accessible.name, b.text, name)
            }
        }

        // A series of a parameter whose description lists bits.
        function bitfieldSeries() {
            const telemetry = TestHelper.addTelemetry(TestHelper.startSession(), {type: "nimb"})
            verify(telemetry, TestHelper.lastError)
            const alarm = TestHelper.addParameter(telemetry, {name: "Alarm", type: "number", value: 34})
            verify(alarm, TestHelper.lastError)
            const series = TestHelper.addParameterSeries(alarm, [[0, 34], [500, 32], [1000, 2]])
            verify(series, TestHelper.lastError)
            verify(series.parameter === alarm)
            return series
        }

        function test_bitfieldButtonForACursorOnABitField() {
            scene.plot.series = bitfieldSeries()
            model.viewRangeX = Qt.rect(0, 0, 1000, 1)
            model.selectData(600, 600)
            hoverBox()
            compare(shownButtons(), ["clearButton", "bitfieldButton"])
            compare(button("bitfieldButton").fieldValue, 32, "the value at the cursor")
            model.selectData(200, 600)
            compare(shownButtons(), ["clearButton", "zoomButton", "copyButton"], "a range")
            model.selectData(600, 600)
            compare(shownButtons(), ["clearButton", "bitfieldButton"], "back to a cursor")
            area.metrics = null
            compare(shownButtons(), ["clearButton"], "without metrics")
            TestHelper.deleteTelemetry(TestHelper.startSession())
        }

        function test_columnShowsWhileHoveredOrTheMenuShows() {
            model.select(0.5, 0.5)
            const column = findChild(box, "buttonsColumn")
            verify(!column.visible)
            hoverBox()
            verify(column.visible)
            mouseMove(area, 290, 190)
            verify(!box.containsMouse)
            verify(!column.visible)
            button("bitfieldButton").menuShowing = true
            verify(column.visible, "the bit menu is open")
            button("bitfieldButton").menuShowing = false
            verify(!column.visible, "hides when the menu closes")
        }

        function test_eachClickEmitsOneSignalAndTheAreaKeepsTheFocus_data() {
            return [
                {tag: "copy", button: "copyButton", expect: [["shortcutCopyData", 200, 600]]},
                {tag: "refresh", button: "refreshButton", expect: [["shortcutRefresh", 200, 600]]},
                {tag: "zoom", button: "zoomButton", expect: [], view: [200, 400]},
                {tag: "clear", button: "clearButton", expect: [], cleared: true},
            ]
        }

        function test_eachClickEmitsOneSignalAndTheAreaKeepsTheFocus(data) {
            area.refreshEnabled = true
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy {}", testCase)
            spy.target = box
            spy.signalName = {copyButton: "copySelection", refreshButton: "refreshSelection",
                zoomButton: "zoomToSelection", clearButton: "clearSelection"}[data.button]
            model.selectData(200, 600)
            area.forceActiveFocus()
            hoverBox()
            const b = button(data.button)
            mouseClick(b, b.width / 2, b.height / 2, Qt.LeftButton)
            compare(spy.count, 1)
            compare(log, data.expect)
            verify(area.activeFocus, "the area keeps the focus")
            if (data.view) {
                compare(model.viewRangeX.x, data.view[0])
                compare(model.viewRangeX.width, data.view[1])
            }
            compare(model.selectionActive, !data.cleared)
        }

        // ---- placement ----

        function test_placedRightOfTheCursor() {
            model.select(0.2, 0.2)
            compare(box.cursorAx, 60)
            compare(box.x, 60 + Theme.em(0.5))
            compare(box.y, Theme.em(0.5))
            compare(box.layoutDirection, Qt.LeftToRight)
            hoverBox()
            compare(box.x, 60 + Theme.em(0.5), "the buttons grow rightward")
        }

        function test_exactFitGoesLeft() {
            model.select(0, 0)
            compare(box.cursorAx, 0)
            area.width = Theme.em(0.5) + box.maximumWidth
            // The cursor stays at column 0 whatever the width.
            compare(box.cursorAx, 0)
            verify(!box.layoutRightward)
            compare(box.layoutDirection, Qt.RightToLeft)
            compare(box.x, -(Theme.em(0.5) + box.width))
            area.width += 1
            verify(box.layoutRightward)
            compare(box.x, Theme.em(0.5))
        }

        function test_onTheLeftTheRightEdgeStays() {
            model.select(0.9, 0.9)
            compare(box.cursorAx, 270)
            verify(!box.layoutRightward)
            const rightEdge = 270 - Theme.em(0.5)
            compare(box.x + box.width, rightEdge)
            const narrow = box.width
            hoverBox()
            verify(box.width > narrow, "the buttons widen the box")
            compare(box.x + box.width, rightEdge)
        }

        function test_cursorOutOfView_data() {
            return [
                {tag: "beyond the right", select: [1.2, 1.2], ax: 300},
                {tag: "at the right edge", select: [1, 1], ax: 300},
                {tag: "beyond the left", select: [-0.4, -0.4], ax: 0},
            ]
        }

        function test_cursorOutOfView(data) {
            area.width = 300.7
            model.select(data.select[0], data.select[1])
            compare(box.cursorAx, data.ax)
            verify(box.visible)
            if (data.ax === 0)
                compare(box.x, Theme.em(0.5))
            else
                compare(box.x + box.width, data.ax - Theme.em(0.5))
        }

        function test_tooNarrowGoesLeftOfTheArea() {
            area.width = 40
            model.select(0.5, 0.5)
            verify(!box.layoutRightward)
            verify(box.x < 0)
        }

        // Values too wide for the area are cut short, so that the box with
        // its buttons is never wider than the area, its whole values in
        // their tool tips.
        function test_longValuesStayWithinTheArea_data() {
            return [
                {tag: "cursor near the left", at: 100, select: 0},
                {tag: "cursor in the middle", at: 500, select: 0},
                {tag: "cursor near the right", at: 900, select: 0},
                {tag: "range in the middle", at: 500, select: 50},
                {tag: "range near the right", at: 850, select: 100},
            ]
        }

        function test_longValuesStayWithinTheArea(data) {
            scene.plot.series = TestHelper.addRampSeries(1001, 0, 1, -0.001681682, -1.234567891)
            model.viewRangeX = Qt.rect(0, 0, 1000, 1)
            area.width = 160
            model.selectData(data.at, data.at + data.select)
            hoverBox()
            settle()
            verify(box.width <= area.width - Theme.em(0.5), "width " + box.width)
            const value = findChild(box, data.select ? "minValue" : "yValue")
            verify(value.text.endsWith("\u2026") || value.text === value.ToolTip.text, value.text)
            verify(value.ToolTip.text.startsWith("-"), value.ToolTip.text)
        }

        // ---- handlers ----

        function test_copyMatchesCtrlC() {
            model.selectData(250, 750)
            area.forceActiveFocus()
            keyClick(Qt.Key_C, Qt.ControlModifier)
            hoverBox()
            const b = button("copyButton")
            mouseClick(b, b.width / 2, b.height / 2, Qt.LeftButton)
            compare(log.length, 2)
            compare(log[0], log[1])
            compare(log[0], ["shortcutCopyData", 250, 750])
        }

        function test_refreshPassesTheSelectionAndF5TheData() {
            area.refreshEnabled = true
            model.selectData(250, 750)
            area.forceActiveFocus()
            keyClick(Qt.Key_F5)
            hoverBox()
            const b = button("refreshButton")
            mouseClick(b, b.width / 2, b.height / 2, Qt.LeftButton)
            compare(log, [["shortcutRefresh", 0, 1000], ["shortcutRefresh", 250, 750]])
        }

        function test_zoomToSelection_data() {
            return [
                {tag: "wide", select: [300, 700], view: [300, 400]},
                {tag: "narrower than minViewX", select: [500, 500.5], minView: 10, view: [495.25, 10]},
            ]
        }

        function test_zoomToSelection(data) {
            if (data.minView)
                model.minViewX = data.minView
            model.selectData(data.select[0], data.select[1])
            box.zoomToSelection()
            fuzzyCompare(model.viewRangeX.x, data.view[0], 1e-9)
            fuzzyCompare(model.viewRangeX.width, data.view[1], 1e-9)
            compare(model.selectedData.x, data.select[0], "the selection stays")
        }

        function test_metricChoiceRoundTrip() {
            model.select(0.2, 0.6)
            settle()
            mouseClick(findChild(box, "maxTitle"), 5, 5, Qt.LeftButton)
            compare(log, [["setRangeMetric", "max"]])
            verify(!findChild(box, "maxTitle").font.bold, "not before the user feeds it back")
            area.rangeMetric = "max"
            verify(findChild(box, "maxTitle").font.bold)
        }

        // ---- metrics ----

        // The calculators of the test's own, bound to the same metrics object.
        Component {
            id: ownCalculators

            QtObject {
                property ChartMetrics metrics
                property ChartMetricsAverage avg: ChartMetricsAverage {
                    enabled: true
                }
                property ChartMetricsSlope slope: ChartMetricsSlope {
                    enabled: true
                }
                property ChartMetricsStdDev sd: ChartMetricsStdDev {
                    enabled: true
                }
                property ChartMetricsMax max: ChartMetricsMax {
                    enabled: true
                }
                property ChartMetricsMin min: ChartMetricsMin {
                    enabled: true
                }
                Component.onCompleted: {
                    for (const c of [avg, slope, sd, max, min])
                        c.metrics = metrics
                }
            }
        }

        function test_rowsShowTheCalculatorsValues_data() {
            return [
                {tag: "inside", window: [100, 300]},
                {tag: "from the start", window: [0, 50]},
                {tag: "between samples", window: [12.5, 87.5]},
                {tag: "past the last sample", window: [60, 160]},
                {tag: "wholly past the last sample", window: [120, 200]},
            ]
        }

        function test_rowsShowTheCalculatorsValues(data) {
            scene.plot.series = TestHelper.addSeries([[0, 3], [10, 5], [20, -1], [40, 8], [70, 8], [100, 2],
                                                      [100.5, 4]])
            model.viewRangeX = Qt.rect(0, 0, 200, 1)
            const own = createTemporaryObject(ownCalculators, testCase, {metrics: scene.metrics})
            model.selectData(data.window[0], data.window[1])
            tryVerify(() => keys.every(key => valueText(key) !== "---"), 5000, "all five after the pause")
            compare(valueText("avg"), Theme.numberFormat(own.avg.average, "%.7g"))
            compare(valueText("slope"), Theme.numberFormat(own.slope.slope, "%.4g"))
            compare(valueText("sd"), Theme.numberFormat(own.sd.deviation, "%.7g"))
            compare(valueText("max"), Theme.numberFormat(own.max.maximum.y, "%.7g"))
            compare(valueText("min"), Theme.numberFormat(own.min.minimum.y, "%.7g"))
        }

        // A drag by select() steps, with "avg" chosen: each step restarts the
        // delay, so the other four wait (checked right after each step,
        // before the timer could fire).
        function test_onlyTheChosenMetricFollowsADrag() {
            area.rangeMetric = "avg"
            model.select(0.1, 0.3)
            tryVerify(() => keys.every(key => valueText(key) !== "---"), 5000)
            const spies = {}
            for (const key of ["slope", "sd", "max", "min"]) {
                spies[key] = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"pathChanged\" }",
                                                      testCase)
                spies[key].target = calculator(key)
            }
            let last = 0
            for (let step = 0; step < 8; ++step) {
                model.select(0.1, 0.35 + step * 0.05)
                if (step === 0) {
                    for (const key in spies)
                        spies[key].clear()
                }
                last = Date.now()
                compare(valueText("avg"), Theme.numberFormat(calculator("avg").average, "%.7g"), "step " + step)
                // The held mean of y = x from 100: the samples are whole x.
                fuzzyCompare(calculator("avg").average, (100 + 350 + step * 50) / 2 - 0.5, 1e-9, "avg follows")
                for (const key of ["slope", "sd", "max", "min"])
                    compare(valueText(key), "---", key + ", step " + step)
                wait(20)
            }
            for (const key in spies)
                compare(spies[key].count, 0, key + " drew nothing during the drag")
            tryVerify(() => keys.every(key => valueText(key) !== "---"), 5000, "all five after the pause")
            verify(Date.now() - last >= 200, "not before the pause: " + (Date.now() - last) + " ms")
            for (const key in spies)
                verify(spies[key].count > 0, key + " computed after the pause")
            compare(valueText("max"), "700")
        }

        function test_ctrlAComputesTheChosenMetricAtOnce() {
            area.rangeMetric = "slope"
            area.forceActiveFocus()
            keyClick(Qt.Key_A, Qt.ControlModifier)
            verify(area.rangeSelected)
            compare(valueText("slope"), "1")
            for (const key of ["avg", "sd", "max", "min"])
                compare(valueText(key), "---", key)
            tryVerify(() => keys.every(key => valueText(key) !== "---"), 5000)
            compare(valueText("avg"), "499.5")
        }

        function test_switchingTheMetricDuringADrag() {
            area.rangeMetric = "avg"
            model.select(0.1, 0.3)
            model.select(0.1, 0.4)
            compare(valueText("max"), "---")
            area.rangeMetric = "max"
            compare(valueText("max"), "400", "the new one at once")
            compare(valueText("avg"), "---", "the former one waits")
            compare(findChild(area, "maxLine").pathElements[0].path.length, 2, "and is drawn at once")
        }

        function test_unknownMetricLetsAllWait() {
            area.rangeMetric = "Avg"
            model.select(0.1, 0.3)
            for (const key of keys)
                compare(valueText(key), "---", key)
            tryVerify(() => keys.every(key => valueText(key) !== "---"), 5000)
            for (const line of ["avgLine", "linearFit", "sdLine", "maxLine", "minLine"])
                compare(findChild(area, line).pathElements[0].path.length, 0, line)
        }

        function test_clearingDoesNotRestartTheDelay() {
            model.select(0.1, 0.3)
            tryVerify(() => keys.every(key => valueText(key) !== "---"), 5000)
            model.clearSelection()
            verify(!findChild(box, "metricDelay").running)
            verify(!box.metricsWaiting)
            for (const key of keys)
                verify(calculator(key).enabled, key)
        }

        // ---- drawing ----

        function pathLength(line) {
            return findChild(area, line).pathElements[0].path.length
        }

        function test_drawsOnlyTheChosenMetricOverARange_data() {
            return [
                {tag: "none", metric: "", lengths: [0, 0, 0, 0, 0]},
                {tag: "avg", metric: "avg", lengths: [2, 0, 0, 0, 0]},
                {tag: "slope", metric: "slope", lengths: [0, 2, 0, 0, 0]},
                {tag: "sd", metric: "sd", lengths: [0, 0, 8, 0, 0]},
                {tag: "max", metric: "max", lengths: [0, 0, 0, 2, 0]},
                {tag: "min", metric: "min", lengths: [0, 0, 0, 0, 2]},
            ]
        }

        function test_drawsOnlyTheChosenMetricOverARange(data) {
            scene.plot.series = TestHelper.addSeries([[0, 1], [100, 3], [200, 2], [300, 5], [400, 1]])
            model.viewRangeX = Qt.rect(0, 0, 400, 1)
            area.rangeMetric = data.metric
            model.selectData(50, 350)
            const shape = findChild(area, "metricShape")
            verify(shape.visible)
            const lengths = ["avgLine", "linearFit", "sdLine", "maxLine", "minLine"].map(pathLength)
            compare(lengths, data.lengths)
        }

        function test_nothingDrawnWithoutARange_data() {
            return [
                {tag: "cursor", select: [0.5, 0.5]},
                {tag: "cleared", select: [0.2, 0.6], clear: true},
                {tag: "no metrics", select: [0.2, 0.6], noMetrics: true},
            ]
        }

        function test_nothingDrawnWithoutARange(data) {
            area.rangeMetric = "avg"
            model.select(data.select[0], data.select[1])
            if (data.clear)
                model.clearSelection()
            if (data.noMetrics)
                area.metrics = null
            verify(!findChild(area, "metricShape").visible)
            if (data.noMetrics)
                compare(pathLength("avgLine"), 0, "a calculator without metrics has no line")
        }

        function test_constantDataDrawsTheMeanOnly() {
            scene.plot.series = TestHelper.addSeries([[0, 2], [100, 2], [200, 2]])
            model.viewRangeX = Qt.rect(0, 0, 200, 1)
            area.rangeMetric = "sd"
            model.selectData(20, 180)
            compare(pathLength("sdLine"), 2)
            compare(valueText("sd"), "0")
        }

        function test_equalMaximaDrawTheEarlier() {
            scene.plot.series = TestHelper.addSeries([[0, 1], [100, 9], [200, 3], [300, 9], [400, 0]])
            model.viewRangeX = Qt.rect(0, 0, 400, 1)
            area.rangeMetric = "max"
            model.selectData(0, 400)
            const path = findChild(area, "maxLine").pathElements[0].path
            compare(path.length, 2)
            fuzzyCompare(path[0].x, 0.25, 1e-12)
            fuzzyCompare(path[1].x, 0.25, 1e-12)
        }

        function test_slopeLineEndsAtTheLastSample() {
            scene.plot.series = TestHelper.addSeries([[0, 0], [100, 1], [200, 2]])
            model.viewRangeX = Qt.rect(0, 0, 400, 1)
            area.rangeMetric = "slope"
            model.selectData(100, 400)
            const path = findChild(area, "linearFit").pathElements[0].path
            compare(path.length, 2)
            fuzzyCompare(path[0].x, 0.25, 1e-12)
            fuzzyCompare(path[1].x, 0.5, 1e-12, "at x 200, the last sample")
        }

        function test_badInputDrawsNoNaN_data() {
            return [
                {tag: "one sample", points: [[5, 3]]},
                {tag: "NaN values", points: [[0, NaN], [5, NaN], [10, NaN]]},
                {tag: "equal extremes", points: [[0, 4], [5, 4], [10, 4]]},
            ]
        }

        function test_badInputDrawsNoNaN(data) {
            scene.plot.series = TestHelper.addSeries(data.points)
            model.viewRangeX = Qt.rect(0, 0, 10, 1)
            for (const metric of keys) {
                area.rangeMetric = metric
                model.selectData(2, 8)
                model.selectData(3, 3)
                model.selectData(1, 9)
                for (const line of ["avgLine", "linearFit", "sdLine", "maxLine", "minLine"]) {
                    const path = findChild(area, line).pathElements[0].path
                    for (let i = 0; i < path.length; ++i)
                        verify(isFinite(path[i].x) && isFinite(path[i].y), metric + " " + line)
                }
            }
            grabImage(scene)
        }

        // ---- pictures ----

        function test_pictures() {
            TestHelper.holdAnimations()
            scene.plot.series = TestHelper.addSeries([[0, 0], [100, 40], [200, 20], [300, 90], [400, 60]])
            model.viewRangeX = Qt.rect(0, 0, 400, 1)
            area.rangeMetric = "slope"
            model.selectData(40, 360)
            TestHelper.stepAnimations(300)
            const slope = picture("slope.png")
            // Along the sloped line over the selection band: its colour at
            // full strength and, where it crosses pixels in part, blended.
            const selection = Qt.rgba((255 * 0.8 + 0x65 * 0.2) / 255, 1, (255 * 0.8 + 0x3E * 0.2) / 255, 1)
            let partial = 0
            let full = 0
            for (let x = 20 + 40; x < 20 + 160; ++x) {
                for (let y = 20; y < 220; ++y) {
                    const share = blendOf(slope.pixel(x, y), "#D81EBF", selection)
                    if (share > 0.9)
                        ++full
                    else if (share > 0.1)
                        ++partial
                }
            }
            verify(full > 50, "pixels of the line: " + full)
            verify(partial > 50, "anti-aliased pixels of the line: " + partial)
            area.rangeMetric = "sd"
            const sd = picture("sd.png")
            // Inside the band, away from its lines and left of the info box:
            // "#D81EBF" at alpha 0.3 over the selection band over white.
            const path = findChild(area, "sdLine").pathElements[0].path
            const y = 20 + Math.round(((path[0].y + path[2].y) / 2) * 200)
            const share = blendOf(sd.pixel(20 + 60, y), "#D81EBF", selection)
            fuzzyCompare(share, 0.3, 0.03, "the band's fill at " + y + ": " + sd.pixel(20 + 60, y))
        }
    }
}

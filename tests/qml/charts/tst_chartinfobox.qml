import QtQuick
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The info box over a chart model whose plot shows y = x for x from 0 to
// 1000, with the view on 0..1000, its metrics bound to the selection and
// all five calculators enabled unless a test says otherwise. The dates are
// written in the machine's time zone: the test runs once in UTC and once in
// Europe/Berlin.
Item {
    id: stage

    width: 400
    height: 320

    ChartTestCase {
        id: testCase

        name: "ChartInfoBox"

        property var scene: null
        property ChartInfoBox box: null
        property ChartModel model: null

        Component {
            id: sceneComponent

            InfoBoxScene {}
        }

        function makeScene(properties) {
            scene = createTemporaryObject(sceneComponent, stage, properties || {})
            box = scene.box
            model = scene.model
            scene.plot.series = TestHelper.addRampSeries(1001, 0, 1, 0, 1)
            model.viewRangeX = Qt.rect(0, 0, 1000, 1)
        }

        function initChart() {
            makeScene()
        }

        function text(name) {
            const item = findChild(box, name)
            verify(item, name)
            return item.text
        }

        function shown(name) {
            const item = findChild(box, name)
            verify(item, name)
            return item.visible
        }

        // ---- sizes ----

        function test_sizesFollowEm_data() {
            return [{tag: "with metrics", metrics: true}, {tag: "without metrics", metrics: false}]
        }

        function test_sizesFollowEm(data) {
            makeScene({useMetrics: data.metrics})
            compare([box.topPadding, box.bottomPadding, box.leftPadding, box.rightPadding],
                    [Theme.em(0.5), Theme.em(0.5), Theme.em(0.5), Theme.em(0.5)])
            compare(box.pointTitleWidth, Theme.em(1))
            compare(box.pointTextWidth, Theme.em(6))
            compare(box.rangeTitleWidth, data.metrics ? Theme.em(2.5) : Theme.em(1))
            compare(box.rangeTextWidth, data.metrics ? Theme.em(8) : Theme.em(6))
            model.select(0.5, 0.5)
            compare(box.textMaximumWidth, Theme.em(6))
            model.select(0.2, 0.5)
            compare(box.textMaximumWidth, data.metrics ? Theme.em(8) : Theme.em(6))
            // The implicit size: the layout within the paddings.
            const layoutWidth = box.implicitWidth - box.innerPadding - box.outerPadding
            verify(layoutWidth > 0)
            compare(box.width, box.implicitWidth)
            compare(box.height, box.implicitHeight)
        }

        function test_sizesForFontHeights_data() {
            return [
                {tag: "16", height: 16, padding: 8, pointTitle: 16, pointText: 96, rangeTitle: 40, rangeText: 128},
                {tag: "17", height: 17, padding: 9, pointTitle: 17, pointText: 102, rangeTitle: 43, rangeText: 136},
                {tag: "15.5", height: 15.5, padding: 8, pointTitle: 16, pointText: 93, rangeTitle: 39,
                    rangeText: 124},
            ]
        }

        function test_sizesForFontHeights(data) {
            TestHelper.setEmFontHeight(data.height)
            makeScene()
            compare([box.topPadding, box.bottomPadding, box.leftPadding, box.rightPadding],
                    [data.padding, data.padding, data.padding, data.padding])
            compare(box.pointTitleWidth, data.pointTitle)
            compare(box.pointTextWidth, data.pointText)
            compare(box.rangeTitleWidth, data.rangeTitle)
            compare(box.rangeTextWidth, data.rangeText)
            makeScene({useMetrics: false})
            compare(box.rangeTitleWidth, data.pointTitle)
            compare(box.rangeTextWidth, data.pointText)
        }

        // Paddings 8 and a least text width of 96 at a font height of 16;
        // the columns' widths forced.
        function test_maximumWidthTruncatesItsSum_data() {
            return [
                {tag: "wider text column", text: 101.5, buttons: 24, width: 141},
                {tag: "narrower text column", text: 80, buttons: 24, width: 136},
            ]
        }

        function test_maximumWidthTruncatesItsSum(data) {
            TestHelper.setEmFontHeight(16)
            makeScene()
            model.select(0.5, 0.5)
            findChild(box, "textColumn").implicitWidth = data.text
            findChild(box, "buttonsColumn").implicitWidth = data.buttons
            compare(box.maximumWidth, data.width)
        }

        function test_rightToLeftStartsAtTheButtonsPadding() {
            box.leftPadding = 5
            box.rightPadding = 11
            model.select(0.5, 0.5)
            const layout = findChild(box, "textColumn").parent
            compare(layout.x, 5)
            box.layoutDirection = Qt.RightToLeft
            compare(box.innerPadding, 11)
            compare(box.outerPadding, 5)
            compare(layout.x, 11)
            compare(box.implicitWidth, 11 + layout.implicitWidth + 5)
        }

        // ---- what shows ----

        function test_visibility_data() {
            return [
                {tag: "none", select: null, box: false},
                {tag: "cursor", select: [0.5, 0.5], box: true, point: true, range: false, y: true, date: false},
                {tag: "range", select: [0.2, 0.5], box: true, point: false, range: true},
                {tag: "cursor, no metrics", metrics: false, select: [0.5, 0.5], box: true, point: true, range: false,
                    y: false},
                {tag: "range, no metrics", metrics: false, select: [0.2, 0.5], box: true, point: false, range: true,
                    rows: false},
                {tag: "cleared", select: [0.2, 0.5], clear: true, box: false},
            ]
        }

        function test_visibility(data) {
            makeScene({useMetrics: data.metrics !== false})
            if (data.select)
                model.select(data.select[0], data.select[1])
            if (data.clear)
                model.clearSelection()
            compare(box.visible, data.box)
            if (!data.box)
                return
            compare(shown("pointColumn"), data.point)
            compare(shown("rangeColumn"), data.range)
            if (data.point) {
                compare(shown("yRow"), data.y)
                verify(shown("xRow"))
                // Series start at 1970-01-01 00:00 UTC: no time series.
                verify(!shown("dateText"))
            }
            if (data.range) {
                const rows = data.rows !== false
                for (const key of ["avg", "slope", "sd", "max", "min"])
                    compare(findChild(box, key + "Title").parent.visible, rows, key)
                compare(shown("dyRow"), rows)
                verify(shown("dxRow"))
            }
        }

        // ---- the point readout ----

        function test_yReadout_data() {
            return [
                {tag: "default format", format: "", at: 123.456789, expect: "123.4568"},
                {tag: "display format", format: "%f.2[V]", at: 123.456789, expect: "123.46[V]"},
                {tag: "another display format", format: "%e.3", at: 500, expect: "5e+02"},
            ]
        }

        function test_yReadout(data) {
            scene.displayFormatY = data.format
            scene.plot.series = TestHelper.addSeries([[0, 0], [100, data.at], [1000, 1]])
            model.viewRangeX = Qt.rect(0, 0, 1000, 1)
            model.selectData(500, 500)
            compare(text("yValue"), data.expect)
        }

        function test_xReadout_data() {
            return [
                {tag: "plain", mode: 0, at: 500, expect: "500"},
                {tag: "plain, fraction", mode: 0, at: 123.4567891, expect: "123.4568"},
                {tag: "minutes", mode: 1, at: 90, expect: "1.5"},
                {tag: "MJD", mode: 4, at: 43200, expect: "40587.500000"},
            ]
        }

        function test_xReadout(data) {
            scene.plot.series = TestHelper.addRampSeries(3, 0, 43200, 0, 1)
            model.scalingModeX = data.mode
            model.viewRangeX = Qt.rect(0, 0, 86400, 1)
            model.selectData(data.at, data.at)
            compare(text("xValue"), data.expect)
        }

        // Local dates: the series starts so that the cursor at x 500 falls on them.
        function test_date_data() {
            return [
                {tag: "after midnight", local: [2025, 2, 7, 0, 5, 9], expect: "7 Mar 2025\n12:05:09 AM"},
                {tag: "afternoon", local: [2025, 2, 7, 13, 45, 0], expect: "7 Mar 2025\n1:45:00 PM"},
                {tag: "noon", local: [1999, 11, 31, 12, 0, 0], expect: "31 Dec 1999\n12:00:00 PM"},
                {tag: "before midnight", local: [1999, 11, 31, 23, 59, 59], expect: "31 Dec 1999\n11:59:59 PM"},
                {tag: "last of January", local: [2024, 0, 31, 9, 1, 2], expect: "31 Jan 2024\n9:01:02 AM"},
                {tag: "first of February", local: [2024, 1, 1, 10, 0, 0], expect: "1 Feb 2024\n10:00:00 AM"},
                {tag: "summer", local: [2025, 6, 1, 13, 45, 0], expect: "1 Jul 2025\n1:45:00 PM"},
            ]
        }

        function test_date(data) {
            const l = data.local
            const instant = new Date(l[0], l[1], l[2], l[3], l[4], l[5]).getTime()
            TestHelper.setSeriesStartDate(scene.plot.series, instant - 500 * 1000)
            model.selectData(500, 500)
            verify(shown("dateText"))
            compare(text("dateText"), data.expect)
        }

        // The same instant in the two zones the test runs in.
        function test_dateFollowsTheZoneWithDaylightSaving() {
            const winter = new Date(2025, 0, 15).getTimezoneOffset()
            const summer = new Date(2025, 6, 15).getTimezoneOffset()
            const zones = {
                "0,0": ["15 Jan 2025\n11:45:00 AM", "15 Jul 2025\n11:45:00 AM"],
                "-60,-120": ["15 Jan 2025\n12:45:00 PM", "15 Jul 2025\n1:45:00 PM"],
            }
            const expected = zones[winter + "," + summer]
            verify(expected !== undefined, "a zone of the test's own, offsets " + winter + ", " + summer)
            const series = scene.plot.series
            TestHelper.setSeriesStartDate(series, Date.UTC(2025, 0, 15, 11, 45, 0) - 500 * 1000)
            model.selectData(500, 500)
            compare(text("dateText"), expected[0])
            TestHelper.setSeriesStartDate(series, Date.UTC(2025, 6, 15, 11, 45, 0) - 500 * 1000)
            compare(text("dateText"), expected[1])
        }

        function test_dateNeedsAStartAfter1970_data() {
            return [
                {tag: "at 0 ms", start: 0, shown: false},
                {tag: "at 1 ms", start: 1, shown: true},
                {tag: "before 1970", start: -86400000, shown: false},
                {tag: "invalid", start: NaN, shown: false},
            ]
        }

        function test_dateNeedsAStartAfter1970(data) {
            TestHelper.setSeriesStartDate(scene.plot.series, data.start)
            model.selectData(500, 500)
            compare(shown("dateText"), data.shown)
            compare(text("dateText") !== "", data.shown)
        }

        function test_dateIsWrittenOnlyWhileItShows() {
            const date = findChild(box, "dateText")
            // A plain counter: a spy's own properties would join the text's binding.
            const written = {count: 0}
            date.dateWritten.connect(() => written.count++)
            TestHelper.setSeriesStartDate(scene.plot.series, Date.UTC(2025, 2, 7))
            compare(written.count, 0, "no selection")
            model.selectData(500, 500)
            verify(written.count > 0)
            model.selectData(200, 600)
            compare(date.text, "", "a range empties it at once")
            const atRange = written.count
            for (let x = 300; x < 600; x += 50)
                model.selectData(100, x)
            compare(written.count, atRange, "not written while a range shows")
            model.clearSelection()
            compare(written.count, atRange, "nor while the box is hidden")
            model.selectData(300, 300)
            verify(written.count > atRange, "written again for a cursor")
            verify(date.text !== "")
        }

        // ---- the range readout ----

        function test_titles_data() {
            return [
                {tag: "avg", metric: "avg"},
                {tag: "slope", metric: "slope"},
                {tag: "sd", metric: "sd"},
                {tag: "none", metric: ""},
                {tag: "unknown", metric: "Avg"},
            ]
        }

        function test_titles(data) {
            scene.rangeMetric = data.metric
            model.select(0.2, 0.6)
            const names = {avg: "Avg", slope: "Slope", sd: "\u03C3", max: "Max", min: "Min"}
            for (const key in names) {
                const title = findChild(box, key + "Title")
                const chosen = key === data.metric
                compare(title.text, (chosen ? "\u2022" : "") + " " + names[key] + ":", key)
                compare(title.font.bold, chosen, key + " bold")
                compare(title.horizontalAlignment, Text.AlignRight)
                // One width for all, as wide as the widest title chosen.
                compare(title.width, box.rangeTitleRoom)
                verify(title.width >= box.rangeTitleWidth)
                verify(title.implicitWidth <= title.width, key + " " + title.implicitWidth)
            }
        }

        function test_titleHover() {
            model.select(0.2, 0.6)
            const title = findChild(box, "slopeTitle")
            const normal = String(title.color)
            verify(!title.font.underline)
            mouseMove(title, title.width - 2, title.height / 2)
            verify(title.highlighted)
            verify(title.font.underline)
            compare(String(title.color), String(title.Universal.accent), "the accent colour")
            verify(normal !== String(title.color))
            compare(title.ToolTip.text, "Linear fit")
            compare(title.ToolTip.delay, 1000)
            // Hover anywhere in the title's box, also left of the glyphs.
            // The buttons showed beside the text: the layout places them at its next polish.
            waitForItemPolished(findChild(box, "textColumn").parent)
            mouseMove(title, 1, title.height / 2)
            verify(title.highlighted)
            mouseMove(box, -10, -10)
            verify(!title.highlighted)
        }

        function test_titleClickAsksForItsMetric() {
            scene.rangeMetric = "avg"
            model.select(0.2, 0.6)
            mouseClick(findChild(box, "maxTitle"), 5, 5, Qt.LeftButton)
            mouseClick(findChild(box, "avgTitle"), 5, 5, Qt.LeftButton)
            mouseClick(findChild(box, "sdTitle"), 5, 5, Qt.RightButton)
            mouseClick(findChild(box, "sdTitle"), 5, 5, Qt.MiddleButton)
            compare(scene.metricRequests, ["max", "avg"])
            compare(scene.rangeMetric, "avg", "the box asks, it assigns nothing")
            verify(findChild(box, "avgTitle").font.bold)
        }

        function test_valueFocusAsksOnce() {
            model.select(0.2, 0.6)
            const value = findChild(box, "minValue")
            mouseClick(value, 2, 2, Qt.LeftButton)
            verify(value.activeFocus)
            compare(scene.metricRequests, ["min"])
            mouseClick(value, 4, 2, Qt.LeftButton)
            compare(scene.metricRequests, ["min"], "pressing it again while it has the focus")
            mouseClick(findChild(box, "slopeTitle"), 5, 5, Qt.LeftButton)
            mouseClick(value, 2, 2, Qt.LeftButton)
            compare(scene.metricRequests, ["min", "slope"], "the value kept the focus")
            mouseClick(findChild(box, "avgValue"), 2, 2, Qt.LeftButton)
            compare(scene.metricRequests, ["min", "slope", "avg"])
            findChild(box, "dxValue").forceActiveFocus()
            compare(scene.metricRequests, ["min", "slope", "avg"], "ΔX chooses nothing")
        }

        function test_values() {
            scene.plot.series = TestHelper.addSeries([[0, 10], [100, 30], [200, 20], [300, 30], [400, 0]])
            model.viewRangeX = Qt.rect(0, 0, 400, 1)
            model.selectData(0, 400)
            // (10 + 30 + 20 + 30) * 100 / 400
            compare(text("avgValue"), "22.5")
            compare(text("maxValue"), "30", "the y of the maximum, never its x")
            compare(text("minValue"), "0")
            verify(scene.sd.deviation > 0)
            compare(text("sdValue"), Theme.numberFormat(scene.sd.deviation, "%.7g"))
            compare(text("slopeValue"), Theme.numberFormat(scene.slope.slope, "%.4g"))
            compare(text("dyValue"), "-10")
            compare(text("dxValue"), "400")
        }

        function test_disabledCalculatorsShowDashes() {
            model.select(0.2, 0.6)
            scene.avg.enabled = false
            scene.max.enabled = false
            compare(text("avgValue"), "---")
            compare(text("maxValue"), "---")
            verify(text("slopeValue") !== "---")
            verify(text("sdValue") !== "---")
            verify(text("minValue") !== "---")
            for (const calculator of [scene.slope, scene.sd, scene.min])
                calculator.enabled = false
            compare(text("dyValue"), "400", "ΔY never waits")
            compare(text("dxValue"), "400", "ΔX never waits")
            scene.avg.enabled = true
            verify(text("avgValue") !== "---")
        }

        function test_slopeIgnoresTheDisplayFormat_data() {
            return [
                {tag: "12345.6", rise: 12345.6, format: "", expect: "1.235e+04"},
                {tag: "12345.6, fixed format", rise: 12345.6, format: "%f.1", expect: "1.235e+04"},
                {tag: "0.5", rise: 0.5, format: "%e.6[V]", expect: "0.5"},
            ]
        }

        function test_slopeIgnoresTheDisplayFormat(data) {
            scene.displayFormatY = data.format
            scene.plot.series = TestHelper.addSeries([[0, 0], [1, data.rise]])
            model.viewRangeX = Qt.rect(0, 0, 1, 1)
            model.selectData(0, 1)
            compare(text("slopeValue"), data.expect)
        }

        function test_deltaYWithoutSeriesIsZero() {
            model.select(0.2, 0.6)
            scene.plot.series = null
            // The view stays where it was; the range stays selected.
            model.viewRangeX = Qt.rect(0, 0, 1000, 1)
            model.selectData(200, 600)
            compare(text("dyValue"), "0")
        }

        // ---- bad input ----

        function test_badInput_data() {
            return [
                {tag: "invalid display format", format: "%q.3[", points: [[0, 1], [10, 2]]},
                {tag: "NaN values", format: "", points: [[0, NaN], [5, NaN], [10, NaN]]},
                {tag: "infinite values", format: "", points: [[0, Infinity], [5, -Infinity], [10, 1]]},
                {tag: "one point", format: "", points: [[5, 3]]},
                {tag: "no points", format: "", points: []},
            ]
        }

        function test_badInput(data) {
            scene.displayFormatY = data.format
            scene.plot.series = TestHelper.addSeries(data.points, Date.UTC(2025, 0, 1))
            model.viewRangeX = Qt.rect(0, 0, 10, 1)
            model.selectData(5, 5)
            for (const name of ["yValue", "xValue", "dateText"])
                verify(typeof text(name) === "string", name)
            model.selectData(2, 8)
            for (const name of ["avgValue", "slopeValue", "sdValue", "maxValue", "minValue", "dyValue", "dxValue"])
                verify(typeof text(name) === "string", name)
            grabImage(scene)
        }

        function test_boxWithoutWidth() {
            model.select(0.2, 0.6)
            box.width = 0
            grabImage(scene)
            verify(box.visible)
        }

        function test_accessible() {
            model.select(0.2, 0.6)
            compare(box.Accessible.role, Accessible.Pane)
            const title = findChild(box, "avgTitle")
            compare(title.Accessible.role, Accessible.Button)
            compare(title.Accessible.name, "Avg")
        }

        // ---- long texts stay inside the frame ----

        // The pixels outside the box that are not the scene's white: any
        // character of the readout that runs past the frame.
        function pixelsOutside(image) {
            const left = Math.floor(box.x), top = Math.floor(box.y)
            const right = Math.ceil(box.x + box.width), bottom = Math.ceil(box.y + box.height)
            const found = []
            for (let y = 0; y < scene.height; ++y) {
                for (let x = 0; x < scene.width; ++x) {
                    if (x >= left && x < right && y >= top && y < bottom)
                        continue
                    if (String(image.pixel(x, y)) !== "#ffffff")
                        found.push(x + "," + y)
                }
            }
            return found
        }

        // Values as long as a user meets them: a small negative Y with all
        // its seven digits, the MJD of the cursor with six decimals, the two
        // date lines, and a range with the widest title chosen.
        function longValuesScene() {
            // The cursor at x = 500 falls on 2025-11-21 12:06:15.062 UTC; the
            // chart's MJD origin stays that of its first series (1970-01-01).
            const series = TestHelper.addSeries([[0, -0.001681682], [500, -0.001681682], [1000, 1234567.5]],
                                                Date.UTC(2025, 10, 21, 11, 57, 55, 62))
            scene.plot.series = series
            model.scalingModeX = 4
            model.viewRangeX = Qt.rect(0, 0, 1000, 1)
        }

        function test_longValuesStayInside_data() {
            return [
                {tag: "cursor", select: [500, 500], metric: "",
                    texts: {yValue: "-0.001681682", xValue: "40587.005787"}},
                {tag: "range", select: [0, 1000], metric: "slope", texts: {maxValue: "1234568", dyValue: "1234568"}},
                {tag: "range, avg chosen", select: [0, 1000], metric: "avg", texts: {minValue: "-0.001681682"}},
            ]
        }

        function test_longValuesStayInside(data) {
            longValuesScene()
            scene.rangeMetric = data.metric
            model.selectData(data.select[0], data.select[1])
            for (const name in data.texts)
                compare(text(name), data.texts[name], name)
            if (data.select[0] === data.select[1]) {
                verify(shown("dateText"))
                compare(text("dateText").split("\n").length, 2)
            }
            const image = keepPicture(scene, "long-" + data.tag.replace(/[ ,]+/g, "-") + ".png")
            const outside = pixelsOutside(image)
            compare(outside.length, 0, "text outside the frame at " + outside.slice(0, 10).join(" "))
            // The box frames its text, but no more than it needs.
            verify(box.width < scene.width - box.x, "width " + box.width)
        }

        // A box given less room than its text cuts the values short and
        // shows them whole in their tool tips and to a screen reader.
        function test_valuesTooLongForTheRoomAreCutShort() {
            longValuesScene()
            model.selectData(500, 500)
            const layout = findChild(box, "textColumn").parent
            waitForItemPolished(layout)
            const wide = box.width
            box.availableWidth = 110
            waitForItemPolished(layout)
            verify(box.width <= 110, "width " + box.width)
            verify(box.width < wide)
            const y = findChild(box, "yValue")
            verify(y.text.endsWith("\u2026"), y.text)
            verify(y.text.length < "-0.001681682".length, y.text)
            compare(y.ToolTip.text, "-0.001681682")
            compare(y.Accessible.name, "-0.001681682")
            compare(pixelsOutside(keepPicture(scene, "cut-short.png")).length, 0)
            mouseMove(y, 2, 2)
            tryVerify(() => y.ToolTip.visible)
            // Room enough again: the whole text, no tool tip.
            box.availableWidth = Infinity
            waitForItemPolished(layout)
            compare(y.text, "-0.001681682")
            verify(!y.ToolTip.visible)
        }

        // ---- pictures ----

        function test_pictures() {
            TestHelper.setSeriesStartDate(scene.plot.series, Date.UTC(2025, 2, 7, 0, 5, 9) - 500 * 1000)
            model.selectData(500, 500)
            const cursor = keepPicture(scene, "cursor.png")
            const border = String(box.Universal.baseHighColor)
            compare(String(cursor.pixel(20 + box.width / 2, 20)), border, "the border")
            scene.rangeMetric = "sd"
            model.selectData(200, 600)
            const range = keepPicture(scene, "range.png")
            verify(box.height > 100)
            compare(String(range.pixel(20 + box.width - 1, 20 + box.height / 2)), border)
        }
    }
}

import QtQuick
import QtTest
import Oscillarium
import OscillariumTest

// The summary bar over a chart model whose plot shows x from 0 to 1000, with
// the view on 400..600 unless a test says otherwise. The bar is 300 by 6
// pixels at (20, 20), above a mouse area that counts what reaches it.
Item {
    id: stage

    width: 400
    height: 300

    ChartTestCase {
        id: testCase

        name: "ChartSummaryBar"

        property var scene: null
        property ChartSummaryBar bar: null
        property ChartModel model: null

        Component {
            id: sceneComponent

            Rectangle {
                property alias model: model
                property alias plot: plot
                property alias bar: bar
                property alias beneath: beneath

                width: 340
                height: 60
                color: "white"

                ChartModel {
                    id: model

                    ChartAxis {
                        ChartPlot {
                            id: plot
                        }
                    }
                }

                MouseArea {
                    id: beneath

                    property var presses: []

                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    onPressed: mouse => presses.push(mouse.button)
                }

                ChartSummaryBar {
                    id: bar

                    x: 20
                    y: 20
                    width: 300
                    height: 6
                    chartModel: model
                }
            }
        }

        Component {
            id: flickableComponent

            Flickable {
                property alias scene: inner

                width: 340
                height: 240
                contentWidth: 340
                contentHeight: 2000

                Loader {
                    id: inner

                    sourceComponent: sceneComponent
                }
            }
        }

        SignalSpy {
            id: viewSpy

            signalName: "viewRangeXChanged"
        }

        function initChart() {
            scene = createTemporaryObject(sceneComponent, stage)
            bar = scene.bar
            model = scene.model
            scene.plot.series = TestHelper.addRampSeries(1001, 0, 1, 0, 1)
            model.viewRangeX = Qt.rect(400, 0, 200, 1)
            viewSpy.target = model
            viewSpy.clear()
        }

        function viewPath() {
            const path = findChild(bar, "viewRangePath")
            return [path.startX, path.pathElements[1].x]
        }

        function selectionPath() {
            const path = findChild(bar, "selectionPath")
            return [path.startX, path.pathElements[1].x]
        }

        function compareView(x, width, message) {
            fuzzyCompare(model.viewRangeX.x, x, 1e-9, message + ": x")
            fuzzyCompare(model.viewRangeX.width, width, 1e-9, message + ": width")
        }

        // ---- what it shows ----

        function test_withoutDataEverythingFallsBack() {
            scene.plot.series = null
            compare(model.dataRangeX.width, 0)
            model.select(0.2, 0.6)
            compare(viewPath(), [0, 1])
            compare(findChild(bar, "cursorA").startX, 1)
            compare(findChild(bar, "cursorB").startX, 0)
            compare(selectionPath(), [0, 1])
            const shape = findChild(bar, "viewRangeShape")
            compare([shape.x, shape.y, shape.width, shape.height], [1, 1, 298, 4], "inset by the border")
        }

        function test_viewBand_data() {
            return [
                {tag: "the data", view: [0, 1000], band: [0, 1]},
                {tag: "the second half", view: [500, 500], band: [0.5, 1]},
                {tag: "part of it", view: [400, 200], band: [0.4, 0.6]},
            ]
        }

        function test_viewBand(data) {
            model.viewRangeX = Qt.rect(data.view[0], 0, data.view[1], 1)
            const band = viewPath()
            fuzzyCompare(band[0], data.band[0], 1e-12)
            fuzzyCompare(band[1], data.band[1], 1e-12)
            // Pixels: the view band inside the inset, the bar's own colour beside it.
            const image = grabImage(scene)
            const background = findChild(bar, "viewRangeShape").backgroundColor
            const from = 20 + 1 + Math.ceil(data.band[0] * 298)
            const to = 20 + 1 + Math.floor(data.band[1] * 298) - 1
            compare(String(image.pixel(from + 1, 22)), String(background), "band start")
            compare(String(image.pixel(to - 1, 22)), String(background), "band end")
            if (data.band[0] > 0.1)
                verify(String(image.pixel(from - 10, 22)) !== String(background), "before the band")
        }

        // The model keeps the view within the data; a view wider than the
        // data (the model makes one when the data is narrower than
        // minViewX) reaches past the bar's end.
        function test_wideViewReachesPastTheEnd() {
            scene.plot.series = TestHelper.addRampSeries(11, 0, 1, 0, 1)
            model.minViewX = 20
            model.viewRangeX = Qt.rect(0, 0, 20, 1)
            compare(model.viewRangeX.width, 20)
            const band = viewPath()
            compare(band, [0, 2])
        }

        function test_cursorAloneFadesIn() {
            TestHelper.holdAnimations()
            const cursorA = findChild(bar, "cursorA")
            const cursorB = findChild(bar, "cursorB")
            model.select(0.5, 0.5)
            verify(!findChild(bar, "selectionShape").visible)
            compare(cursorB.strokeColor.a, 0)
            compare(cursorA.opacity, 0)
            TestHelper.stepAnimations(50)
            verify(cursorA.strokeColor.a > 0 && cursorA.strokeColor.a < 1, "fading in: " + cursorA.strokeColor.a)
            TestHelper.stepAnimations(260)
            compare(cursorA.strokeColor.a, 1)
            fuzzyCompare(cursorA.startX, 0.5, 1e-12, "at the cursor's place in the data")
        }

        function test_clearFadesCursorAOnly() {
            TestHelper.holdAnimations()
            const cursorA = findChild(bar, "cursorA")
            const cursorB = findChild(bar, "cursorB")
            model.select(0.2, 0.6)
            TestHelper.stepAnimations(310)
            verify(findChild(bar, "selectionShape").visible)
            compare(cursorB.strokeColor.a, 1)
            fuzzyCompare(selectionPath()[0], 0.44, 1e-12)
            fuzzyCompare(selectionPath()[1], 0.52, 1e-12)
            model.clearSelection()
            verify(!findChild(bar, "selectionShape").visible, "the band goes at once")
            compare(cursorB.strokeColor.a, 0, "cursor B goes at once")
            TestHelper.stepAnimations(50)
            fuzzyCompare(cursorA.opacity, Math.pow(5 / 6, 5), 0.02)
            verify(cursorA.strokeColor.a > 0 && cursorA.strokeColor.a < 1)
            TestHelper.stepAnimations(260)
            compare(cursorA.strokeColor.a, 0)
        }

        function test_linesAndBandAreNotClamped() {
            model.select(-0.5, 3)
            fuzzyCompare(findChild(bar, "cursorB").startX, 0.3, 1e-12)
            fuzzyCompare(findChild(bar, "cursorA").startX, 1.0, 1e-12)
            model.selectData(-100, 1500)
            fuzzyCompare(findChild(bar, "cursorB").startX, -0.1, 1e-12)
            fuzzyCompare(findChild(bar, "cursorA").startX, 1.5, 1e-12)
        }

        // ---- what it does ----

        function test_clicks_data() {
            return [
                // Centre 0: the view starts at the data's start.
                {tag: "left end", x: 0, view: [0, 200], tracking: false},
                {tag: "middle", x: 150, view: [400, 200], tracking: false},
                // The view ends at the data's end: tracking on.
                {tag: "right end", x: 299, view: [800, 200], tracking: true},
                // The right edge short by 10/3, more than a hundredth of 200.
                {tag: "short of the end", x: 269, view: [269 / 300 * 1000 - 100, 200], tracking: false},
                // The right edge at 999, within a hundredth of the view: tracking
                // on, and the view moved to the end.
                // The model announces the write and its own move.
                {tag: "within a hundredth", x: 269.7, view: [800, 200], tracking: true, signals: 2},
            ]
        }

        function test_clicks(data) {
            // Following new data at first, as a live chart does.
            model.viewRangeX = Qt.rect(800, 0, 200, 1)
            verify(model.tracking)
            model.viewRangeX = Qt.rect(100, 0, 200, 1)
            viewSpy.clear()
            TestHelper.sendMouse(bar, "press", data.x, 3, Qt.LeftButton, Qt.LeftButton)
            TestHelper.sendMouse(bar, "release", data.x, 3, Qt.LeftButton, Qt.NoButton)
            compareView(data.view[0], data.view[1], data.tag)
            compare(model.tracking, data.tracking, "tracking")
            compare(viewSpy.count, data.signals === undefined ? 1 : data.signals, "one write of the view")
            compare(scene.beneath.presses, [], "the bar took the click")
        }

        function test_dragPastTheEndKeepsTheViewThere() {
            mousePress(bar, 150, 3, Qt.LeftButton)
            compare(viewSpy.count, 0, "a press alone moves nothing")
            mouseMove(bar, 200, 3, -1, Qt.LeftButton)
            compareView(200 / 300 * 1000 - 100, 200, "follows the pointer")
            mouseMove(bar, 400, 30, -1, Qt.LeftButton)
            compareView(800, 200, "past the end")
            mouseMove(bar, 600, 30, -1, Qt.LeftButton)
            compareView(800, 200, "further past the end")
            mouseMove(bar, -100, 30, -1, Qt.LeftButton)
            compareView(0, 200, "past the start")
            mouseRelease(bar, -100, 30, Qt.LeftButton)
            compareView(0, 200, "released")
        }

        // A list of charts around the bar does not take over its drag.
        function test_dragIsNotStolenByAList() {
            const flick = createTemporaryObject(flickableComponent, stage)
            const inner = flick.scene.item
            inner.plot.series = TestHelper.addRampSeries(1001, 0, 1, 0, 1)
            inner.model.viewRangeX = Qt.rect(400, 0, 200, 1)
            mousePress(inner.bar, 150, 3, Qt.LeftButton)
            for (let y = 3; y <= 123; y += 10)
                mouseMove(inner.bar, 150 + y / 10, y, -1, Qt.LeftButton)
            mouseRelease(inner.bar, 162, 123, Qt.LeftButton)
            compare(flick.contentY, 0)
            verify(!flick.moving)
            fuzzyCompare(inner.model.viewRangeX.x, (150 + 12) / 300 * 1000 - 100, 1e-9)
        }

        function test_withoutZoomAndPanClicksGoBeneath() {
            bar.allowZoomAndPan = false
            mouseClick(bar, 30, 3, Qt.LeftButton)
            compare(viewSpy.count, 0)
            compare(scene.beneath.presses, [Qt.LeftButton])
        }

        function test_rightAndMiddlePressesAreIgnored() {
            mouseClick(bar, 30, 3, Qt.RightButton)
            mouseClick(bar, 30, 3, Qt.MiddleButton)
            compare(viewSpy.count, 0)
            compare(scene.beneath.presses, [Qt.RightButton, Qt.MiddleButton])
        }

        function test_recenterWritesOnceAndKeepsTheWidth_data() {
            return [
                {tag: "inside", at: 0.3, view: [200, 200]},
                {tag: "before the data", at: -2, view: [0, 200]},
                {tag: "past the data", at: 5, view: [800, 200]},
            ]
        }

        function test_recenterWritesOnceAndKeepsTheWidth(data) {
            bar.recenter(data.at)
            compare(viewSpy.count, 1)
            compareView(data.view[0], data.view[1], data.tag)
        }

        function test_recenterWithoutData() {
            scene.plot.series = null
            viewSpy.clear()
            bar.recenter(0.5)
            compare(viewSpy.count, 1, "written all the same")
            verify(isFinite(model.viewRangeX.x))
        }

        function test_barWithoutWidth() {
            bar.width = 0
            bar.recenter(0 / 0)
            verify(isFinite(model.viewRangeX.x))
            compare(viewPath(), [0.4, 0.6])
            grabImage(scene)
        }

        function test_accessible() {
            compare(bar.Accessible.role, Accessible.ScrollBar)
            verify(bar.Accessible.name !== "")
        }

        function test_picture() {
            TestHelper.holdAnimations()
            bar.height = 24
            model.select(0.2, 0.6)
            TestHelper.stepAnimations(300)
            const image = keepPicture(scene, "summarybar.png")
            // The view band 0.4..0.6 of the inset, the selection 0.44..0.52 over it.
            const background = findChild(bar, "viewRangeShape").backgroundColor
            compare(String(image.pixel(20 + 1 + Math.round(0.58 * 298), 30)), String(background), "view band")
            verify(String(image.pixel(20 + 1 + Math.round(0.48 * 298), 30)) !== String(background), "selection")
        }
    }
}

import QtQuick
import QtTest
import Oscillarium
import OscillariumTest

// The interaction area over a chart model whose plot shows y = x for x from
// 0 to 1000, with the view on 400..600 unless a test says otherwise. The
// area is 300 by 200 pixels.
Item {
    id: stage

    width: 400
    height: 300

    ChartTestCase {
        id: testCase

        name: "ChartInteractionArea"

        property var scene: null
        property ChartInteractionArea area: null
        property ChartModel model: null
        property var log: []

        readonly property var signalNames: ["shortcutClose", "shortcutCopyData", "shortcutCopyImage",
            "shortcutSaveImage", "shortcutPrint", "shortcutZoomIn", "shortcutZoomOut", "shortcutZoomOutFully",
            "shortcutNudgeLeft", "shortcutNudgeRight", "shortcutHome", "shortcutEnd", "shortcutRefresh",
            "setRangeMetric"]

        Component {
            id: sceneComponent

            ChartAreaScene {}
        }

        Component {
            id: flickableComponent

            Flickable {
                property alias scene: inner

                width: 340
                height: 240
                contentWidth: 340
                contentHeight: 2000

                ChartAreaScene {
                    id: inner
                }
            }
        }

        Component {
            id: bareAreaComponent

            ChartInteractionArea {
                width: 300
                height: 200
                chartModel: null
            }
        }

        SignalSpy {
            id: viewSpy

            signalName: "viewRangeXChanged"
        }

        function cw() {
            return Theme.em(3 / 4)
        }

        function internal() {
            return findChild(area, "internal")
        }

        function watchSignals(target) {
            log = []
            for (const name of signalNames) {
                const signalName = name
                target[signalName].connect(function () {
                    log.push([signalName].concat(Array.prototype.slice.call(arguments)))
                })
            }
        }

        function initChart() {
            scene = createTemporaryObject(sceneComponent, stage)
            setUpScene(scene)
        }

        function setUpScene(s) {
            area = s.area
            model = s.model
            s.plot.series = TestHelper.addRampSeries(1001, 0, 1, 0, 1)
            model.viewRangeX = Qt.rect(400, 0, 200, 1)
            viewSpy.target = model
            viewSpy.clear()
            watchSignals(area)
        }

        function view() {
            return [model.viewRangeX.x, model.viewRangeX.width]
        }

        function selected() {
            return [model.selection.left, model.selection.right]
        }

        function compareSelection(left, right, message) {
            verify(model.selectionActive, message + ": active")
            fuzzyCompare(model.selection.left, left, 1e-9, message + ": left")
            fuzzyCompare(model.selection.right, right, 1e-9, message + ": right")
        }

        function rightClick(x, modifiers) {
            mousePress(area, x, 100, Qt.RightButton, modifiers === undefined ? Qt.NoModifier : modifiers)
            mouseRelease(area, x, 100, Qt.RightButton, modifiers === undefined ? Qt.NoModifier : modifiers)
        }

        // ---- pan and wheel ----

        function test_leftDragPansFromWholePixels() {
            TestHelper.sendMouse(area, "press", 10.9, 50, Qt.LeftButton, Qt.LeftButton)
            verify(area.activeFocus)
            TestHelper.sendMouse(area, "move", 20.5, 50, Qt.NoButton, Qt.LeftButton)
            // (10 - 20.5) / 300 of the 200 wide view.
            fuzzyCompare(model.viewRangeX.x, 400 + 200 * (10 - 20.5) / 300, 1e-9)
            compare(internal().dragFromX, 20)
            TestHelper.sendMouse(area, "move", 30, 50, Qt.NoButton, Qt.LeftButton)
            fuzzyCompare(model.viewRangeX.x, 400 + 200 * (10 - 20.5) / 300 + 200 * (20 - 30) / 300, 1e-9)
            // Left of the area's edge the stored pixel truncates toward zero.
            TestHelper.sendMouse(area, "move", -3.7, 50, Qt.NoButton, Qt.LeftButton)
            compare(internal().dragFromX, -3)
            TestHelper.sendMouse(area, "release", -3.7, 50, Qt.LeftButton, Qt.NoButton)
            const x = model.viewRangeX.x
            mouseMove(area, 100, 50)
            compare(model.viewRangeX.x, x, "a hover after the release pans nothing")
            compare(model.viewRangeX.width, 200)
        }

        function test_leftDragWithoutZoomAndPanOnlyTakesTheFocus() {
            area.allowZoomAndPan = false
            mousePress(area, 10, 50, Qt.LeftButton)
            verify(area.activeFocus)
            mouseMove(area, 100, 50, -1, Qt.LeftButton)
            mouseRelease(area, 100, 50, Qt.LeftButton)
            compare(viewSpy.count, 0)
        }

        function test_wheel_data() {
            // The pointer at x 75: view fraction 0.25, data x 450.
            return [
                {tag: "notch forward zooms in", angle: Qt.point(0, 120), x: 400 + 50 - 0.25 * 180, w: 180},
                {tag: "notch back zooms out", angle: Qt.point(0, -120), x: 400 + 50 - 0.25 * 220, w: 220},
                {tag: "horizontal notch pans", angle: Qt.point(120, 0), x: 420, w: 200},
                {tag: "equal deltas pan", angle: Qt.point(120, 120), x: 420, w: 200},
                {tag: "equal sizes pan by x", angle: Qt.point(-120, 120), x: 380, w: 200},
                {tag: "ten notches give the narrowest view", angle: Qt.point(0, 1200), x: 400 + 50 - 0.25 * 1, w: 1},
            ]
        }

        function test_wheel(data) {
            area.forceActiveFocus()
            TestHelper.sendWheel(area, 75, 100, Qt.point(0, 0), data.angle)
            compare(scene.passedWheels, 0, "accepted")
            fuzzyCompare(model.viewRangeX.x, data.x, 1e-9)
            fuzzyCompare(model.viewRangeX.width, data.w, 1e-9)
            compare(viewSpy.count, 1)
        }

        function test_wheelZoomKeepsTheDataUnderThePointer() {
            area.forceActiveFocus()
            mouseWheel(area, 75, 100, 0, 120)
            fuzzyCompare(model.viewRangeX.x + 0.25 * model.viewRangeX.width, 450, 1e-9)
            fuzzyCompare(model.viewRangeX.width, 180, 1e-9)
        }

        function test_wheelWithoutDeltasPansByNothing() {
            area.forceActiveFocus()
            TestHelper.sendWheel(area, 75, 100, Qt.point(0, 0), Qt.point(0, 0))
            compare(scene.passedWheels, 0, "accepted")
            compare(viewSpy.count, 1, "panX(0) writes the view once")
            compare(view(), [400, 200])
        }

        function test_elevenNotchesChangeNothing() {
            area.forceActiveFocus()
            TestHelper.sendWheel(area, 75, 100, Qt.point(0, 0), Qt.point(0, 1320))
            compare(scene.passedWheels, 0, "accepted")
            compare(viewSpy.count, 0)
            compare(view(), [400, 200])
        }

        function test_trackpadZoomsByTheAreaHeight() {
            area.width = 200
            area.height = 300
            area.forceActiveFocus()
            TestHelper.sendWheel(area, 100, 100, Qt.point(0, 30), Qt.point(0, 0))
            fuzzyCompare(model.viewRangeX.width, 200 * 0.999, 1e-9)
            fuzzyCompare(model.viewRangeX.x + 0.5 * model.viewRangeX.width, 500, 1e-9)
            // A sideways stroke pans by its pixels over the width.
            TestHelper.sendWheel(area, 100, 100, Qt.point(-30, 10), Qt.point(0, 0))
            fuzzyCompare(model.viewRangeX.x, 500 - 0.5 * 199.8 - 199.8 * 30 / 200, 1e-9)
            compare(scene.passedWheels, 0, "accepted")
        }

        function test_wheelWithoutFocusScrollsTheList() {
            const flick = createTemporaryObject(flickableComponent, stage)
            setUpScene(flick.scene)
            flick.scene.catchesWheels = false
            verify(!area.activeFocus)
            mouseWheel(area, 75, 100, 0, -120)
            tryVerify(() => flick.contentY > 0, 5000, "the enclosing list scrolled")
            compare(viewSpy.count, 0)
            // Once clicked, the same wheel zooms.
            mouseClick(area, 75, 100, Qt.LeftButton)
            tryVerify(() => !flick.moving, 5000)
            const scrolled = flick.contentY
            TestHelper.sendWheel(area, 75, 100, Qt.point(0, 0), Qt.point(0, -120))
            fuzzyCompare(model.viewRangeX.width, 220, 1e-9)
            compare(flick.contentY, scrolled)
        }

        function test_wheelRefusedWithoutZoomAndPan() {
            area.forceActiveFocus()
            area.allowZoomAndPan = false
            TestHelper.sendWheel(area, 75, 100, Qt.point(0, 0), Qt.point(0, 120))
            compare(scene.passedWheels, 1, "not accepted")
            compare(viewSpy.count, 0)
        }

        // ---- right button ----

        // A lone cursor at 0.5 (pixel 150): a press within the grab distance keeps
        // it and drags from it, one at the distance or beyond clears it.
        function test_grabDistance_data() {
            return [
                {tag: "right at the distance", offset: cw(), grabs: false},
                {tag: "right one pixel nearer", offset: cw() - 1, grabs: true},
                {tag: "left at the distance", offset: -cw(), grabs: false},
                {tag: "left one pixel nearer", offset: -(cw() - 1), grabs: true},
                {tag: "on the line", offset: 0, grabs: true},
            ]
        }

        function test_grabDistance(data) {
            area.allowSelection = true
            model.select(0.5, 0.5)
            mousePress(area, 150 + data.offset, 100, Qt.RightButton)
            compare(model.selectionActive, data.grabs)
            compare(internal().selecting, data.grabs)
            if (data.grabs) {
                compareSelection(0.5, 0.5, "the cursor stays")
                mouseMove(area, 240, 100, -1, Qt.RightButton)
                compareSelection(0.5, 0.8, "dragged from the cursor")
            }
            mouseRelease(area, 240, 100, Qt.RightButton)
            verify(!internal().selecting)
        }

        // A range 0.2 .. 0.6 (pixels 60 .. 180): the same distance rule for cursor A.
        function test_grabCursorA_data() {
            return [
                {tag: "at the distance", offset: cw(), grabs: false},
                {tag: "one pixel nearer", offset: cw() - 1, grabs: true},
            ]
        }

        function test_grabCursorA(data) {
            area.allowSelection = true
            model.select(0.2, 0.6)
            mousePress(area, 180 + data.offset, 100, Qt.RightButton)
            compare(model.selectionActive, data.grabs)
            if (data.grabs) {
                compareSelection(0.2, 0.6, "grabbed")
                mouseMove(area, 240, 100, -1, Qt.RightButton)
                compareSelection(0.2, 0.8, "the left edge is the anchor")
            }
            mouseRelease(area, 240, 100, Qt.RightButton)
        }

        function test_cursorAWinsOnANarrowRange() {
            area.allowSelection = true
            const right = 0.5 + cw() / 300
            model.select(0.5, right)
            verify(area.rangeSelected)
            // Within reach of both edges.
            mousePress(area, 150 + cw() / 2, 100, Qt.RightButton)
            compareSelection(0.5, right, "grabbed, unchanged")
            compare(internal().selectionAnchorX, 0.5)
            mouseMove(area, 270, 100, -1, Qt.RightButton)
            compareSelection(0.5, 0.9, "cursor A moved, anchored at the left edge")
            mouseRelease(area, 270, 100, Qt.RightButton)
        }

        function test_grabCursorBAnchorsAtTheRightEdge() {
            area.allowSelection = true
            model.select(0.2, 0.6)
            mousePress(area, 61, 100, Qt.RightButton)
            compare(internal().selectionAnchorX, 0.6)
            mouseMove(area, 30, 100, -1, Qt.RightButton)
            compareSelection(0.1, 0.6, "cursor B moved")
            // Across the anchor the roles swap.
            mouseMove(area, 270, 100, -1, Qt.RightButton)
            compareSelection(0.6, 0.9, "across the anchor")
            mouseRelease(area, 270, 100, Qt.RightButton)
        }

        function test_loneCursorFarPressClearsAndTheNextPlaces() {
            area.allowSelection = true
            model.select(0.5, 0.5)
            rightClick(60)
            verify(!model.selectionActive, "a far press clears")
            verify(!internal().selecting)
            rightClick(60)
            compareSelection(0.2, 0.2, "the next press places a cursor")
        }

        function test_shiftRightMovesTheNearerEdge_data() {
            return [
                {tag: "lone cursor, pointer right", left: 0.5, right: 0.5, x: 240, expect: [0.5, 0.8]},
                {tag: "lone cursor, pointer left", left: 0.5, right: 0.5, x: 60, expect: [0.2, 0.5]},
                {tag: "range, pointer midway", left: 0.2, right: 0.6, x: 120, expect: [0.4, 0.6]},
                {tag: "range, pointer nearer the right", left: 0.2, right: 0.6, x: 121, expect: [0.2, 121 / 300]},
                // Within the grab distance of the anchor the edge lands on the pointer all the same.
                {tag: "beside the anchor", left: 0.5, right: 0.5, x: 152, expect: [0.5, 152 / 300]},
            ]
        }

        function test_shiftRightMovesTheNearerEdge(data) {
            area.allowSelection = true
            model.select(data.left, data.right)
            mousePress(area, data.x, 100, Qt.RightButton, Qt.ShiftModifier)
            compareSelection(data.expect[0], data.expect[1], "after the press")
            verify(internal().selecting)
            mouseRelease(area, data.x, 100, Qt.RightButton, Qt.ShiftModifier)
        }

        function test_shiftRightWithoutSelectionPlacesACursor() {
            rightClick(90, Qt.ShiftModifier | Qt.ControlModifier)
            compareSelection(0.3, 0.3, "placed")
        }

        function test_dragBackIntoTheBandCollapsesAndPastTheSidesStops() {
            area.allowSelection = true
            rightClick(150)
            mousePress(area, 150, 100, Qt.RightButton)
            mouseMove(area, 240, 100, -1, Qt.RightButton)
            compareSelection(0.5, 0.8, "a range")
            mouseMove(area, 150 + cw() - 1, 100, -1, Qt.RightButton)
            compareSelection(0.5, 0.5, "back within the band: a cursor at the anchor")
            mouseMove(area, 150 + cw(), 100, -1, Qt.RightButton)
            compareSelection(0.5, (150 + cw()) / 300, "at the band's edge: a range again")
            mouseMove(area, 450, 100, -1, Qt.RightButton)
            compareSelection(0.5, 1, "past the right side")
            mouseMove(area, -80, 100, -1, Qt.RightButton)
            compareSelection(0, 0.5, "past the left side")
            mouseMove(area, 150 - cw() + 1, 100, -1, Qt.RightButton)
            mouseRelease(area, 150 - cw() + 1, 100, Qt.RightButton)
            compareSelection(0.5, 0.5, "the release keeps the cursor")
        }

        function test_withoutAllowSelectionClicksPlaceClearAndPlace() {
            rightClick(90)
            compareSelection(0.3, 0.3, "placed")
            rightClick(210)
            verify(!model.selectionActive, "cleared")
            mousePress(area, 210, 100, Qt.RightButton)
            compareSelection(0.7, 0.7, "placed again")
            verify(!internal().selecting)
            mouseMove(area, 270, 100, -1, Qt.RightButton)
            compareSelection(0.7, 0.7, "no drag follows")
            mouseRelease(area, 270, 100, Qt.RightButton)
            // A click on a line leaves the selection as it was.
            model.select(0.2, 0.6)
            rightClick(180)
            compareSelection(0.2, 0.6, "on cursor A")
            rightClick(60)
            compareSelection(0.2, 0.6, "on cursor B")
        }

        function test_rightPressTakesTheFocus() {
            verify(!area.activeFocus)
            rightClick(150)
            verify(area.activeFocus)
        }

        // ---- middle button and cancel ----

        function test_middlePressClearsAndNoReleaseComes() {
            area.allowSelection = true
            model.select(0.2, 0.6)
            const releases = signalSpy(area, "released")
            mousePress(area, 100, 100, Qt.MiddleButton)
            verify(!model.selectionActive)
            verify(area.activeFocus)
            mouseRelease(area, 100, 100, Qt.MiddleButton)
            compare(releases.count, 0)
        }

        function signalSpy(target, name) {
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy {}", testCase)
            spy.target = target
            spy.signalName = name
            return spy
        }

        // Qt Quick Test would send the first release with no button held.
        function test_aReleaseEndsThePanBeforeTheSelection() {
            const both = Qt.LeftButton | Qt.RightButton
            area.allowSelection = true
            TestHelper.sendMouse(area, "press", 100, 100, Qt.LeftButton, Qt.LeftButton)
            TestHelper.sendMouse(area, "press", 150, 100, Qt.RightButton, both)
            verify(internal().panning)
            verify(internal().selecting)
            compare(model.selectedData.x, 500)
            TestHelper.sendMouse(area, "move", 180, 100, Qt.NoButton, both)
            fuzzyCompare(model.viewRangeX.x, 400 + 200 * (100 - 180) / 300, 1e-9)
            compare(model.selectedData.width, 0, "the move panned, it sized nothing")
            TestHelper.sendMouse(area, "release", 180, 100, Qt.LeftButton, Qt.RightButton)
            verify(!internal().panning)
            verify(internal().selecting)
            const x = model.viewRangeX.x
            TestHelper.sendMouse(area, "move", 240, 100, Qt.NoButton, Qt.RightButton)
            compare(model.viewRangeX.x, x)
            verify(area.rangeSelected, "the move sized the selection")
            TestHelper.sendMouse(area, "release", 240, 100, Qt.RightButton, Qt.NoButton)
            verify(!internal().selecting)
        }

        function test_cancelledPressEndsTheDrag_data() {
            return [{tag: "pan", button: Qt.LeftButton}, {tag: "selection", button: Qt.RightButton}]
        }

        function test_cancelledPressEndsTheDrag(data) {
            area.allowSelection = true
            model.select(0.5, 0.5)
            const cancels = signalSpy(area, "canceled")
            mousePress(area, 150, 100, data.button)
            // Hiding the area takes the press away from it.
            area.visible = false
            area.visible = true
            compare(cancels.count, 1)
            verify(!internal().panning)
            verify(!internal().selecting)
            const before = [view(), selected()]
            mouseMove(area, 250, 100)
            mouseMove(area, 50, 100)
            compare([view(), selected()], before)
            mouseRelease(area, 50, 100, data.button)
        }

        // ---- keys ----

        function keyTable() {
            const ctrl = Qt.ControlModifier, shift = Qt.ShiftModifier, alt = Qt.AltModifier
            return [
                {tag: "Delete", key: Qt.Key_Delete, signal: ["shortcutClose"], accepted: true},
                {tag: "Ctrl+Delete", key: Qt.Key_Delete, mods: ctrl, signal: ["shortcutClose"], accepted: true},
                {tag: "=", key: Qt.Key_Equal, signal: ["shortcutZoomIn"], accepted: true},
                {tag: "Shift+=", key: Qt.Key_Equal, mods: shift, signal: ["shortcutZoomIn"], accepted: true},
                {tag: "-", key: Qt.Key_Minus, signal: ["shortcutZoomOut"], accepted: true},
                {tag: "0", key: Qt.Key_0, signal: ["shortcutZoomOutFully"], accepted: true},
                {tag: "Alt+0", key: Qt.Key_0, mods: alt, signal: ["shortcutZoomOutFully"], accepted: true},
                {tag: "Home", key: Qt.Key_Home, signal: ["shortcutHome"], accepted: true},
                {tag: "Shift+Home", key: Qt.Key_Home, mods: shift, signal: null, accepted: false},
                {tag: "keypad Home", key: Qt.Key_Home, mods: Qt.KeypadModifier, signal: null, accepted: false},
                {tag: "End", key: Qt.Key_End, signal: ["shortcutEnd"], accepted: true},
                {tag: "Ctrl+End", key: Qt.Key_End, mods: ctrl, signal: null, accepted: false},
                {tag: "keypad End", key: Qt.Key_End, mods: Qt.KeypadModifier, signal: null, accepted: false},
                {tag: "Left", key: Qt.Key_Left, signal: ["shortcutNudgeLeft"], accepted: false},
                {tag: "Alt+Left", key: Qt.Key_Left, mods: alt, signal: ["shortcutNudgeLeft"], accepted: false},
                {tag: "Right", key: Qt.Key_Right, signal: ["shortcutNudgeRight"], accepted: false},
                {tag: "Ctrl+Shift+S", key: Qt.Key_S, mods: ctrl | shift, signal: ["shortcutSaveImage"], accepted: true},
                {tag: "Ctrl+S", key: Qt.Key_S, mods: ctrl, signal: null, accepted: false},
                {tag: "S", key: Qt.Key_S, signal: null, accepted: false},
                {tag: "Ctrl+Shift+C", key: Qt.Key_C, mods: ctrl | shift, signal: ["shortcutCopyImage"], accepted: true},
                {tag: "Ctrl+Alt+C", key: Qt.Key_C, mods: ctrl | alt, signal: null, accepted: false},
                {tag: "C", key: Qt.Key_C, signal: null, accepted: false},
                {tag: "Ctrl+P", key: Qt.Key_P, mods: ctrl, signal: ["shortcutPrint"], accepted: true},
                {tag: "Ctrl+Shift+P", key: Qt.Key_P, mods: ctrl | shift, signal: null, accepted: false},
                {tag: "P", key: Qt.Key_P, signal: null, accepted: false},
                {tag: "Ctrl+Shift+A", key: Qt.Key_A, mods: ctrl | shift, signal: null, accepted: false},
                {tag: "A", key: Qt.Key_A, signal: null, accepted: false},
                {tag: "F5 without refresh", key: Qt.Key_F5, signal: null, accepted: false},
                {tag: "Up", key: Qt.Key_Up, signal: null, accepted: false},
                {tag: "Down", key: Qt.Key_Down, signal: null, accepted: false},
                {tag: "Page Up", key: Qt.Key_PageUp, signal: null, accepted: false},
                {tag: "Page Down", key: Qt.Key_PageDown, signal: null, accepted: false},
                {tag: "+", key: Qt.Key_Plus, signal: null, accepted: false},
            ]
        }

        function test_keys_data() {
            return keyTable()
        }

        function pressKey(key, mods) {
            scene.passedKeys = []
            area.forceActiveFocus()
            keyClick(key, mods === undefined ? Qt.NoModifier : mods)
            return scene.passedKeys.indexOf(key) < 0
        }

        function test_keys(data) {
            model.select(0.2, 0.6)
            const accepted = pressKey(data.key, data.mods)
            compare(log, data.signal ? [data.signal] : [])
            compare(accepted, data.accepted, "accepted")
            compareSelection(0.2, 0.6, "the selection stays")
            compare(viewSpy.count, 0, "the view stays")
        }

        function test_zoomAndPanKeysSilentWithoutPermission_data() {
            return keyTable().filter(row => row.signal && ["shortcutZoomIn", "shortcutZoomOut", "shortcutZoomOutFully",
                "shortcutHome", "shortcutEnd", "shortcutNudgeLeft", "shortcutNudgeRight"].indexOf(row.signal[0]) >= 0)
        }

        function test_zoomAndPanKeysSilentWithoutPermission(data) {
            area.allowZoomAndPan = false
            compare(pressKey(data.key, data.mods), false, "not accepted")
            compare(log, [])
        }

        function test_otherKeysActWithoutZoomAndPan() {
            area.allowZoomAndPan = false
            area.refreshEnabled = true
            area.allowSelection = true
            verify(pressKey(Qt.Key_Delete))
            verify(pressKey(Qt.Key_F5))
            verify(pressKey(Qt.Key_A, Qt.ControlModifier))
            compare(log.map(entry => entry[0]), ["shortcutClose", "shortcutRefresh"])
            verify(model.selectionActive)
        }

        function test_escapeClears_data() {
            return [{tag: "Escape", mods: Qt.NoModifier}, {tag: "Ctrl+Escape", mods: Qt.ControlModifier}]
        }

        function test_escapeClears(data) {
            model.select(0.2, 0.6)
            verify(pressKey(Qt.Key_Escape, data.mods), "accepted")
            verify(!model.selectionActive)
            // Without a selection it is accepted and changes nothing.
            verify(pressKey(Qt.Key_Escape, data.mods), "accepted again")
            verify(!model.selectionActive)
            compare(log, [])
        }

        function test_f5PassesTheDataRange_data() {
            return [{tag: "F5", mods: Qt.NoModifier}, {tag: "Shift+F5", mods: Qt.ShiftModifier}]
        }

        function test_f5PassesTheDataRange(data) {
            area.refreshEnabled = true
            model.select(0.2, 0.6)
            verify(pressKey(Qt.Key_F5, data.mods), "accepted")
            compare(log, [["shortcutRefresh", 0, 1000]])
        }

        function test_ctrlASelectsTheView() {
            verify(!pressKey(Qt.Key_A, Qt.ControlModifier), "not accepted without allowSelection")
            verify(!model.selectionActive)
            area.allowSelection = true
            verify(pressKey(Qt.Key_A, Qt.ControlModifier), "accepted")
            compareSelection(0, 1, "the view")
            compare(model.selectedData.x, 400)
            compare(model.selectedData.width, 200)
        }

        function test_ctrlCPassesTheSelectedData_data() {
            return [
                {tag: "range", select: [0.2, 0.6], args: [440, 520]},
                {tag: "cursor", select: [0.5, 0.5], args: [500, 500]},
                {tag: "cleared", select: [0.2, 0.6], clear: true, args: [520, 520]},
            ]
        }

        function test_ctrlCPassesTheSelectedData(data) {
            model.select(data.select[0], data.select[1])
            if (data.clear)
                model.clearSelection()
            verify(pressKey(Qt.Key_C, Qt.ControlModifier), "accepted")
            compare(log, [["shortcutCopyData"].concat(data.args)])
        }

        function test_escapeDuringAPanLeavesThePanRunning() {
            model.select(0.2, 0.6)
            mousePress(area, 100, 100, Qt.LeftButton)
            keyClick(Qt.Key_Escape)
            verify(!model.selectionActive)
            mouseMove(area, 130, 100, -1, Qt.LeftButton)
            fuzzyCompare(model.viewRangeX.x, 400 - 20, 1e-9)
            mouseRelease(area, 130, 100, Qt.LeftButton)
        }

        // ---- overlays ----

        function test_cursorDrawnInsideTheViewOnly_data() {
            return [
                {tag: "-0.01", at: -0.01, drawn: false},
                {tag: "0", at: 0, drawn: true},
                {tag: "0.5", at: 0.5, drawn: true},
                {tag: "0.999", at: 0.999, drawn: true},
                {tag: "1", at: 1, drawn: false},
            ]
        }

        function test_cursorDrawnInsideTheViewOnly(data) {
            TestHelper.holdAnimations()
            const cursorA = findChild(area, "cursorA")
            model.select(data.at, data.at)
            TestHelper.stepAnimations(300)
            compare(cursorA.opacity, 1)
            compare(cursorA.visible, data.drawn)
            compare(cursorA.strokeWidth, data.drawn ? 1 : -1)
            compare(cursorA.startX, Math.max(0, Math.min(data.at, 1)))
            // No hovering brings back a line that is not drawn.
            mouseMove(area, Math.max(0, Math.min(data.at * 300, 299)), 100)
            compare(cursorA.hovered, data.drawn)
            compare(area.cursorShape, data.drawn ? Qt.OpenHandCursor : Qt.ArrowCursor)
            const cursorB = findChild(area, "cursorB")
            compare(cursorB.strokeWidth, -1, "a lone cursor has no cursor B")
            compare(cursorB.color.a, 0)
        }

        function test_hoverWidensTheLine_data() {
            return [
                {tag: "at the distance", offset: cw(), width: 1, shape: Qt.ArrowCursor},
                {tag: "one pixel nearer", offset: cw() - 1, width: 3, shape: Qt.OpenHandCursor},
                {tag: "left, one pixel nearer", offset: 1 - cw(), width: 3, shape: Qt.OpenHandCursor},
            ]
        }

        function test_hoverWidensTheLine(data) {
            TestHelper.holdAnimations()
            const cursorA = findChild(area, "cursorA")
            const cursorB = findChild(area, "cursorB")
            model.select(0.2, 0.5)
            TestHelper.stepAnimations(300)
            mouseMove(area, 150 + data.offset, 100)
            compare(cursorA.strokeWidth, data.width)
            compare(cursorB.strokeWidth, 1)
            compare(area.cursorShape, data.shape)
            mouseMove(area, 60 + data.offset, 100)
            compare(cursorB.strokeWidth, data.width, "cursor B")
            compare(cursorA.strokeWidth, 1)
            compare(area.cursorShape, data.shape)
        }

        function test_bothLinesWidenWhenBothAreNear() {
            TestHelper.holdAnimations()
            model.select(0.5, 0.5 + cw() / 300)
            TestHelper.stepAnimations(300)
            mouseMove(area, 150 + cw() / 2, 100)
            compare(findChild(area, "cursorA").strokeWidth, 3)
            compare(findChild(area, "cursorB").strokeWidth, 3)
        }

        function test_pointerShapeDuringDrags() {
            TestHelper.holdAnimations()
            area.allowSelection = true
            model.select(0.5, 0.5)
            TestHelper.stepAnimations(300)
            mouseMove(area, 150, 100)
            compare(area.cursorShape, Qt.OpenHandCursor)
            mousePress(area, 150, 100, Qt.LeftButton)
            compare(area.cursorShape, Qt.ArrowCursor, "an arrow while panning, over the cursor too")
            mouseRelease(area, 150, 100, Qt.LeftButton)
            compare(area.cursorShape, Qt.OpenHandCursor)
            mousePress(area, 150, 100, Qt.RightButton)
            compare(area.cursorShape, Qt.ClosedHandCursor, "a closed hand while selecting")
            mouseMove(area, 280, 100, -1, Qt.RightButton)
            compare(area.cursorShape, Qt.ClosedHandCursor, "everywhere")
            mouseRelease(area, 280, 100, Qt.RightButton)
            compare(area.cursorShape, Qt.OpenHandCursor, "over the new edge after the release")
            mouseMove(area, 220, 100)
            compare(area.cursorShape, Qt.ArrowCursor)
        }

        function test_openHandWithoutAllowSelection() {
            TestHelper.holdAnimations()
            model.select(0.5, 0.5)
            TestHelper.stepAnimations(300)
            mouseMove(area, 151, 100)
            compare(area.cursorShape, Qt.OpenHandCursor)
        }

        function test_band_data() {
            return [
                {tag: "inside", select: [0.2, 0.6], from: 0.2, to: 0.6, drawA: true, drawB: true},
                {tag: "past the right", select: [0.4, 1.5], from: 0.4, to: 1, drawA: false, drawB: true},
                {tag: "past the left", select: [-0.5, 0.5], from: 0, to: 0.5, drawA: true, drawB: false},
                {tag: "past both", select: [-1, 2], from: 0, to: 1, drawA: false, drawB: false},
                {tag: "wholly right", select: [1.2, 1.5], from: 1, to: 1, drawA: false, drawB: false},
                {tag: "wholly left", select: [-0.6, -0.2], from: 0, to: 0, drawA: false, drawB: false},
            ]
        }

        function test_band(data) {
            TestHelper.holdAnimations()
            model.select(data.select[0], data.select[1])
            TestHelper.stepAnimations(300)
            const band = findChild(area, "selectionShape")
            verify(band.visible)
            compare(findChild(area, "cursorB").startX, data.from)
            compare(findChild(area, "cursorA").startX, data.to)
            compare(findChild(area, "cursorA").strokeWidth, data.drawA ? 1 : -1)
            compare(findChild(area, "cursorB").strokeWidth, data.drawB ? 1 : -1)
            // Pixels: the band's green over white inside, white outside.
            const image = grabImage(scene)
            const inside = Math.round(((data.from + data.to) / 2) * 300)
            if (data.to - data.from > 0.05)
                verify(isBand(image.pixel(20 + inside, 120)), "band at " + inside + ": " + image.pixel(20 + inside, 120))
            if (data.from > 0.05)
                compare(String(image.pixel(20 + 3, 120)), String(Qt.rgba(1, 1, 1, 1)), "left of the band")
            if (data.to < 0.95)
                compare(String(image.pixel(20 + 297, 120)), String(Qt.rgba(1, 1, 1, 1)), "right of the band")
            // Wholly outside: nothing anywhere, and no hover.
            if (!data.drawA && !data.drawB) {
                for (let x = 0; x < 300; x += 10)
                    mouseMove(area, x, 100)
                compare(area.cursorShape, Qt.ArrowCursor)
            }
        }

        // "#65FF3E" at alpha 0.2 over white.
        function isBand(color) {
            return Math.abs(color.r * 255 - (255 * 0.8 + 0x65 * 0.2)) <= 2 && color.g > 0.99
                   && Math.abs(color.b * 255 - (255 * 0.8 + 0x3E * 0.2)) <= 2
        }

        function test_clearFadesCursorAOnly() {
            TestHelper.holdAnimations()
            const cursorA = findChild(area, "cursorA")
            const cursorB = findChild(area, "cursorB")
            model.select(0.2, 0.6)
            // Placing fades in from 0.
            compare(cursorA.opacity, 0)
            verify(!cursorA.visible)
            TestHelper.stepAnimations(50)
            verify(cursorA.opacity > 0 && cursorA.opacity < 1, "fading in: " + cursorA.opacity)
            verify(cursorA.visible)
            TestHelper.stepAnimations(260)
            compare(cursorA.opacity, 1)
            model.clearSelection()
            verify(!findChild(area, "selectionShape").visible, "the band goes at once")
            compare(cursorB.color.a, 0)
            compare(cursorB.strokeWidth, -1)
            compare(cursorA.opacity, 1)
            TestHelper.stepAnimations(50)
            // 1 - (1 - (1 - 50/300)^5): the quintic easing.
            fuzzyCompare(cursorA.opacity, Math.pow(5 / 6, 5), 0.02)
            verify(cursorA.color.a > 0 && cursorA.color.a < 1, "alpha " + cursorA.color.a)
            compare(cursorA.strokeWidth, 1, "still drawn while fading")
            fuzzyCompare(cursorA.startX, 0.6, 1e-9, "where the right edge stood")
            mouseMove(area, 181, 100)
            compare(area.cursorShape, Qt.OpenHandCursor, "and still hovered")
            TestHelper.stepAnimations(260)
            compare(cursorA.opacity, 0)
            compare(cursorA.color.a, 0)
            compare(cursorA.strokeWidth, -1)
            compare(area.cursorShape, Qt.ArrowCursor)
        }

        function test_fadeTurnsBackFromWhereItIs() {
            TestHelper.holdAnimations()
            const cursorA = findChild(area, "cursorA")
            model.select(0.5, 0.5)
            TestHelper.stepAnimations(310)
            model.clearSelection()
            TestHelper.stepAnimations(50)
            const reached = cursorA.opacity
            verify(reached > 0 && reached < 1)
            rightClick(150)
            compare(cursorA.opacity, reached, "starts from the alpha reached")
            TestHelper.stepAnimations(20)
            verify(cursorA.opacity > reached, "rising again")
        }

        function test_yInterceptLines() {
            TestHelper.holdAnimations()
            const shape = findChild(area, "yInterceptShape")
            const lineA = findChild(area, "yInterceptA")
            const lineB = findChild(area, "yInterceptB")
            model.select(0.2, 0.6)
            TestHelper.stepAnimations(300)
            compare(lineA.strokeWidth, -1, "no metrics: not drawn")
            compare(lineB.strokeWidth, -1)
            compare(shape.y, 1)
            compare(shape.height, 198)
            area.metrics = scene.metrics
            compare(lineA.strokeWidth, 1)
            compare(lineB.strokeWidth, 1)
            const metrics = scene.metrics
            verify(metrics.p2.y > metrics.p1.y, "the right edge's value is higher")
            fuzzyCompare(lineA.startY, 1 - metrics.p2.y, 1e-12)
            fuzzyCompare(lineB.startY, 1 - metrics.p1.y, 1e-12)
            compare(lineA.strokeColor, findChild(area, "cursorA").color)
            compare(lineB.strokeColor, findChild(area, "cursorB").color)
            // In the area's pixels: 1 + (1 - p.y) * (height - 2).
            const image = grabImage(scene)
            for (const line of [{p: metrics.p2, color: "#FF3E65"}, {p: metrics.p1, color: "#3E65FF"}]) {
                const row = 1 + (1 - line.p.y) * 198
                verify(rowHasColor(image, 20 + Math.floor(row), line.color)
                       || rowHasColor(image, 20 + Math.ceil(row) - 1, line.color), "a dashed line near row " + row)
            }
            // A cursor alone: only the first line shows.
            model.select(0.5, 0.5)
            compare(lineB.strokeColor.a, 0)
            verify(lineA.strokeColor.a > 0)
        }

        // Some pixel of the row, beside the cursor lines, is a dash.
        function rowHasColor(image, row, color) {
            for (let x = 20 + 2; x < 20 + 298; ++x) {
                if (blendOf(image.pixel(x, row), color, Qt.rgba(1, 1, 1, 1)) >= 0.5)
                    return true
            }
            return false
        }

        function test_focusFrame() {
            const frame = findChild(area, "focusFrame")
            verify(!frame.visible)
            mouseClick(area, 150, 100, Qt.LeftButton)
            verify(frame.visible)
            compare([frame.x, frame.y, frame.width, frame.height], [-1, -1, 302, 202])
            const image = grabImage(scene)
            compare(String(image.pixel(20 - 1, 120)), String(frame.border.color), "the column left of the area")
            compare(String(image.pixel(20, 120)), String(Qt.rgba(1, 1, 1, 1)), "the area itself is not covered")
            scene.forceActiveFocus()
            verify(!frame.visible)
            area.snapshotView = true
            verify(frame.visible, "while a snapshot is taken")
        }

        function test_picture() {
            TestHelper.holdAnimations()
            area.metrics = scene.metrics
            model.select(0.2, 0.6)
            TestHelper.stepAnimations(300)
            const image = keepPicture(scene, "selection.png")
            // Read below the info box, which stands near the top.
            verify(isBand(image.pixel(20 + 120, 210)), "band " + image.pixel(20 + 120, 210))
            // The cursor lines lie on the band's edges: half on the band, half beside it.
            const band = image.pixel(20 + 120, 210)
            verify(blendOf(image.pixel(20 + 180, 210), "#FF3E65", "white") >= 0.4, "cursor A beside the band")
            verify(blendOf(image.pixel(20 + 179, 210), "#FF3E65", band) >= 0.4, "cursor A on the band")
            verify(blendOf(image.pixel(20 + 59, 210), "#3E65FF", "white") >= 0.4, "cursor B beside the band")
            verify(blendOf(image.pixel(20 + 60, 210), "#3E65FF", band) >= 0.4, "cursor B on the band")
        }

        // ---- bad input ----

        function test_nullModelDoesNothing() {
            // Nothing of the scene's own area beneath.
            scene.visible = false
            const bare = createTemporaryObject(bareAreaComponent, stage)
            area = bare
            watchSignals(bare)
            bare.refreshEnabled = true
            bare.allowSelection = true
            mousePress(bare, 10, 50, Qt.LeftButton)
            mouseMove(bare, 60, 50, -1, Qt.LeftButton)
            mouseRelease(bare, 60, 50, Qt.LeftButton)
            rightClick(100)
            rightClick(100, Qt.ShiftModifier)
            mouseClick(bare, 100, 100, Qt.MiddleButton)
            verify(bare.activeFocus)
            const sink = createTemporaryQmlObject("import QtQuick; MouseArea { property int wheels: 0; "
                                                  + "acceptedButtons: Qt.NoButton; onWheel: wheels++ }", stage)
            sink.width = 400
            sink.height = 300
            bare.parent = sink
            bare.forceActiveFocus()
            TestHelper.sendWheel(bare, 75, 100, Qt.point(0, 0), Qt.point(0, 120))
            compare(sink.wheels, 1, "wheel refused")
            for (const key of [[Qt.Key_Escape, 0], [Qt.Key_C, Qt.ControlModifier], [Qt.Key_F5, 0],
                               [Qt.Key_A, Qt.ControlModifier]]) {
                const seen = keySpy(bare)
                keyClick(key[0], key[1])
                verify(seen.keys.indexOf(key[0]) < 0, "accepted: " + key)
            }
            compare(log, [])
            verify(!bare.rangeSelected)
            mouseMove(bare, 100, 100)
            compare(bare.cursorShape, Qt.ArrowCursor)
        }

        // Collects the keys the item leaves to its parent.
        function keySpy(item) {
            const sink = createTemporaryQmlObject("import QtQuick; Item { property var keys: []; "
                                                  + "Keys.onPressed: event => keys.push(event.key) }", stage)
            sink.width = item.width
            sink.height = item.height
            item.parent = sink
            item.forceActiveFocus()
            return sink
        }

        function test_emptyDataRange() {
            scene.plot.series = null
            compare(model.dataRangeX.width, 0)
            rightClick(100)
            verify(!model.selectionActive, "a right press places nothing")
            area.forceActiveFocus()
            TestHelper.sendWheel(area, 75, 100, Qt.point(0, 0), Qt.point(0, 120))
            mousePress(area, 10, 50, Qt.LeftButton)
            mouseMove(area, 60, 50, -1, Qt.LeftButton)
            mouseRelease(area, 60, 50, Qt.LeftButton)
            verify(isFinite(model.viewRangeX.x) && isFinite(model.viewRangeX.width))
        }

        function test_viewWithoutWidth() {
            const other = createTemporaryQmlObject("import Oscillarium; ChartModel {}", testCase)
            area.chartModel = other
            compare(other.viewRangeX.width, 0)
            area.allowSelection = true
            rightClick(100)
            rightClick(100, Qt.ShiftModifier)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            verify(!other.selectionActive)
            TestHelper.sendWheel(area, 75, 100, Qt.point(0, 0), Qt.point(0, 120))
            TestHelper.sendWheel(area, 75, 100, Qt.point(0, 20), Qt.point(0, 0))
            verify(isFinite(other.viewRangeX.x) && isFinite(other.viewRangeX.width))
        }

        function test_areaWithoutWidth_data() {
            return [{tag: "pan", button: Qt.LeftButton}, {tag: "selection", button: Qt.RightButton}]
        }

        function test_areaWithoutWidth(data) {
            area.allowSelection = true
            model.select(0.5, 0.5)
            mousePress(area, 150, 100, data.button)
            const before = [view(), selected(), model.selectedData.x, model.selectedData.width]
            area.width = 0
            mouseMove(area, 40, 100, -1, data.button)
            mouseMove(area, -40, 100, -1, data.button)
            compare([view(), selected(), model.selectedData.x, model.selectedData.width], before)
            mouseRelease(area, -40, 100, data.button)
        }

        function test_notANumberValuesDrawNoNaN() {
            scene.plot.series = TestHelper.addSeries([[0, NaN], [500, NaN], [1000, NaN]])
            model.viewRangeX = Qt.rect(400, 0, 200, 1)
            area.metrics = scene.metrics
            model.select(0.2, 0.6)
            for (const name of ["yInterceptA", "yInterceptB"])
                verify(isFinite(findChild(area, name).startY), name)
            grabImage(scene)
        }

        function test_accessible() {
            compare(area.Accessible.role, Accessible.Chart)
            verify(area.Accessible.name !== "")
        }

        // A screen reader hears the chart's title, else the names of what it
        // draws; "Chart" only for a chart of nothing named.
        function test_accessibleNameSaysWhatTheChartShows() {
            const session = TestHelper.addSession("Names", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            const telemetry = TestHelper.addTelemetry(session, {type: "nimb"})
            verify(telemetry, TestHelper.lastError)
            const parameter = TestHelper.addParameter(telemetry, {name: "Volt", type: "number", value: 1})
            verify(parameter, TestHelper.lastError)
            scene.plot.series = TestHelper.addParameterSeries(parameter, [[0, 1], [10, 2]])
            compare(area.Accessible.name, "Volt")
            model.title = "Supply"
            compare(area.Accessible.name, "Supply")
            model.title = ""
            scene.plot.series = null
            compare(area.Accessible.name, "Chart")
        }
    }
}

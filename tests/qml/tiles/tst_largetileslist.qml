import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The chart list over a filtered series list of a file session whose
// telemetry the helper replaces with twelve series "P01" to "P12" (100
// points each). The scene answers closeChart and moveChart as the
// telemetry tool does and gives the list its implicit height while it
// captures.
Item {
    id: stage

    width: 800
    height: 800

    property var passedKeys: []

    // The keys that reach the stage, but the modifier keys themselves.
    Keys.onPressed: event => {
        if ([Qt.Key_Shift, Qt.Key_Control, Qt.Key_Alt, Qt.Key_Meta].indexOf(event.key) < 0)
            passedKeys.push([event.key, event.modifiers])
    }

    TestCase {
        id: testCase

        name: "LargeTilesList"
        when: windowShown

        property var session: null
        property var scene: null
        property var list: null
        property var moves: []

        Component {
            id: sceneComponent

            Item {
                property alias list: list
                property alias charts: charts
                property alias group: group
                property var moves: []
                property int shownHeight: 3 * Theme.em(14)
                property int capacity: 10

                width: 640
                height: list.height
                focus: true

                ChartGroup {
                    id: group
                }

                FilteredSeriesList {
                    id: charts

                    capacity: 12
                    usePreferences: false
                    sourceModel: TelemetrySeriesList {
                        telemetry: testCase.session.telemetry
                    }
                }

                LargeTilesList {
                    id: list

                    width: parent.width
                    height: snapshotView ? implicitHeight : parent.shownHeight
                    session: testCase.session
                    chartGroup: group
                    model: charts
                    listCapacity: parent.capacity
                    allowReorder: true
                    chartClosable: true
                    chartShowYRangeMode: true
                    chartAllowZoomAndPan: true
                    focus: true
                    onCloseChart: title => charts.exclude(title)
                    onMoveChart: (from, to) => {
                        parent.moves.push([from, to])
                        charts.moveItem(from, to)
                    }
                }
            }
        }

        function name(i) {
            return "P" + (i < 9 ? "0" : "") + (i + 1)
        }

        function initTestCase() {
            session = TestHelper.openFileSession(TestHelper.fixture("telemetry/two-series.csv"))
            verify(session, TestHelper.lastError)
            tryVerify(() => !session.fileIsOpening && session.telemetry !== null, 10000)
            const telemetry = TestHelper.addTelemetry(session, {type: "nimb", serial: "L-1", name: "Nimb"})
            for (let i = 0; i < 12; ++i) {
                const parameter = TestHelper.addParameter(telemetry, {name: name(i), format: "%f.2"})
                const points = []
                for (let x = 0; x < 100; ++x)
                    points.push([x, Math.sin(x / 10 + i)])
                verify(TestHelper.addParameterSeries(parameter, points), TestHelper.lastError)
            }
        }

        function cleanup() {
            TestHelper.releaseAnimations()
            stage.passedKeys = []
        }

        // A list showing the first count series in order, every tile loaded.
        function makeList(count, settings) {
            scene = createTemporaryObject(sceneComponent, stage, settings || {})
            verify(scene)
            list = scene.list
            for (let i = count - 1; i >= 0; --i)
                compare(scene.charts.include(name(i)), 0)
            compare(list.count, count)
            waitForTiles()
            return list
        }

        function waitForTiles() {
            list.forceLayout()
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                if (item)
                    tryVerify(() => item.tileLoaded, 10000, "tile " + i)
            }
        }

        function tileAt(i) {
            const item = list.itemAtIndex(i)
            verify(item, "no delegate at " + i)
            return item.tile
        }

        function order() {
            const names = []
            for (let i = 0; i < scene.charts.rowCount(); ++i)
                names.push(scene.charts.data(scene.charts.index(i, 0), 256).name)
            return names
        }

        // ---- keys ----

        function test_keys_data() {
            const N = Qt.NoModifier, C = Qt.ControlModifier
            return [
                {tag: "Down on the first", from: 0, key: Qt.Key_Down, mods: N, current: 1, moves: []},
                {tag: "Down in the middle", from: 1, key: Qt.Key_Down, mods: N, current: 2, moves: []},
                {tag: "Down on the last", from: 3, key: Qt.Key_Down, mods: N, current: 3, moves: []},
                {tag: "Up on the first", from: 0, key: Qt.Key_Up, mods: N, current: 0, moves: []},
                {tag: "Up in the middle", from: 2, key: Qt.Key_Up, mods: N, current: 1, moves: []},
                {tag: "Up on the last", from: 3, key: Qt.Key_Up, mods: N, current: 2, moves: []},
                {tag: "Ctrl+Down on the first", from: 0, key: Qt.Key_Down, mods: C, current: 1, moves: [[0, 1]],
                    order: ["P02", "P01", "P03", "P04"]},
                {tag: "Ctrl+Down in the middle", from: 2, key: Qt.Key_Down, mods: C, current: 3, moves: [[2, 3]],
                    order: ["P01", "P02", "P04", "P03"]},
                {tag: "Ctrl+Down on the last", from: 3, key: Qt.Key_Down, mods: C, current: 3, moves: []},
                {tag: "Ctrl+Up on the first", from: 0, key: Qt.Key_Up, mods: C, current: 0, moves: []},
                {tag: "Ctrl+Up in the middle", from: 1, key: Qt.Key_Up, mods: C, current: 0, moves: [[1, 0]],
                    order: ["P02", "P01", "P03", "P04"]},
                {tag: "Ctrl+Up on the last", from: 3, key: Qt.Key_Up, mods: C, current: 2, moves: [[3, 2]],
                    order: ["P01", "P02", "P04", "P03"]},
                {tag: "Ctrl+Home on the first", from: 0, key: Qt.Key_Home, mods: C, current: 0, moves: []},
                {tag: "Ctrl+Home in the middle", from: 2, key: Qt.Key_Home, mods: C, current: 0, moves: []},
                {tag: "Ctrl+End on the first", from: 0, key: Qt.Key_End, mods: C, current: 3, moves: []},
                {tag: "Ctrl+End on the last", from: 3, key: Qt.Key_End, mods: C, current: 3, moves: []},
                {tag: "Ctrl+Down without a current tile", from: -1, key: Qt.Key_Down, mods: C, current: 0,
                    moves: [[-1, 0]]},
                {tag: "Shift+Down passes on", from: 1, key: Qt.Key_Down, mods: Qt.ShiftModifier, current: 1,
                    moves: [], passes: true},
                {tag: "Alt+Up passes on", from: 1, key: Qt.Key_Up, mods: Qt.AltModifier, current: 1, moves: [],
                    passes: true},
                {tag: "Ctrl+Shift+Down passes on", from: 1, key: Qt.Key_Down, mods: C | Qt.ShiftModifier,
                    current: 1, moves: [], passes: true},
                {tag: "Ctrl+Down without reordering", from: 1, key: Qt.Key_Down, mods: C, current: 1, moves: [],
                    fixed: true},
                {tag: "Ctrl+Up without reordering", from: 1, key: Qt.Key_Up, mods: C, current: 1, moves: [],
                    fixed: true},
            ]
        }

        function test_keys(data) {
            makeList(4)
            list.allowReorder = !data.fixed
            if (data.from >= 0) {
                list.showIndex(data.from)
                verify(tileAt(data.from).interactionArea.activeFocus)
            } else {
                // No tile holds the focus: the list itself has it.
                list.currentIndex = -1
                for (let i = 0; i < list.count; ++i)
                    list.itemAtIndex(i).focus = false
                list.forceActiveFocus()
            }
            compare(list.currentIndex, data.from)
            keyClick(data.key, data.mods)
            compare(list.currentIndex, data.current)
            compare(scene.moves, data.moves)
            compare(order(), data.order || ["P01", "P02", "P03", "P04"])
            compare(stage.passedKeys.length, data.passes ? 1 : 0)
            // The current tile holds the focus, and only it is highlighted.
            verify(tileAt(data.current).activeFocus || data.from < 0)
            for (let i = 0; i < list.count; ++i)
                compare(tileAt(i).highlighted, i === data.current, "tile " + i)
        }

        function test_keysOnAnEmptyList() {
            makeList(0)
            compare(list.implicitHeight, 0)
            list.forceActiveFocus()
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Up)
            compare(list.currentIndex, -1)
            keyClick(Qt.Key_Home, Qt.ControlModifier)
            compare(list.currentIndex, 0)
            keyClick(Qt.Key_End, Qt.ControlModifier)
            compare(list.currentIndex, -1)
            compare(scene.moves, [])
            // Bad indexes change nothing.
            list.moveCurrentIndex(0)
            list.showIndex(0)
            list.showIndex(-1)
            compare(scene.moves, [])
        }

        function test_moveCurrentIndexBounds_data() {
            return [
                {tag: "below", index: -1, moves: []},
                {tag: "past the end", index: 4, moves: []},
                {tag: "the same", index: 2, moves: [[2, 2]]},
                {tag: "to the top", index: 0, moves: [[2, 0]]},
            ]
        }

        function test_moveCurrentIndexBounds(data) {
            makeList(4)
            list.showIndex(2)
            list.moveCurrentIndex(data.index)
            compare(scene.moves, data.moves)
            compare(list.currentIndex, data.moves.length ? data.index : 2)
        }

        // ---- drag and drop ----

        function dropAreaOf(i) {
            const area = findChild(list.itemAtIndex(i), "dropArea")
            verify(area)
            return area
        }

        function test_dragMovesOncePerDropAreaEntered() {
            makeList(3)
            scene.shownHeight = list.implicitHeight
            waitForTiles()
            TestHelper.holdAnimations()
            const tile = tileAt(0)
            const handle = findChild(tile, "dragHandle")
            const h = list.chartHeight
            // The hot spot is the frame's centre, h / 2 + dy below the top
            // of the list when the pointer has moved by dy. The pointer is
            // placed in the list's coordinates: the handle moves with the
            // frame. Drag moves reach the drop areas as posted events.
            const start = handle.mapToItem(list, 40, handle.height / 2)
            mousePress(list, start.x, start.y)
            let dy = 0
            const step = to => {
                dy = to
                mouseMove(list, start.x, start.y + dy, -1, Qt.LeftButton)
                wait(0)
            }
            const moveTo = target => {
                while (dy < target)
                    step(Math.min(dy + 4, target))
                while (dy > target)
                    step(Math.max(dy - 4, target))
            }
            moveTo(20)
            const frame = findChild(tile, "tileIcon")
            verify(frame.Drag.active)
            compare(frame.parent, list)
            compare(scene.moves, [[0, 0]], "its own drop area at the start")
            // The centre enters the second tile's drop area: the row moves
            // at once, and the first row slides into its place; the next
            // move finds the dragged tile's own drop area there.
            moveTo(h + 1 + Theme.em(1) + 8)
            compare(scene.moves, [[0, 0], [0, 1], [1, 1]])
            compare(order(), ["P02", "P01", "P03"])
            compare(tile.listIndex, 1)
            const displaced = list.itemAtIndex(0)
            verify(displaced.transitioning > 0)
            verify(!dropAreaOf(0).enabled, "a sliding row takes no drops")
            // Back up to the first row's place, whose row still slides: nothing.
            moveTo(0)
            compare(scene.moves, [[0, 0], [0, 1], [1, 1]])
            TestHelper.stepAnimations(250)
            compare(displaced.transitioning, 0)
            verify(dropAreaOf(0).enabled)
            moveTo(-4)
            compare(scene.moves, [[0, 0], [0, 1], [1, 1], [1, 0]])
            compare(order(), ["P01", "P02", "P03"])
            mouseRelease(list, start.x, start.y + dy)
            wait(0)
            verify(!frame.Drag.active)
            compare(frame.parent, tile)
            compare(scene.moves.length, 4, "nothing happens on release")
        }

        function test_withoutReorderingNothingDrags() {
            makeList(2)
            list.allowReorder = false
            const tile = tileAt(0)
            compare(tile.dragKeys, [])
            const handle = findChild(tile, "dragHandle")
            const start = handle.mapToItem(list, 40, 5)
            mousePress(list, start.x, start.y)
            for (let dy = 4; dy < 60; dy += 4) {
                mouseMove(list, start.x, start.y + dy, -1, Qt.LeftButton)
                wait(0)
            }
            verify(!findChild(tile, "tileIcon").Drag.active)
            mouseRelease(list, start.x, start.y + 60)
            compare(scene.moves, [])
        }

        // ---- capture ----

        function test_captureShowsEveryTile() {
            makeList(8)
            list.chartShowSnapshot = true
            const bar = findChild(list, "verticalScrollBar")
            compare(bar.policy, ScrollBar.AlwaysOn)
            const narrow = list.itemAtIndex(0).width
            compare(narrow, list.width - (list.scrollBarWidth + 2))
            const size = Qt.size(list.width, list.implicitHeight)
            const folder = TestHelper.artifactFolder("qml_tiles_largetileslist")
            let captured = null
            list.captureImage(result => captured = {
                snapshotView: list.snapshotView,
                size: TestHelper.imageSize(result.image),
                saved: result.saveToFile(folder + "/eight-tiles.png")
            })
            verify(list.snapshotView)
            compare(bar.policy, ScrollBar.AlwaysOff)
            compare(list.itemAtIndex(0).width, list.width)
            verify(tileAt(0).snapshotView, "the tiles are held in snapshot view")
            verify(!findChild(tileAt(0), "closeButton").visible)
            tryVerify(() => captured !== null, 20000)
            compare(captured.snapshotView, false, "snapshot view ends before the call back")
            compare(list.snapshotView, false)
            compare(captured.size, size)
            verify(captured.saved)
            compare(bar.policy, ScrollBar.AlwaysOn)
            compare(list.itemAtIndex(0).width, narrow)
            verify(!tileAt(0).snapshotView)
        }

        function test_aSecondCaptureNeverCallsBack() {
            makeList(2)
            const calls = []
            list.captureImage(() => calls.push("first"))
            list.captureImage(() => calls.push("second"))
            tryVerify(() => calls.length > 0, 20000)
            compare(calls, ["first"])
            // A later one runs again.
            list.captureImage(() => calls.push("third"))
            tryVerify(() => calls.length > 1, 20000)
            compare(calls, ["first", "third"])
        }

        function test_captureWaitsForTilesOutsideTheCache() {
            // Two tiles of cache: most of the twelve have no tile when the
            // capture starts.
            makeList(12, {shownHeight: Theme.em(14), capacity: 1})
            verify(list.itemAtIndex(11) === null, "the last tile has no delegate yet")
            const placeholder = Universal.chromeMediumColor
            const step = list.chartHeight + 1
            let shares = null
            list.captureImage(result => {
                shares = []
                for (let i = 0; i < 12; ++i)
                    shares.push(TestHelper.imageColorShare(result.image, Qt.rect(0, i * step, list.width,
                                                                                 list.chartHeight), placeholder))
            })
            tryVerify(() => shares !== null, 30000)
            for (let i = 0; i < 12; ++i)
                verify(shares[i] < 0.5, "tile " + i + " is a placeholder: " + shares[i])
        }

        function test_aListInNoWindowCapturesNothing() {
            const away = createTemporaryObject(sceneComponent, null)
            verify(away)
            let called = false
            away.list.captureImage(() => called = true)
            compare(away.list.snapshotView, false)
            compare(called, false)
        }

        // ---- lifecycle ----

        function test_aClosedTilesDelegateIsPooledClean() {
            makeList(4)
            const delegate = list.itemAtIndex(1)
            const tile = delegate.tile
            TestHelper.holdAnimations()
            mouseClick(findChild(tile, "closeButton"))
            compare(order(), ["P01", "P03", "P04"])
            list.forceLayout()
            TestHelper.stepAnimations(100)
            verify(delegate.opacity < 1, "it fades")
            TestHelper.stepAnimations(200)
            list.forceLayout()
            compare(delegate.modelSeries, null)
            compare(tile.series, null)
            compare(tile.title, "")
            compare(delegate.opacity, 1)
            compare(delegate.scale, 1)
            TestHelper.releaseAnimations()
            // The pooled delegate serves the next row, its tile kept.
            compare(scene.charts.include("P09"), 0)
            list.forceLayout()
            tryVerify(() => delegate.modelSeries !== null, 5000)
            compare(delegate.modelSeries.name, "P09")
            compare(delegate.tile, tile, "the tile is not made anew")
            compare(tile.title, "P09")
            compare(tile.listIndex, delegate.index)
        }

        function test_showIndexScrollsToTheTopAndFocuses() {
            makeList(6)
            list.showIndex(3)
            compare(list.currentIndex, 3)
            verify(tileAt(3).interactionArea.activeFocus)
            fuzzyCompare(list.contentY, list.itemAtIndex(3).y, 1)
            // The last tile cannot rise above the bottom edge.
            list.showIndex(5)
            verify(list.atYEnd)
            verify(tileAt(5).activeFocus)
        }

        function test_aClickedTileBecomesCurrent() {
            makeList(3)
            list.showIndex(0)
            const tile = tileAt(1)
            mouseClick(tile.interactionArea, 20, 20)
            compare(list.currentIndex, 1)
            verify(tile.highlighted)
            keyClick(Qt.Key_Down)
            compare(list.currentIndex, 2)
            verify(tileAt(2).interactionArea.activeFocus)
        }

        function test_shadowsFollowTheEnds() {
            makeList(6)
            const top = findChild(list, "topShadow")
            const bottom = findChild(list, "bottomShadow")
            compare(top.opacity, 0)
            compare(bottom.opacity, 1)
            list.positionViewAtIndex(2, ListView.Beginning)
            compare(top.opacity, 1)
            compare(bottom.opacity, 1)
            list.positionViewAtEnd()
            compare(top.opacity, 1)
            compare(bottom.opacity, 0)
            // All tiles in view: neither.
            scene.shownHeight = list.implicitHeight
            list.positionViewAtBeginning()
            compare(top.opacity, 0)
            compare(bottom.opacity, 0)
        }

        function test_settingsReachEveryTile() {
            makeList(2, {})
            list.chartShowValue = true
            list.chartShowTracking = true
            list.chartAlignYRangeMode = Qt.AlignRight
            for (let i = 0; i < 2; ++i) {
                const tile = tileAt(i)
                compare(tile.title, name(i))
                compare(tile.session, session)
                compare(tile.chartGroup, scene.group)
                compare(tile.showValue, true)
                compare(tile.showTracking, true)
                compare(tile.alignYRangeMode, Qt.AlignRight)
                compare(tile.defaultRangeMetric, "avg")
                compare(tile.closable, true)
                compare(tile.allowZoomAndPan, true)
                compare(tile.dragKeys, ["LargeTile"])
                compare(tile.dragContainer, list)
                compare(tile.height, list.chartHeight)
            }
            compare(list.cacheBuffer, (list.listCapacity + 1) * list.chartHeight)
            compare(list.implicitHeight, 2 * (Theme.em(14) + 1))
        }

        function test_listDefaults() {
            const own = createTemporaryQmlObject(
                "import Oscillarium; LargeTilesList { session: null; chartGroup: null }", testCase)
            compare(own.chartShowValue, false)
            compare(own.chartShowYRangeMode, false)
            compare(own.chartAllowZoomAndPan, false)
            compare(own.chartClosable, false)
            compare(own.allowReorder, false)
            compare(own.chartDefaultRangeMetric, "avg")
            compare(own.chartAlignYRangeMode, Qt.AlignLeft)
            compare(own.listCapacity, 10)
            compare(own.interactive, false)
            compare(own.reuseItems, true)
            compare(own.chartHeight, Theme.em(14))
        }

        function test_closeChartCarriesTheTitle() {
            makeList(3)
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'closeChart' }", testCase)
            spy.target = list
            list.showIndex(2)
            keyClick(Qt.Key_Delete)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], "P03")
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// Parameter rows over the group models of parameter layouts of a file
// session's telemetry, which the helper replaces with five parameters "A"
// to "E" (device "nimb", application "main", serial "R-1"); the default
// layout puts all five into one group "Parameters".
Item {
    id: stage

    width: 800
    height: 800

    TestCase {
        id: testCase

        name: "SmallTiles"
        when: windowShown

        property var session: null
        property var telemetry: null
        property int layoutSerial: 0

        Component {
            id: layoutComponent

            ParameterLayoutModel {
                usePreferences: true
            }
        }

        Component {
            id: listComponent

            SmallTilesList {
                width: 300
                height: implicitHeight
                session: testCase.session
                showValues: true
            }
        }

        Component {
            id: actionButtonComponent

            Button {
                property TelemetryParameter parameter: null

                objectName: "actionButton"
                text: "Show chart"
                flat: true
            }
        }

        Component {
            id: tileComponent

            SmallTile {
                width: 300
                listIndex: 0
                showValue: true
                dragContainer: stage
                dragKeys: ["SmallTile lone"]
            }
        }

        function initTestCase() {
            session = TestHelper.openFileSession(TestHelper.fixture("telemetry/two-series.csv"))
            verify(session, TestHelper.lastError)
            tryVerify(() => !session.fileIsOpening && session.telemetry !== null, 10000)
            telemetry = TestHelper.addTelemetry(session, {type: "nimb", app: "main", serial: "R-1", name: "Nimb"})
            for (const name of ["A", "B", "C", "D", "E"])
                verify(TestHelper.addParameter(telemetry, {name: name, value: name.charCodeAt(0)}), TestHelper.lastError)
        }

        // A layout of its own storage, so that each test starts from the
        // default order.
        function makeLayout(storageName) {
            const layout = createTemporaryObject(layoutComponent, testCase, {
                storageName: storageName || "test.rows" + (++layoutSerial), telemetry: telemetry
            })
            verify(layout)
            compare(layout.rowCount(), 1)
            return layout
        }

        function groupOf(layout) {
            return layout.data(layout.index(0, 0), 258)
        }

        function namesOf(group) {
            const names = []
            for (let i = 0; i < group.rowCount(); ++i)
                names.push(group.data(group.index(i, 0), 256).name)
            return names
        }

        function makeList(group, settings) {
            const list = createTemporaryObject(listComponent, stage,
                                               Object.assign({model: group, listName: "Parameters"}, settings || {}))
            verify(list)
            tryVerify(() => allLoaded(list), 10000)
            return list
        }

        function allLoaded(list) {
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                if (!item || findChild(item, "tileLoader").status !== Loader.Ready)
                    return false
            }
            return true
        }

        function tileAt(list, i) {
            const item = list.itemAtIndex(i)
            verify(item, "no row " + i)
            return findChild(item, "tileLoader").item
        }

        // Presses the row's handle and moves the pointer in 2-pixel steps
        // (in the stage's coordinates: the handle moves with the face) until
        // the face's centre, the drag's hot spot, has passed centreY of the
        // list. Drag moves reach the drop areas as posted events. Gives the
        // pointer's last place.
        function dragRowTo(list, tile, centreY) {
            const face = findChild(tile, "tileIcon")
            const handle = findChild(tile, "dragHandle")
            const start = handle.mapToItem(stage, handle.width / 2, handle.height / 2)
            const centre = () => face.mapToItem(list, face.width / 2, face.height / 2).y
            const down = centreY > centre()
            mousePress(stage, start.x, start.y)
            let d = 0
            for (let i = 0; i < 1000; ++i) {
                if (face.Drag.active && (down ? centre() >= centreY : centre() <= centreY))
                    break
                d += down ? 2 : -2
                mouseMove(stage, start.x, start.y + d, -1, Qt.LeftButton)
                wait(0)
            }
            verify(face.Drag.active, "the drag started")
            return Qt.point(start.x, start.y + d)
        }

        function test_rowsCarryTheListsDragKey_data() {
            return [
                {tag: "named", name: "Parameters", key: "SmallTile Parameters"},
                {tag: "empty name", name: "", key: "SmallTile "},
            ]
        }

        function test_rowsCarryTheListsDragKey(data) {
            const list = makeList(groupOf(makeLayout()), {listName: data.name})
            compare(list.count, 5)
            compare(list.implicitHeight, 5 * Theme.em(2))
            for (let i = 0; i < list.count; ++i) {
                const tile = tileAt(list, i)
                compare(tile.dragKeys, [data.key])
                compare(tile.listIndex, i)
                compare(tile.height, Theme.em(2))
                compare(findChild(list.itemAtIndex(i), "dropArea").keys, [data.key])
            }
        }

        function test_dragIntoTheNextRowMovesTheParameter_data() {
            return [
                {tag: "down from the first", row: 0, rows: 1, order: ["B", "A", "C", "D", "E"]},
                {tag: "down from the middle", row: 2, rows: 1, order: ["A", "B", "D", "C", "E"]},
                {tag: "down over two rows", row: 1, rows: 2, order: ["A", "C", "D", "B", "E"]},
                {tag: "up from the last", row: 4, rows: -1, order: ["A", "B", "C", "E", "D"]},
            ]
        }

        function test_dragIntoTheNextRowMovesTheParameter(data) {
            const storage = "test.rows.stored" + (++layoutSerial)
            const group = groupOf(makeLayout(storage))
            const list = makeList(group)
            const tile = tileAt(list, data.row)
            const dragSpy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'dragActiveChanged' }",
                                                     testCase)
            dragSpy.target = tile
            const h = list.tileHeight
            // To the middle of the row that far away.
            const end = dragRowTo(list, tile, (data.row + data.rows) * h + h / 2)
            verify(list.draggingTile)
            verify(list.displaced.enabled)
            compare(dragSpy.count, 1)
            compare(dragSpy.signalArguments[0][0], true)
            compare(namesOf(group), data.order)
            compare(tile.listIndex, data.row + data.rows)
            mouseRelease(stage, end.x, end.y)
            wait(0)
            compare(dragSpy.count, 2)
            compare(dragSpy.signalArguments[1][0], false)
            verify(!list.draggingTile)
            verify(!list.displaced.enabled)
            compare(namesOf(group), data.order, "nothing happens on release")
            // The stored layout has the new order.
            compare(namesOf(groupOf(makeLayout(storage))), data.order)
        }

        function test_rowsOfOtherListsMoveNothing_data() {
            return [
                {tag: "same name", name: "Parameters"},
                {tag: "other name", name: "Others"},
            ]
        }

        function test_rowsOfOtherListsMoveNothing(data) {
            const own = groupOf(makeLayout())
            const other = groupOf(makeLayout())
            const otherList = makeList(other, {listName: data.name})
            const ownList = makeList(own)
            // The other list lies above: the first row, dragged up, leaves
            // its own list at once and runs over all the other's rows.
            ownList.y = otherList.height + 20
            const end = dragRowTo(ownList, tileAt(ownList, 0), -ownList.y + 2)
            mouseRelease(stage, end.x, end.y)
            wait(0)
            compare(namesOf(other), ["A", "B", "C", "D", "E"])
            compare(namesOf(own), ["A", "B", "C", "D", "E"])
        }

        function test_faceColourFollowsParity() {
            const group = groupOf(makeLayout())
            const list = makeList(group)
            const even = String(Qt.tint(Universal.altHighColor, Universal.listMediumColor))
            const odd = String(Qt.tint(Universal.altHighColor, Universal.listLowColor))
            verify(even !== odd)
            for (let i = 0; i < list.count; ++i)
                compare(String(findChild(tileAt(list, i), "tileIcon").color), i % 2 === 0 ? even : odd, "row " + i)
            // A row moved to the other parity takes its colour.
            const tile = tileAt(list, 0)
            verify(group.moveParameter(0, 1))
            compare(tile.listIndex, 1)
            compare(String(findChild(tile, "tileIcon").color), odd)
        }

        function test_actionButtonReceivesTheRowsParameter() {
            const group = groupOf(makeLayout())
            const list = makeList(group, {tileActionButton: actionButtonComponent})
            for (let i = 0; i < list.count; ++i) {
                const tile = tileAt(list, i)
                const loader = findChild(tile, "actionButtonLoader")
                tryCompare(loader, "status", Loader.Ready)
                compare(loader.item.parameter, group.data(group.index(i, 0), 256))
                compare(loader.item.height, tile.height - 1)
                // The value ends at the button.
                const value = findChild(tile, "valueLoader")
                compare(value.x + value.width, loader.x)
            }
        }

        function test_valueIsLoadedOnceAndShownOnRequest() {
            const list = makeList(groupOf(makeLayout()), {showValues: false})
            const tile = tileAt(list, 1)
            const loader = findChild(tile, "valueLoader")
            tryCompare(loader, "status", Loader.Ready)
            const value = loader.item
            verify(!value.visible)
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'loaded' }", testCase)
            spy.target = loader
            list.showValues = true
            verify(value.visible)
            list.showValues = false
            verify(!value.visible)
            list.showValues = true
            compare(loader.item, value)
            compare(spy.count, 0)
            compare(value.parameter.name, "B")
            // Without an action button the value stops short of the edge.
            compare(loader.x + loader.width, findChild(tile, "tileIcon").width - Theme.em(1 / 4))
        }

        function test_aTileWithoutParameter() {
            const tile = createTemporaryObject(tileComponent, stage, {
                session: session, parameter: null, actionButton: actionButtonComponent
            })
            verify(tile)
            compare(tile.height, Theme.em(2), "the height when its user sets none")
            const loader = findChild(tile, "actionButtonLoader")
            tryCompare(loader, "status", Loader.Ready)
            compare(loader.item.parameter, null)
            verify(!findChild(tile, "tileName").visible)
            compare(findChild(tile, "tileName").text, "")
            const value = findChild(tile, "valueLoader")
            tryCompare(value, "status", Loader.Ready)
            verify(!value.item.visible)
            verify(findChild(tile, "dragHandle").visible)
        }

        function test_aClickWithoutMovingStartsNoDrag() {
            const tile = createTemporaryObject(tileComponent, stage, {
                session: session, parameter: TestHelper.parameter(telemetry, "C")
            })
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'dragActiveChanged' }",
                                                 testCase)
            spy.target = tile
            const handle = findChild(tile, "dragHandle")
            mousePress(handle, 5, 5)
            mouseMove(handle, 5, 8, -1, Qt.LeftButton)
            mouseRelease(handle, 5, 8)
            compare(spy.count, 0)
            compare(findChild(tile, "tileName").text, "C")
            verify(findChild(tile, "tileName").font.underline, "the pointer rests on the handle")
        }

        function test_aDraggedFaceTakesTheDraggingColourAndReturns() {
            const list = makeList(groupOf(makeLayout()))
            const tile = tileAt(list, 1)
            const face = findChild(tile, "tileIcon")
            const normal = String(face.color)
            const end = dragRowTo(list, tile, face.mapToItem(list, 0, face.height / 2).y + 4)
            compare(face.parent, list)
            compare(String(face.color), String(face.draggingColor))
            verify(String(face.draggingColor) !== normal)
            mouseRelease(stage, end.x, end.y)
            wait(0)
            compare(face.parent, tile)
            compare(String(face.color), normal)
        }

        function test_emptyList() {
            const list = makeList(createTemporaryQmlObject("import QtQml.Models; ListModel {}", testCase))
            compare(list.count, 0)
            compare(list.implicitHeight, 0)
        }
    }
}

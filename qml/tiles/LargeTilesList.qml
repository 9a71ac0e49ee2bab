import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// Large chart tiles stacked in a list, one per row of the model, all tied
// to one chart group so that their X views move together. The list walks
// through the tiles with the keys, asks its owner to close and move rows
// (closeChart, moveChart: the owner changes the model) and captures one
// image of all its tiles. The view itself never follows the mouse: its
// scroll bar, the keys and the functions scroll it.
ListView {
    id: root

    required property Session session
    required property ChartGroup chartGroup
    property bool chartShowValue: false
    property int chartAlignYRangeMode: Qt.AlignLeft
    property string chartDefaultRangeMetric: "avg"
    property int chartDefaultRangeModeY: Math.trunc(Number(rangeModeYPreference.value)) || 0
    property bool chartShowSnapshot: false
    property bool chartShowYRangeMode: false
    property bool chartShowXScaling: false
    property bool chartShowZoomWidth: false
    property bool chartShowTracking: false
    property bool chartAllowZoomAndPan: false
    property bool chartClosable: false
    property bool allowReorder: false
    // Only sizes the delegate cache: the most series the owner lets in.
    property int listCapacity: 10
    property bool snapshotView: false
    readonly property int chartHeight: Theme.em(14)
    readonly property real scrollBarWidth: verticalScrollBar.width

    signal closeChart(string title)
    signal moveChart(int fromIndex, int toIndex)

    // One image of every tile, width by implicitHeight, handed to callback
    // afterwards. The list shows all its tiles in snapshot view (its owner
    // gives it its implicit height) and grabs once every tile has loaded,
    // so that no placeholder is in the picture. Nothing, and no call back,
    // while a capture runs or when the list is in no shown window.
    function captureImage(callback) {
        const size = Qt.size(width, implicitHeight)
        if (snapshotView)
            return
        const window = Window.window
        if (!window || !window.visible || size.width < 1 || size.height < 1)
            return
        snapshotView = true
        internal.captureSize = size
        internal.captureCallback = callback
        internal.grabWhenLoaded()
    }

    function showIndex(index) {
        if (index < 0 || index >= count)
            return
        positionViewAtIndex(index, ListView.Beginning)
        const item = itemAtIndex(index)
        if (item)
            item.forceActiveFocus()
    }

    // The owner moves the row in its answer to moveChart, so the moved tile
    // stays current and keeps the focus.
    function moveCurrentIndex(newIndex) {
        if (!allowReorder || newIndex < 0 || newIndex >= count)
            return
        moveChart(currentIndex, newIndex)
        currentIndex = newIndex
        positionViewAtIndex(newIndex, ListView.Beginning)
    }

    orientation: ListView.Vertical
    interactive: false
    reuseItems: true
    cacheBuffer: (listCapacity + 1) * chartHeight
    keyNavigationEnabled: false
    implicitHeight: (Theme.em(14) + 1) * count
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    spacing: 1
    highlightMoveDuration: 200

    Accessible.role: Accessible.List
    Accessible.name: qsTr("Charts")

    ScrollBar.vertical: ScrollBar {
        id: verticalScrollBar

        objectName: "verticalScrollBar"
        interactive: true
        policy: root.snapshotView ? ScrollBar.AlwaysOff : ScrollBar.AlwaysOn
    }

    // Exactly no modifier or Ctrl alone; everything else passes on.
    Keys.onPressed: event => {
        const modifiers = event.modifiers & ~Qt.KeypadModifier
        if (modifiers === Qt.NoModifier) {
            if (event.key === Qt.Key_Down)
                incrementCurrentIndex()
            else if (event.key === Qt.Key_Up)
                decrementCurrentIndex()
            else
                return
        } else if (modifiers === Qt.ControlModifier) {
            if (event.key === Qt.Key_Down) {
                moveCurrentIndex(currentIndex + 1)
            } else if (event.key === Qt.Key_Up) {
                moveCurrentIndex(currentIndex - 1)
            } else if (event.key === Qt.Key_Home) {
                positionViewAtBeginning()
                currentIndex = 0
            } else if (event.key === Qt.Key_End) {
                positionViewAtEnd()
                currentIndex = count - 1
            } else {
                return
            }
        } else {
            return
        }
        event.accepted = true
    }

    QtObject {
        id: internal

        property size captureSize
        property var captureCallback: null

        function allTilesLoaded() {
            for (let i = 0; i < root.count; ++i) {
                const item = root.itemAtIndex(i)
                if (!item || !item.tileLoaded)
                    return false
            }
            return true
        }

        function grabWhenLoaded() {
            root.forceLayout()
            if (!allTilesLoaded()) {
                captureWait.start()
                return
            }
            captureWait.stop()
            const callback = captureCallback
            captureCallback = null
            const started = root.grabToImage(function (result) {
                root.snapshotView = false
                callback(result)
            }, captureSize)
            if (!started)
                root.snapshotView = false
        }
    }

    // Tiles load in the background between frames; the capture looks again
    // until all have.
    Timer {
        id: captureWait

        interval: 20
        repeat: true
        onTriggered: internal.grabWhenLoaded()
    }

    Preference {
        id: rangeModeYPreference

        name: "app.defaultRangeModeY"
        defaultValue: 0
    }

    delegate: FocusScope {
        id: delegateRoot

        required property int index
        required property TelemetrySeries series
        property TelemetrySeries modelSeries: series
        // Above 0 while the displaced transition moves the row aside.
        property real transitioning: 0
        readonly property bool tileLoaded: tileLoader.status === Loader.Ready
        readonly property Item tile: tileLoader.item

        width: root.snapshotView ? root.width : root.width - (root.scrollBarWidth + 2)
        height: root.chartHeight

        // A pooled delegate plots nothing; the remove transition may have
        // left it shrunk and faded.
        ListView.onPooled: {
            modelSeries = null
            scale = 1.0
            opacity = 1.0
        }
        ListView.onReused: modelSeries = Qt.binding(() => series)

        Rectangle {
            objectName: "placeholder"
            anchors.fill: parent
            color: Universal.chromeMediumColor
            visible: tileLoader.status !== Loader.Ready
        }

        Loader {
            id: tileLoader

            objectName: "tileLoader"
            anchors.left: parent.left
            anchors.right: parent.right
            height: root.chartHeight
            asynchronous: true
            focus: true

            sourceComponent: LargeTile {
                id: tile

                listIndex: delegateRoot.index
                highlighted: delegateRoot.index === root.currentIndex
                session: root.session
                series: delegateRoot.modelSeries
                title: tile.series ? tile.series.name : ""
                chartGroup: root.chartGroup
                showValue: root.chartShowValue
                alignYRangeMode: root.chartAlignYRangeMode
                defaultRangeMetric: root.chartDefaultRangeMetric
                showSnapshot: root.chartShowSnapshot
                showYRangeMode: root.chartShowYRangeMode
                defaultRangeModeY: root.chartDefaultRangeModeY
                showXScaling: root.chartShowXScaling
                showZoomWidth: root.chartShowZoomWidth
                showTracking: root.chartShowTracking
                closable: root.chartClosable
                allowZoomAndPan: root.chartAllowZoomAndPan
                focus: true
                dragKeys: root.allowReorder ? ["LargeTile"] : []
                dragContainer: root
                onClose: root.closeChart(tile.title)
                onActiveFocusChanged: {
                    if (activeFocus && !highlighted)
                        root.currentIndex = delegateRoot.index
                }

                // Held in snapshot view while the list captures.
                Binding on snapshotView {
                    value: true
                    when: root.snapshotView
                }
            }
        }

        // Beside the tile, not in it: a drop area inside the drag's source
        // sees none of its drags, and the dragged tile's own place must.
        DropArea {
            objectName: "dropArea"
            anchors.fill: parent
            anchors.margins: Theme.em(1)
            keys: ["LargeTile"]
            enabled: delegateRoot.transitioning === 0 && delegateRoot.tileLoaded
            onEntered: drag => root.moveChart(drag.source.listIndex, delegateRoot.tile.listIndex)
        }
    }

    add: Transition {
        NumberAnimation {
            properties: "opacity,scale"
            from: 0.1
            to: 1.0
            duration: 200
            easing.type: Easing.OutQuad
        }
    }

    remove: Transition {
        NumberAnimation {
            properties: "opacity,scale"
            from: 1.0
            to: 0.1
            duration: 200
            easing.type: Easing.OutQuad
        }
    }

    // Also brings a tile whose add transition was cut short back to full
    // size; the drop areas of the rows moved aside wait for the move's end.
    displaced: Transition {
        NumberAnimation {
            properties: "x,y"
            duration: 200
            easing.type: Easing.OutQuad
        }
        NumberAnimation {
            properties: "opacity,scale"
            to: 1.0
        }
        NumberAnimation {
            property: "transitioning"
            from: 1.0
            to: 0.0
            duration: 200
            easing.type: Easing.Linear
        }
    }

    Image {
        objectName: "topShadow"
        parent: root
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 6
        source: "/images/list-shadow-6.png"
        fillMode: Image.Tile
        opacity: root.atYBeginning ? 0 : 1
    }

    Image {
        objectName: "bottomShadow"
        parent: root
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 6
        source: "/images/list-shadow-bottom-6.png"
        fillMode: Image.Tile
        opacity: root.atYEnd ? 0 : 1
    }
}

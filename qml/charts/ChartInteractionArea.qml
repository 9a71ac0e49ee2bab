import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Shapes
import Oscillarium

// The transparent layer over a chart's plot area: pans and zooms the X view,
// places a cursor or selects a range in the chart model, answers the chart's
// keyboard shortcuts and draws the selection over the chart. Only the
// selection and the zoom to it change the model here; every other request
// leaves as a signal for the user of the area to connect.
MouseArea {
    id: root

    required property ChartModel chartModel
    // Pan per degree of horizontal wheel turn, in view widths.
    property real wheelAngleScalarX: 0.1 / 15
    // Zoom change per degree of vertical wheel turn.
    property real wheelAngleScalarY: 0.1 / 15
    property bool allowSelection: false
    property bool allowZoomAndPan: true
    property ChartMetrics metrics: null
    property string displayFormatY
    property string rangeMetric
    property bool refreshEnabled: false
    // Draws the focus frame while the owner takes a picture of the chart.
    property bool snapshotView: false
    readonly property bool rangeSelected: chartModel ? chartModel.selection.width > 0 : false

    signal shortcutClose
    signal shortcutCopyData(real x1, real x2)
    signal shortcutCopyImage
    signal shortcutSaveImage
    signal shortcutPrint
    signal shortcutZoomIn
    signal shortcutZoomOut
    signal shortcutZoomOutFully
    signal shortcutNudgeLeft
    signal shortcutNudgeRight
    signal shortcutHome
    signal shortcutEnd
    signal shortcutRefresh(real x1, real x2)
    signal setRangeMetric(string metric)

    acceptedButtons: Qt.AllButtons
    // Tab reaches the chart: its keys zoom, pan and copy without a pointer.
    activeFocusOnTab: true
    hoverEnabled: true
    preventStealing: true
    cursorShape: internal.selecting ? Qt.ClosedHandCursor
                                    : (cursorA.hovered || cursorB.hovered) && !internal.panning ? Qt.OpenHandCursor
                                                                                                : Qt.ArrowCursor

    Accessible.role: Accessible.Chart
    Accessible.name: chartModel && chartModel.title !== "" ? chartModel.title : seriesNames()
    Accessible.focusable: true

    // The names of the series the chart draws, for a chart without a title;
    // "Chart" while it draws none.
    function seriesNames() {
        const names = []
        const axes = chartModel ? chartModel.axes : []
        for (let a = 0; a < axes.length; ++a) {
            const plots = axes[a].plots
            for (let p = 0; p < plots.length; ++p) {
                const series = plots[p].series
                if (series && series.name !== "" && names.indexOf(series.name) < 0)
                    names.push(series.name)
            }
        }
        return names.length > 0 ? names.join(", ") : qsTr("Chart")
    }

    QtObject {
        id: internal

        objectName: "internal"

        // Grab distance of a cursor and the narrowest range a drag makes, in pixels.
        property real cursorWidth: Theme.em(3 / 4)
        property bool selecting: false
        property bool panning: false
        // Whole pixels: each pan step starts from the pixel the last one ended on.
        property int dragFromX: 0
        // The fixed end of the selection being sized, as a view fraction.
        property real selectionAnchorX: 0.0

        // A pointer x as a view fraction; the gestures that need one do
        // nothing on an area without width, so no NaN reaches the model.
        function hasWidth() {
            return root.width > 0
        }

        function beginPan(mouseX) {
            dragFromX = mouseX
            panning = true
        }

        function beginSelect(mouseX) {
            const model = root.chartModel
            if (!model || !(model.dataRangeX.width > 0) || !hasWidth())
                return
            const selection = model.selection
            const onCursorB = model.selectionActive && Math.abs(mouseX - selection.left * root.width) < cursorWidth
            const onCursorA = root.rangeSelected && Math.abs(mouseX - selection.right * root.width) < cursorWidth
            if (onCursorA) {
                selectionAnchorX = selection.left
                model.select(selectionAnchorX, selection.right)
                selecting = root.allowSelection
            } else if (onCursorB) {
                selectionAnchorX = selection.right
                model.select(selectionAnchorX, selection.left)
                selecting = root.allowSelection
            } else if (model.selectionActive) {
                model.clearSelection()
            } else {
                selectionAnchorX = mouseX / root.width
                model.select(selectionAnchorX, selectionAnchorX)
                selecting = root.allowSelection
            }
        }

        function restartSelect(mouseX) {
            const model = root.chartModel
            if (!model || !hasWidth())
                return
            if (!model.selectionActive) {
                beginSelect(mouseX)
                return
            }
            const selection = model.selection
            const nearLeft = Math.abs(mouseX - selection.left * root.width)
                           <= Math.abs(mouseX - selection.right * root.width)
            if (nearLeft) {
                selectionAnchorX = selection.right
                model.select(mouseX / root.width, selectionAnchorX)
            } else {
                selectionAnchorX = selection.left
                model.select(selectionAnchorX, mouseX / root.width)
            }
            selecting = root.allowSelection
        }

        function moveOperation(mouseX) {
            if (panning)
                panTo(mouseX)
            else if (selecting)
                selectTo(mouseX)
        }

        function endOperation(mouseX) {
            if (panning)
                endPan()
            else if (selecting)
                endSelect()
        }

        function panTo(mouseX) {
            if (root.chartModel && hasWidth())
                root.chartModel.panX((dragFromX - mouseX) / root.width)
            dragFromX = mouseX
        }

        function endPan() {
            panning = false
        }

        function selectTo(mouseX) {
            const model = root.chartModel
            if (!model || !hasWidth())
                return
            const xc = Math.max(0, Math.min(mouseX, root.width))
            let toX = xc / root.width
            if (Math.abs(xc - selectionAnchorX * root.width) < cursorWidth)
                toX = selectionAnchorX
            model.select(Math.min(toX, selectionAnchorX), Math.max(toX, selectionAnchorX))
        }

        function endSelect() {
            selecting = false
        }

        function clearSelection() {
            endSelect()
            if (root.chartModel)
                root.chartModel.clearSelection()
        }
    }

    onPressed: mouse => {
        switch (mouse.button) {
        case Qt.LeftButton:
            root.forceActiveFocus()
            if (root.allowZoomAndPan)
                internal.beginPan(mouse.x)
            mouse.accepted = true
            break
        case Qt.RightButton:
            root.forceActiveFocus()
            if (mouse.modifiers & Qt.ShiftModifier)
                internal.restartSelect(mouse.x)
            else
                internal.beginSelect(mouse.x)
            mouse.accepted = true
            break
        case Qt.MiddleButton:
            root.forceActiveFocus()
            internal.clearSelection()
            // No move or release of this press comes here.
            mouse.accepted = false
            break
        }
    }
    onPositionChanged: mouse => internal.moveOperation(mouse.x)
    onReleased: mouse => internal.endOperation(mouse.x)
    // The toolkit took the press away: without this, hovering would go on
    // panning or sizing the selection.
    onCanceled: internal.endOperation(0)

    onWheel: wheel => {
        const model = root.chartModel
        if (!root.activeFocus || !model || !root.allowZoomAndPan) {
            wheel.accepted = false
            return
        }
        const pixels = wheel.pixelDelta
        const angle = wheel.angleDelta
        if (pixels.x === 0 && pixels.y === 0) {
            if (Math.abs(angle.y) > Math.abs(angle.x)) {
                if (internal.hasWidth())
                    model.zoomX(1 - (angle.y / 8) * root.wheelAngleScalarY, wheel.x / root.width)
            } else {
                model.panX((angle.x / 8) * root.wheelAngleScalarX)
            }
        } else if (internal.hasWidth() && root.height > 0) {
            if (Math.abs(pixels.y) > Math.abs(pixels.x))
                model.zoomX(1 - pixels.y / root.height / 100, wheel.x / root.width)
            else
                model.panX(pixels.x / root.width)
        }
        wheel.accepted = true
    }

    Keys.onPressed: event => {
        event.accepted = false
        const model = root.chartModel
        const modifiers = event.modifiers
        switch (event.key) {
        case Qt.Key_Delete:
            event.accepted = true
            root.shortcutClose()
            break
        case Qt.Key_Escape:
            event.accepted = true
            internal.clearSelection()
            break
        case Qt.Key_Equal:
            if (root.allowZoomAndPan) {
                event.accepted = true
                root.shortcutZoomIn()
            }
            break
        case Qt.Key_Minus:
            if (root.allowZoomAndPan) {
                event.accepted = true
                root.shortcutZoomOut()
            }
            break
        case Qt.Key_0:
            if (root.allowZoomAndPan) {
                event.accepted = true
                root.shortcutZoomOutFully()
            }
            break
        case Qt.Key_Home:
            if (root.allowZoomAndPan && modifiers === Qt.NoModifier) {
                event.accepted = true
                root.shortcutHome()
            }
            break
        case Qt.Key_End:
            if (root.allowZoomAndPan && modifiers === Qt.NoModifier) {
                event.accepted = true
                root.shortcutEnd()
            }
            break
        // The nudges leave the press to the enclosing items as well.
        case Qt.Key_Left:
            if (root.allowZoomAndPan)
                root.shortcutNudgeLeft()
            break
        case Qt.Key_Right:
            if (root.allowZoomAndPan)
                root.shortcutNudgeRight()
            break
        case Qt.Key_F5:
            if (root.refreshEnabled) {
                event.accepted = true
                if (model)
                    root.shortcutRefresh(model.dataRangeX.left, model.dataRangeX.right)
            }
            break
        case Qt.Key_A:
            if (modifiers === Qt.ControlModifier && root.allowSelection) {
                event.accepted = true
                if (model)
                    model.selectData(model.viewRangeX.left, model.viewRangeX.right)
            }
            break
        case Qt.Key_S:
            if (modifiers === (Qt.ControlModifier | Qt.ShiftModifier)) {
                event.accepted = true
                root.shortcutSaveImage()
            }
            break
        case Qt.Key_C:
            if (modifiers === Qt.ControlModifier) {
                event.accepted = true
                if (model)
                    root.shortcutCopyData(model.selectedData.left, model.selectedData.right)
            } else if (modifiers === (Qt.ControlModifier | Qt.ShiftModifier)) {
                event.accepted = true
                root.shortcutCopyImage()
            }
            break
        case Qt.Key_P:
            if (modifiers === Qt.ControlModifier) {
                event.accepted = true
                root.shortcutPrint()
            }
            break
        }
    }

    // The selection band between the two clamped edges.
    Shape {
        id: selectionShape

        objectName: "selectionShape"
        anchors.fill: parent
        visible: root.rangeSelected

        ShapePath {
            strokeWidth: -1
            fillColor: Qt.alpha("#65FF3E", 0.2)
            scale: Qt.size(cursorShape.width, cursorShape.height)
            startX: cursorB.startX
            startY: 0

            PathLine {
                relativeX: 0
                y: 1
            }
            PathLine {
                x: cursorA.startX
                relativeY: 0
            }
            PathLine {
                relativeX: 0
                y: 0
            }
        }
    }

    // Dashed lines through the series value at each edge of the selection,
    // 1 pixel inside the area's top and bottom so they meet the focus frame.
    Shape {
        id: yInterceptShape

        objectName: "yInterceptShape"
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: 1

        ShapePath {
            objectName: "yInterceptA"
            strokeColor: cursorA.color
            strokeWidth: root.metrics ? 1 : -1
            strokeStyle: ShapePath.DashLine
            dashPattern: [4, 4]
            capStyle: ShapePath.FlatCap
            scale: Qt.size(yInterceptShape.width, yInterceptShape.height)
            startX: 0
            startY: 1 - (root.metrics ? root.metrics.p2.y : 0)

            PathLine {
                x: 1
                relativeY: 0
            }
        }
        ShapePath {
            objectName: "yInterceptB"
            strokeColor: cursorB.color
            strokeWidth: root.metrics ? 1 : -1
            strokeStyle: ShapePath.DashLine
            dashPattern: [4, 4]
            capStyle: ShapePath.FlatCap
            scale: Qt.size(yInterceptShape.width, yInterceptShape.height)
            startX: 0
            startY: 1 - (root.metrics ? root.metrics.p1.y : 0)

            PathLine {
                x: 1
                relativeY: 0
            }
        }
    }

    // Cursor A is the selection's right edge and the cursor a click places;
    // cursor B, the left edge of a range, is drawn over it.
    Shape {
        id: cursorShape

        objectName: "cursorShape"
        anchors.fill: parent

        ShapePath {
            id: cursorA

            objectName: "cursorA"
            property real opacity: root.chartModel && root.chartModel.selectionActive ? 1 : 0
            readonly property color color: Qt.alpha("#FF3E65", opacity)
            readonly property real cursorX: root.chartModel ? root.chartModel.selection.right : 0
            readonly property bool visible: opacity !== 0 && cursorX >= 0 && cursorX < 1
            readonly property bool hovered: visible && root.containsMouse
                                            && Math.abs(root.mouseX - cursorX * root.width) < internal.cursorWidth

            Behavior on opacity {
                NumberAnimation {
                    duration: 300
                    easing.type: Easing.OutQuint
                }
            }

            strokeColor: color
            strokeWidth: hovered ? 3 : visible ? 1 : -1
            capStyle: ShapePath.FlatCap
            scale: Qt.size(cursorShape.width, cursorShape.height)
            startX: Math.max(0, Math.min(cursorX, 1))
            startY: 0

            PathLine {
                relativeX: 0
                y: 1
            }
        }
        ShapePath {
            id: cursorB

            objectName: "cursorB"
            readonly property color color: Qt.alpha("#3E65FF", root.rangeSelected ? 1 : 0)
            readonly property real cursorX: root.chartModel ? root.chartModel.selection.left : 0
            readonly property bool visible: root.rangeSelected && cursorX >= 0 && cursorX < 1
            readonly property bool hovered: visible && root.containsMouse
                                            && Math.abs(root.mouseX - cursorX * root.width) < internal.cursorWidth

            strokeColor: color
            strokeWidth: hovered ? 3 : visible ? 1 : -1
            capStyle: ShapePath.FlatCap
            scale: Qt.size(cursorShape.width, cursorShape.height)
            startX: Math.max(0, Math.min(cursorX, 1))
            startY: 0

            PathLine {
                relativeX: 0
                y: 1
            }
        }
    }

    // The chosen range metric over the range, anti-aliased through a
    // multisampled layer; at most one path holds points. The software
    // renderer anti-aliases paths itself and has no multisampling: there a
    // layer would only cost a full-size image per change, and show the
    // change one frame late.
    Shape {
        id: metricShape

        readonly property color lineColor: "#D81EBF"
        readonly property real lineWidth: 2

        objectName: "metricShape"
        anchors.fill: parent
        visible: root.metrics !== null && root.rangeSelected
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4

        ShapePath {
            id: avgLine

            objectName: "avgLine"
            strokeColor: metricShape.lineColor
            strokeWidth: metricShape.lineWidth
            capStyle: ShapePath.FlatCap
            scale: Qt.size(metricShape.width, metricShape.height)

            PathPolyline {
                path: root.rangeMetric === "avg" ? infoBox.avgMetric.path : []
            }
        }
        ShapePath {
            id: linearFit

            objectName: "linearFit"
            strokeColor: metricShape.lineColor
            strokeWidth: metricShape.lineWidth
            capStyle: ShapePath.FlatCap
            scale: Qt.size(metricShape.width, metricShape.height)

            PathPolyline {
                path: root.rangeMetric === "slope" ? infoBox.slopeMetric.path : []
            }
        }
        ShapePath {
            id: sdLine

            objectName: "sdLine"
            strokeColor: metricShape.lineColor
            strokeWidth: metricShape.lineWidth
            fillColor: Qt.alpha(strokeColor, 0.3)
            capStyle: ShapePath.FlatCap
            scale: Qt.size(metricShape.width, metricShape.height)

            PathPolyline {
                path: root.rangeMetric === "sd" ? infoBox.sdMetric.path : []
            }
        }
        ShapePath {
            id: maxLine

            objectName: "maxLine"
            strokeColor: metricShape.lineColor
            strokeWidth: metricShape.lineWidth
            capStyle: ShapePath.FlatCap
            scale: Qt.size(metricShape.width, metricShape.height)

            PathPolyline {
                path: root.rangeMetric === "max" ? infoBox.maxMetric.path : []
            }
        }
        ShapePath {
            id: minLine

            objectName: "minLine"
            strokeColor: metricShape.lineColor
            strokeWidth: metricShape.lineWidth
            capStyle: ShapePath.FlatCap
            scale: Qt.size(metricShape.width, metricShape.height)

            PathPolyline {
                path: root.rangeMetric === "min" ? infoBox.minMetric.path : []
            }
        }
    }

    // The focus frame: one pixel outside the area on every side.
    Rectangle {
        objectName: "focusFrame"
        anchors.fill: parent
        anchors.margins: -1
        color: "transparent"
        border.width: 1
        border.color: Universal.baseHighColor
        visible: root.activeFocus || root.snapshotView
    }

    // Beside cursor A near the top, on the side where the box with its
    // buttons fits; nothing clamps it into the area.
    ChartInfoBox {
        id: infoBox

        readonly property int cursorOffset: Theme.em(0.5)
        readonly property int cursorAx: Math.floor(cursorA.startX * cursorA.scale.width)
        readonly property bool layoutRightward: cursorAx + cursorOffset + maximumWidth < root.width
        // From a change of the selected data until metricDelay fires. Not the
        // timer's running state: restart() takes that to false and back,
        // and each time the four waiting calculators would compute.
        property bool metricsWaiting: false

        objectName: "infoBox"
        // The box grows to its text up to the area's width and cuts longer
        // values short.
        availableWidth: root.width - cursorOffset
        x: layoutRightward ? cursorAx + cursorOffset : cursorAx - (cursorOffset + width)
        y: cursorOffset
        layoutDirection: layoutRightward ? Qt.LeftToRight : Qt.RightToLeft
        chartModel: root.chartModel
        displayFormatY: root.displayFormatY
        refreshEnabled: root.refreshEnabled
        allowZoomAndPan: root.allowZoomAndPan
        rangeMetric: root.rangeMetric

        // While the selection keeps changing only the chosen metric
        // computes; the other four wait until it has rested for 250 ms.
        avgMetric: ChartMetricsAverage {
            metrics: root.metrics
            enabled: root.rangeMetric === "avg" || !infoBox.metricsWaiting
        }
        slopeMetric: ChartMetricsSlope {
            metrics: root.metrics
            enabled: root.rangeMetric === "slope" || !infoBox.metricsWaiting
        }
        sdMetric: ChartMetricsStdDev {
            metrics: root.metrics
            enabled: root.rangeMetric === "sd" || !infoBox.metricsWaiting
        }
        maxMetric: ChartMetricsMax {
            metrics: root.metrics
            enabled: root.rangeMetric === "max" || !infoBox.metricsWaiting
        }
        minMetric: ChartMetricsMin {
            metrics: root.metrics
            enabled: root.rangeMetric === "min" || !infoBox.metricsWaiting
        }

        onClearSelection: internal.clearSelection()
        onCopySelection: {
            if (root.chartModel)
                root.shortcutCopyData(root.chartModel.selectedData.left, root.chartModel.selectedData.right)
        }
        onRefreshSelection: {
            if (root.chartModel)
                root.shortcutRefresh(root.chartModel.selectedData.left, root.chartModel.selectedData.right)
        }
        onZoomToSelection: {
            if (root.chartModel)
                root.chartModel.viewRangeX = root.chartModel.selectedData
        }
        onSetRangeMetric: metric => root.setRangeMetric(metric)

        Timer {
            id: metricDelay

            objectName: "metricDelay"
            interval: 250
            onTriggered: infoBox.metricsWaiting = false
        }

        // The model also announces the collapse of a range when it clears
        // the selection; only a selection that stays restarts the delay.
        Connections {
            target: root.chartModel

            function onSelectedDataChanged() {
                if (!root.chartModel.selectionActive)
                    return
                infoBox.metricsWaiting = true
                metricDelay.restart()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import QtCharts
import Qt.labs.platform as Platform
import Oscillarium

// The chart of one telemetry series under a title bar of its own: the
// chart with the interaction area over its plot area and the summary strip
// above it, shortcuts for zoom, pan and copies, and images of itself for
// the clipboard, a file or the printer. The frame carries title bar and
// chart, and is what moves when the title is dragged to reorder a list.
FocusScope {
    id: root

    required property Session session
    required property TelemetrySeries series
    required property string title
    property int listIndex: 0
    // Kept for the list that sets it; the tile draws nothing differently.
    property bool highlighted: false
    property ChartGroup chartGroup: null
    property bool showValue: false
    property int alignYRangeMode: Qt.AlignLeft
    property string defaultRangeMetric
    property bool showSnapshot: false
    property bool showYRangeMode: true
    property bool showXScaling: false
    property bool showZoomWidth: false
    property bool showTracking: false
    property bool allowZoomAndPan: true
    property bool closable: true
    // The axis takes it once, when it is made.
    property int defaultRangeModeY: Math.trunc(Number(rangeModeYPreference.value)) || 0
    property int defaultTrackingWidth: 60
    property Item dragContainer: null
    property var dragKeys: []
    property bool snapshotView: false
    readonly property bool draggable: dragKeys.length > 0 && !snapshotView
    readonly property TelemetryParameter parameter: parameterProxy.parameter

    readonly property alias chartModel: chartModel
    readonly property alias chartAxis0: chartAxis0
    readonly property alias interactionArea: interactionArea
    readonly property alias saveImageDialog: saveImageDialog

    signal close

    // Grabs the frame as it looks in snapshot view and hands the result to
    // callback afterwards. Nothing, and no call back, while a grab runs or
    // when the frame is in no shown window.
    function captureImage(callback) {
        if (snapshotView)
            return
        const window = tileIcon.Window.window
        if (!window || !window.visible || tileIcon.width < 1 || tileIcon.height < 1)
            return
        const started = tileIcon.grabToImage(function (result) {
            root.snapshotView = false
            callback(result)
        })
        if (started)
            snapshotView = true
    }

    function requestClose() {
        if (closable && !snapshotView)
            close()
    }

    // The export needs a series: without one there is nothing to copy.
    function saveDataToClipboard(x1, x2) {
        if (series && session)
            session.exportDataSeriesRange(series, x1, x2, "clipboard://")
    }

    // A path without a suffix the image writer knows gets ".png".
    function saveImage(path) {
        const target = fileNames.imageFilePath(path, "png")
        captureImage(function (result) {
            if (!result.saveToFile(target) && root.session)
                root.session.log.appendError("Failed to write " + target)
        })
    }

    function saveImageToClipboard() {
        captureImage(function (result) {
            Oscillarium.app.copyImageToClipboard(result.image)
        })
    }

    function suggestedFilename(title, extension) {
        const info = session ? session.deviceInfo : null
        const parts = [info ? info.type : "", info ? info.serial : "", title]
        return parts.map(part => fileNames.fileNamePart(part)).join(" ") + " "
               + Qt.formatDateTime(new Date(), "yyyy-MM-dd HH.mm.ss") + "." + extension
    }

    function printImage() {
        captureImage(function (result) {
            const captured = root.series ? root.series.startDate.toLocaleString() : ""
            const info = root.session ? root.session.deviceInfo : null
            const label = (info ? info.name + " - " + info.serial : " - ") + "\n" + "Captured " + captured
            Oscillarium.printManager.print(result.image, label, root.suggestedFilename(root.title, "pdf"))
        })
    }

    function nudge(fraction) {
        const view = chartModel.viewRangeX
        chartModel.viewRangeX = Qt.rect(view.x + fraction * view.width, view.y, view.width, view.height)
    }

    Preference {
        id: rangeModeYPreference

        name: "app.defaultRangeModeY"
        defaultValue: 0
    }

    TelemetryParameterProxy {
        id: parameterProxy

        telemetry: root.session ? root.session.telemetry : null

        ParameterSelector {
            timeSeries: root.series
        }
    }

    PathSupport {
        id: fileNames
    }

    Loader {
        id: saveImageDialog

        property string recommendedFilename

        // Made on the first request and kept: it remembers the folder of
        // this tile's last save.
        function open(filename) {
            if (status === Loader.Ready) {
                item.fileName = filename
                item.open()
            } else {
                recommendedFilename = filename
                active = true
            }
        }

        objectName: "saveImageDialog"
        active: false
        onLoaded: open(recommendedFilename)

        sourceComponent: SaveFileDialog {
            property PathSupport pathSupport: PathSupport {}

            title: "Save as image..."
            nameFilters: ["PNG (*.png)", "All Files (*)"]
            defaultSuffix: "png"
            currentFolder: pathSupport.urlFromPath(pathSupport.dataFolder)
            onAccepted: {
                const path = pathSupport.pathFromUrl(selectedFile)
                currentFolder = pathSupport.urlFromPath(pathSupport.getFolder(path))
                root.saveImage(path)
            }
        }
    }

    // A flat icon of the title bar; it never takes the keyboard focus, so
    // the chart keeps its shortcuts. Its text is its tool tip.
    component HeaderButton: Button {
        display: AbstractButton.IconOnly
        padding: 0
        flat: true
        focusPolicy: Qt.NoFocus
        implicitWidth: Theme.em(2) - 1
        implicitHeight: Theme.em(2) - 1
        icon.width: Theme.em(1)
        icon.height: Theme.em(1)
        ToolTip.text: text
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: 5000
        Accessible.name: text
        // Every tile has the same buttons: the chart tells them apart.
        Accessible.description: root.title
    }

    component HeaderDivider: Rectangle {
        implicitWidth: 1
        color: Universal.baseMediumLowColor
        Layout.fillHeight: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
    }

    component RangeModeItem: Platform.MenuItem {
        required property int mode

        objectName: "rangeModeY" + mode
        icon.name: "range-y-mode" + mode
        icon.mask: true
    }

    Component {
        id: yRangeButton

        HeaderButton {
            objectName: "yRangeButton"
            icon.name: "range-y-mode" + chartAxis0.rangeModeY
            text: "Select vertical range mode"
            onClicked: yModePopup.open()

            Platform.Menu {
                id: yModePopup

                objectName: "yModePopup"

                RangeModeItem {
                    mode: 0
                    text: "Visible"
                    onTriggered: chartAxis0.rangeModeY = mode
                }
                RangeModeItem {
                    mode: 1
                    text: "Visible [+]"
                    onTriggered: chartAxis0.rangeModeY = mode
                }
                RangeModeItem {
                    mode: 2
                    text: "6 sigma"
                    onTriggered: chartAxis0.rangeModeY = mode
                }
                RangeModeItem {
                    mode: 3
                    text: "3 sigma"
                    onTriggered: chartAxis0.rangeModeY = mode
                }
                RangeModeItem {
                    mode: 4
                    text: "1 sigma"
                    onTriggered: chartAxis0.rangeModeY = mode
                }
                RangeModeItem {
                    mode: 5
                    text: "Logarithmic"
                    onTriggered: chartAxis0.rangeModeY = mode
                }
            }
        }
    }

    // The frame; four anchors of their own, so that a drag can let go of each.
    Rectangle {
        id: tileIcon

        objectName: "tileIcon"
        anchors.left: root.left
        anchors.right: root.right
        anchors.top: root.top
        anchors.bottom: root.bottom
        color: Universal.altHighColor

        Drag.active: dragHandle.drag.active
        Drag.source: root
        Drag.keys: root.dragKeys
        Drag.hotSpot.x: width / 2
        Drag.hotSpot.y: height / 2

        states: State {
            name: "dragging"
            when: tileIcon.Drag.active

            ParentChange {
                target: tileIcon
                parent: root.dragContainer ? root.dragContainer : root
            }
            AnchorChanges {
                target: tileIcon
                anchors.left: undefined
                anchors.right: undefined
                anchors.top: undefined
                anchors.bottom: undefined
            }
            PropertyChanges {
                target: tileHeader
                color: tileHeader.draggingColor
            }
            PropertyChanges {
                target: mouseDragCursor
                enabled: true
            }
        }

        Rectangle {
            id: tileHeader

            readonly property color draggingColor: Qt.tint(Universal.chromeDisabledHighColor, Universal.baseLowColor)
            readonly property bool closeShown: root.closable && !root.snapshotView
            readonly property bool snapshotShown: root.showSnapshot && !root.snapshotView
            readonly property bool yRangeLeftShown: yRangeModeLeft.status === Loader.Ready && !root.snapshotView
            readonly property bool yRangeRightShown: yRangeModeRight.status === Loader.Ready && !root.snapshotView
            readonly property bool xScalingShown: root.showXScaling && !root.snapshotView
            readonly property bool trackingShown: root.showTracking && !root.snapshotView
            // The X units combo's entries: entry i has scaling mode i.
            readonly property var scalingNames: ["Seconds", "Minutes", "Hours", "Days", "MJD"]
            readonly property int scalingIndex: chartModel.scalingModeX >= 0
                                                && chartModel.scalingModeX < scalingNames.length
                                                ? chartModel.scalingModeX : -1
            readonly property string xUnitsText: "X: " + (scalingIndex >= 0 ? scalingNames[scalingIndex] : "")

            objectName: "tileHeader"
            anchors.top: tileIcon.top
            anchors.left: tileIcon.left
            anchors.right: tileIcon.right
            height: Theme.em(2) - 1
            color: Universal.chromeDisabledHighColor

            RowLayout {
                anchors.fill: parent
                spacing: Theme.em(1 / 6)

                HeaderButton {
                    id: closeButton

                    objectName: "closeButton"
                    visible: tileHeader.closeShown
                    icon.name: "x-small"
                    text: "Close chart"
                    Layout.fillHeight: true
                    onClicked: root.requestClose()
                }
                HeaderButton {
                    id: snapshotButton

                    objectName: "snapshotButton"
                    visible: tileHeader.snapshotShown
                    icon.name: "snapshot"
                    text: "Save as image..."
                    Layout.fillHeight: true
                    onClicked: {
                        if (enabled)
                            saveImageDialog.open(root.suggestedFilename(root.title, "png"))
                    }
                }
                HeaderButton {
                    id: printButton

                    objectName: "printButton"
                    visible: tileHeader.snapshotShown
                    icon.name: "print"
                    text: "Print chart"
                    Layout.fillHeight: true
                    onClicked: {
                        if (enabled)
                            root.printImage()
                    }
                }
                Loader {
                    id: yRangeModeLeft

                    objectName: "yRangeModeLeft"
                    active: root.showYRangeMode && root.alignYRangeMode === Qt.AlignLeft
                    visible: tileHeader.yRangeLeftShown
                    sourceComponent: yRangeButton
                    Layout.fillHeight: true
                }
                HeaderDivider {
                    objectName: "leftDivider"
                    visible: tileHeader.yRangeLeftShown || tileHeader.snapshotShown || tileHeader.closeShown
                }
                MouseArea {
                    id: dragHandle

                    readonly property bool showHighlight: containsMouse || drag.active

                    objectName: "dragHandle"
                    implicitWidth: handleContent.implicitWidth
                    enabled: root.draggable
                    hoverEnabled: true
                    cursorShape: pressed ? Qt.ClosedHandCursor : enabled ? Qt.OpenHandCursor : Qt.ArrowCursor
                    drag.target: tileIcon
                    drag.axis: Drag.YAxis
                    // Where the keys go when the tile next takes the focus.
                    drag.onActiveChanged: {
                        if (!drag.active)
                            interactionArea.focus = true
                    }
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.leftMargin: Theme.em(0.4)

                    RowLayout {
                        id: handleContent

                        anchors.fill: parent

                        ImageOfIcon {
                            objectName: "dragIcon"
                            name: "draggable"
                            size: Theme.em(1)
                            color: tileName.color
                            opacity: dragHandle.showHighlight ? 0.75 : 0.25
                            visible: root.draggable && !root.snapshotView
                            Layout.alignment: Qt.AlignVCenter
                        }
                        Text {
                            id: tileName

                            objectName: "tileName"
                            text: root.series && root.series.units !== "" ? root.title + " " + root.series.units
                                                                          : root.title
                            textFormat: Text.PlainText
                            font.family: Theme.boldFont.family
                            font.pointSize: Theme.boldFont.pointSize
                            font.weight: Theme.boldFont.weight
                            font.underline: dragHandle.showHighlight
                            color: Universal.baseHighColor
                            elide: Text.ElideMiddle
                            verticalAlignment: Text.AlignVCenter
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                            // The chart's title reads where it stands, as the
                            // heading of its chart.
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                    }
                }
                // Made the first time the value is asked for, then kept.
                Loader {
                    id: valueLoader

                    objectName: "valueLoader"
                    active: false
                    asynchronous: true
                    visible: root.showValue
                    Layout.preferredWidth: Theme.em(8)
                    Layout.fillHeight: true
                    Layout.rightMargin: Math.ceil(tileHeader.height / 4)

                    sourceComponent: EditableParameterValue {
                        objectName: "valueEditor"
                        session: root.session
                        parameter: root.parameter
                        focusOnHideEditor: interactionArea
                        visible: !root.snapshotView && root.parameter !== null
                    }

                    Connections {
                        target: root

                        function onShowValueChanged() {
                            if (root.showValue)
                                valueLoader.active = true
                        }
                    }

                    Component.onCompleted: {
                        if (root.showValue)
                            active = true
                    }
                }
                HeaderDivider {
                    objectName: "rightDivider"
                    visible: tileHeader.yRangeRightShown || tileHeader.xScalingShown || tileHeader.trackingShown
                             || root.showZoomWidth
                }
                Loader {
                    id: yRangeModeRight

                    objectName: "yRangeModeRight"
                    active: root.showYRangeMode && root.alignYRangeMode === Qt.AlignRight
                    visible: tileHeader.yRangeRightShown
                    sourceComponent: yRangeButton
                    Layout.alignment: Qt.AlignVCenter
                }
                ComboBox {
                    id: xAxisScaling

                    objectName: "xAxisScaling"
                    visible: tileHeader.xScalingShown
                    flat: true
                    focusPolicy: Qt.NoFocus
                    font: Theme.font
                    textRole: "text"
                    valueRole: "mode"
                    model: tileHeader.scalingNames.map((name, mode) => ({text: name, mode: mode}))
                    currentIndex: tileHeader.scalingIndex
                    displayText: tileHeader.xUnitsText
                    Layout.fillHeight: true
                    ToolTip.text: "Select X-axis units"
                    ToolTip.visible: hovered
                    ToolTip.delay: 1000
                    ToolTip.timeout: 5000
                    Accessible.name: "Select X-axis units"
                    Accessible.description: root.title
                    onActivated: index => {
                        chartModel.scalingModeX = valueAt(index)
                        currentIndex = Qt.binding(() => tileHeader.scalingIndex)
                    }
                }
                TextNormal {
                    objectName: "xUnitsLabel"
                    visible: root.snapshotView
                    text: tileHeader.xUnitsText
                    Layout.alignment: Qt.AlignVCenter
                    Layout.rightMargin: implicitHeight / 2
                }
                Loader {
                    id: zoomWidthLoader

                    objectName: "zoomWidthLoader"
                    active: root.showZoomWidth
                    visible: active
                    Layout.fillHeight: true

                    sourceComponent: ComboBox {
                        id: zoomWidthCombo

                        // The first entry whose width is the chart's tracking
                        // width, or "Zoom to..." when none is.
                        function followTrackingWidth() {
                            const width = Number(chartModel.trackingWidth)
                            let index = 0
                            for (let i = 0; i < model.length; ++i) {
                                if (model[i].value === width) {
                                    index = i
                                    break
                                }
                            }
                            currentIndex = index
                        }

                        objectName: "zoomWidthCombo"
                        flat: true
                        focusPolicy: Qt.NoFocus
                        font.family: Theme.font.family
                        font.pointSize: Theme.font.pointSize
                        font.underline: currentIndex > 0
                        textRole: "text"
                        valueRole: "value"
                        model: [{text: "Zoom to...", value: -1}, {text: "1 Minute", value: 60},
                            {text: "15 Minutes", value: 900}, {text: "1 Hour", value: 3600},
                            {text: "1 Day", value: 86400}, {text: "1 Week", value: 604800},
                            {text: "Show All", value: 0}]
                        ToolTip.text: "Set view width"
                        ToolTip.visible: hovered
                        ToolTip.delay: 1000
                        ToolTip.timeout: 5000
                        Accessible.name: "Set view width"
                        Accessible.description: root.title
                        Component.onCompleted: followTrackingWidth()
                        // A zoom first, which sets the tracking width back to
                        // -1; the chosen width replaces that.
                        onActivated: index => {
                            const width = valueAt(index)
                            if (width > 0)
                                chartModel.zoomToWidth(width)
                            else if (width === 0)
                                chartModel.zoomAll()
                            chartModel.trackingWidth = width
                        }

                        Connections {
                            target: chartModel

                            function onTrackingWidthChanged() {
                                if (root.showZoomWidth)
                                    zoomWidthCombo.followTrackingWidth()
                            }
                        }
                    }
                }
                HeaderButton {
                    id: trackingButton

                    objectName: "trackingButton"
                    visible: tileHeader.trackingShown
                    icon.name: "forward-track"
                    text: root.session && root.session.device.isConnected ? "Track live data stream" : "To end"
                    enabled: !chartModel.tracking
                    Layout.fillHeight: true
                    onClicked: chartModel.tracking = true
                }
            }
        }

        // The axis label font; its average character width places the plot.
        FontMetrics {
            id: axisTextMetrics

            font.family: Theme.font.family
            font.pointSize: 8
            font.preferShaping: false
        }

        // Qt Charts keeps an empty 9-pixel border round the chart even
        // without margins: it lies outside the frame on the left, right and
        // bottom, and 4 pixels into the title bar at the top.
        ChartView {
            id: theChart

            // Where the plot area begins in every tile, whatever its labels.
            readonly property int targetPlotX: Math.floor(10 * axisTextMetrics.averageCharacterWidth)
            readonly property alias fixingPlotArea: aligner.fixing
            readonly property color gridColor: Universal.chromeHighColor
            readonly property color minorGridColor: Universal.chromeHighColor
            readonly property color labelColor: Universal.baseHighColor

            objectName: "theChart"
            anchors.top: tileHeader.bottom
            anchors.topMargin: -4
            anchors.left: tileIcon.left
            anchors.leftMargin: -9
            anchors.right: tileIcon.right
            anchors.rightMargin: -9
            anchors.bottom: tileIcon.bottom
            anchors.bottomMargin: -9
            margins.left: 0
            margins.right: 0
            margins.top: 0
            margins.bottom: 0
            backgroundColor: Universal.altHighColor
            legend.visible: false
            animationOptions: ChartView.NoAnimation
            backgroundRoundness: 0
            antialiasing: true

            // The left margin moves the plot area to targetPlotX; it never
            // goes below 0, so labels wider than the target push it right.
            PlotAreaAligner {
                id: aligner

                chart: theChart
                targetX: theChart.targetPlotX
            }

            ChartAxisLabels {
                chart: theChart
                axis: chartAxis0
            }
            ChartXAxisLabels {
                chart: theChart
                source: chartModel
            }

            Accessible.ignored: true
        }

        Preference {
            id: chartDensity

            name: "app.chartDensity"
            defaultValue: 1000
        }

        ChartGroupView {
            id: chartGroupView

            group: root.chartGroup
            chart: chartModel
            series: root.series
            defaultRangeMetric: root.defaultRangeMetric
        }

        // Without a group the tile resets its own view; with one, the
        // group's owner does.
        Connections {
            target: root.session

            function onTelemetryChanged() {
                if (root.chartGroup)
                    return
                chartModel.trackingWidth = root.defaultTrackingWidth
                chartModel.viewRangeX = Qt.rect(0, 0, 0, 0)
            }
        }

        ChartModel {
            id: chartModel

            chart: theChart
            axisLabelFont: axisTextMetrics.font
            alignmentX: Qt.AlignBottom
            labelColorX: theChart.labelColor
            gridColorX: theChart.gridColor
            minorGridColorX: theChart.minorGridColor
            tickCountX: 10
            minViewX: 10
            trackingWidth: root.defaultTrackingWidth

            ChartAxis {
                id: chartAxis0

                readonly property string seriesDisplayFormat: root.series ? root.series.displayFormat : ""

                labelFormatY: Theme.displayFormatKclToPrintfUnitless(seriesDisplayFormat)
                // A boolean has only the values 0 and 1.
                tickCountY: seriesDisplayFormat.indexOf("%b") >= 0 ? 3 : 5
                alignmentY: Qt.AlignLeft
                labelColorY: theChart.labelColor
                gridColorY: theChart.gridColor
                minorGridColorY: theChart.minorGridColor
                Component.onCompleted: rangeModeY = root.defaultRangeModeY

                ChartPlot {
                    id: seriesPlot

                    objectName: "seriesPlot"
                    series: root.series
                    color: Universal.accent
                    pointLimit: Math.trunc(Number(chartDensity.value)) || 0
                }
            }
        }

        ChartSummaryBar {
            id: summaryBar

            objectName: "summaryBar"
            chartModel: chartModel
            allowZoomAndPan: root.allowZoomAndPan
            x: theChart.x + Math.round(theChart.plotArea.x)
            y: theChart.y + Math.round(theChart.plotArea.y) - 10
            width: Math.round(theChart.plotArea.width)
            height: 6
            visible: interactionArea.activeFocus && chartModel.dataRangeX.width > 0 && !root.snapshotView
        }

        ChartInteractionArea {
            id: interactionArea

            objectName: "interactionArea"
            x: theChart.x + Math.round(theChart.plotArea.x)
            y: theChart.y + Math.round(theChart.plotArea.y)
            width: Math.round(theChart.plotArea.width)
            height: Math.round(theChart.plotArea.height)
            chartModel: chartModel
            allowZoomAndPan: root.allowZoomAndPan
            allowSelection: true
            displayFormatY: chartAxis0.seriesDisplayFormat
            focus: true
            snapshotView: root.snapshotView
            rangeMetric: chartGroupView.rangeMetric
            metrics: ChartMetrics {
                plot: seriesPlot
                selectedData: chartModel.selectedData
            }

            onShortcutCopyData: (x1, x2) => root.saveDataToClipboard(x1, x2)
            onShortcutCopyImage: root.saveImageToClipboard()
            onShortcutSaveImage: snapshotButton.clicked()
            onShortcutClose: root.requestClose()
            onShortcutZoomIn: chartModel.zoomX(0.5)
            onShortcutZoomOut: chartModel.zoomX(2.0)
            onShortcutZoomOutFully: chartModel.zoomAll()
            onShortcutHome: chartModel.panToBeginning()
            onShortcutEnd: chartModel.panToEnd()
            onShortcutNudgeLeft: root.nudge(-1 / 8)
            onShortcutNudgeRight: root.nudge(1 / 8)
            onSetRangeMetric: metric => chartGroupView.rangeMetric = metric
        }

        HoverHandler {
            id: mouseDragCursor

            enabled: false
            cursorShape: Qt.ClosedHandCursor
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The session's telemetry in two panes: named, collapsible groups of
// parameter rows on the left, and on the right the charts the user chose,
// tied to one chart group. A cursor on any chart makes every row and chart
// header show the values at that instant; during capture they show the
// live values. The console addresses it as "tools.telemetry".
DeviceTool {
    id: root

    readonly property bool showParameterValues: (theChartGroup.selectionActive && theChartGroup.selectedData.width <= 0)
                                                || (root.telemetry !== null && root.telemetry.capturing)
    readonly property alias splitView: splitView
    readonly property alias layoutModel: layoutModel
    readonly property alias largeTilesModel: largeTilesModel
    readonly property alias largeTilesList: largeTilesList
    readonly property alias theChartGroup: theChartGroup
    readonly property alias saveImageDialog: saveImageDialog

    function toolCommand(command, args) {
        if (command === "selectData") {
            if (args && args.length === 2)
                selectData(args[0], args[1])
        } else if (command === "clearSelection") {
            clearSelection()
        }
    }

    function selectData(x1, x2) {
        const from = Number(x1)
        const to = Number(x2)
        if (isFinite(from) && isFinite(to))
            theChartGroup.selectData(from, to)
    }

    function clearSelection() {
        theChartGroup.clearSelection()
    }

    // Device type, serial, " telemetry ", the local date and time, the
    // extension; characters no file name may hold become "_".
    function suggestedFilename(extension) {
        const info = session ? session.deviceInfo : null
        return [info ? info.type : "", info ? info.serial : ""].map(part => pathSupport.fileNamePart(part)).join(" ")
               + " telemetry " + Qt.formatDateTime(new Date(), "yyyy-MM-dd HH.mm.ss") + "." + extension
    }

    // A path without an image suffix gets ".png". A save that cannot
    // capture (one runs already) is reported as a failed write.
    function saveImage(path) {
        const target = pathSupport.imageFilePath(path, "png")
        const running = largeTilesList.snapshotView
        if (!running) {
            largeTilesList.captureImage(function (result) {
                if (!result.saveToFile(target) && root.session)
                    root.session.log.appendError("Failed to write " + target)
            })
        }
        if ((running || !largeTilesList.snapshotView) && session)
            session.log.appendError("Failed to write " + target)
    }

    function printCharts() {
        largeTilesList.captureImage(function (result) {
            const info = root.session ? root.session.deviceInfo : null
            const captured = root.telemetry ? root.telemetry.startTime.toLocaleString(Qt.locale(), Locale.LongFormat)
                                            : ""
            const label = (info ? info.name + " - " + info.serial : " - ") + "\n" + "Captured " + captured
            Oscillarium.printManager.print(result.image, label, root.suggestedFilename("pdf"))
        })
    }

    PathSupport {
        id: pathSupport
    }

    // The lists get their models once the page is complete: a page made in
    // the background would make their rows in the background too, and a
    // model that changes meanwhile leaves them half made.
    QtObject {
        id: internal

        property bool complete: false
    }

    Component.onCompleted: internal.complete = true

    ParameterLayoutModel {
        id: layoutModel

        storageName: "telemetry.layout"
        usePreferences: true
        telemetry: root.telemetry
        nameFilter: nameSearchTimer.text
    }

    FilteredSeriesList {
        id: largeTilesModel

        storageName: "largeTiles"
        usePreferences: true
        capacity: 8
        sourceModel: TelemetrySeriesList {
            telemetry: root.session ? root.session.telemetry : null
        }
    }

    // Made on the first save and kept: it remembers the folder of the last
    // saved image.
    Loader {
        id: saveImageDialog

        property string recommendedFilename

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
            title: "Save as image..."
            nameFilters: ["PNG (*.png)", "All Files (*)"]
            defaultSuffix: "png"
            currentFolder: pathSupport.urlFromPath(pathSupport.userFolder)
            onAccepted: {
                const path = pathSupport.pathFromUrl(selectedFile)
                currentFolder = pathSupport.urlFromPath(pathSupport.getFolder(path))
                root.saveImage(path)
            }
        }
    }

    Shortcut {
        id: toggleLeftShortcut

        sequence: "Ctrl+["
        enabled: root.visible
        autoRepeat: false
        onActivated: splitView.toggleLeft()
    }

    Connections {
        target: root.session

        function onOpenLayoutFile(fileUrl) {
            layoutModel.loadCustomLayout(fileUrl)
            largeTilesModel.loadCustomLayout(fileUrl)
        }

        function onResetLayout() {
            layoutModel.resetLayout()
            largeTilesModel.resetLayout()
        }
    }

    SplitView {
        id: splitView

        property bool leftOpen: true
        readonly property int handleWidth: 4
        property int prevWidth: 0

        function toggleLeft() {
            leftOpen = !leftOpen
        }

        objectName: "splitView"
        anchors.fill: parent
        anchors.leftMargin: 2
        orientation: Qt.Horizontal
        visible: root.telemetry !== null

        // When the window narrows and the chart pane is at its minimum, the
        // parameter pane gives up its width.
        onWidthChanged: {
            if (width < prevWidth && smallTilesColumn.visible
                    && largeTilesColumn.width <= largeTilesColumn.SplitView.minimumWidth)
                smallTilesColumn.openWidth = Math.min(smallTilesColumn.openWidth,
                                                      width - (handleWidth + largeTilesColumn.width))
            prevWidth = width
        }

        handle: Rectangle {
            implicitHeight: Theme.em(1 / 4)
            implicitWidth: implicitHeight
            color: SplitHandle.hovered || SplitHandle.pressed ? Universal.accent : "transparent"
            Accessible.role: Accessible.Separator
            Accessible.name: "Drag to resize the parameters"

            Rectangle {
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: 1
                color: Universal.chromeHighColor
                opacity: parent.SplitHandle.hovered || parent.SplitHandle.pressed ? 0 : 1
            }
        }

        Item {
            id: smallTilesColumn

            // The width the user gave the pane by dragging the handle.
            property real adjustedWidth: implicitWidth
            // The preferred width while open; the shrink rule takes it over.
            property real openWidth: adjustedWidth
            // 1 open, 0 closed; the widths follow it, so opening and closing
            // animate them together.
            property real openAmount: splitView.leftOpen ? 1.0 : 0.0

            objectName: "smallTilesColumn"
            implicitWidth: Theme.em(18)
            // Hidden once closed; the split view lays out visible items
            // only, so it stays shown until its width has reached 0.
            visible: openAmount > 0 || width > 0
            clip: openAmount < 1
            SplitView.minimumWidth: implicitWidth * openAmount
            SplitView.preferredWidth: openWidth * openAmount
            SplitView.maximumWidth: Math.max(0, splitView.width - (splitView.handleWidth + largeTilesColumn.minimumWidth))
                                    * openAmount

            onWidthChanged: {
                if (splitView.resizing)
                    adjustedWidth = width
            }

            Behavior on openAmount {
                NumberAnimation {
                    duration: 300
                    easing.type: Easing.OutQuart
                }
            }

            ColumnLayout {
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                anchors.rightMargin: 2
                width: Math.max(Theme.em(18), smallTilesColumn.width) - 2
                spacing: 2

                TextFieldX {
                    id: nameSearch

                    objectName: "nameSearch"
                    placeholderText: "Search..."
                    toolTip: "Clear search"
                    Layout.fillWidth: true
                    onTextChanged: {
                        if (text === "")
                            nameSearchTimer.triggered()
                        else
                            nameSearchTimer.restart()
                    }
                    onEditingFinished: nameSearchTimer.triggered()

                    Timer {
                        id: nameSearchTimer

                        // The filter actually applied.
                        property string text: ""

                        interval: 500
                        onTriggered: {
                            stop()
                            text = nameSearch.text
                        }
                    }
                }

                ListView {
                    id: groupList

                    objectName: "groupList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    flickableDirection: Flickable.VerticalFlick
                    boundsBehavior: Flickable.DragAndOvershootBounds
                    clip: true
                    reuseItems: true
                    Accessible.role: Accessible.List
                    Accessible.name: "Parameter groups"

                    ScrollIndicator.vertical: ScrollIndicator {}

                    model: internal.complete ? layoutModel : null

                    delegate: Item {
                        id: groupItem

                        required property string groupName
                        required property bool expanded
                        required property ParameterGroupModel groupModel
                        required property int index
                        readonly property bool _expanded: expanded || layoutModel.nameFilter !== ""
                        readonly property var _modelIndex: layoutModel.index(index, 0)

                        width: ListView.view.width
                        height: groupHeader.implicitHeight + groupTiles.height

                        RowLayout {
                            id: groupHeader

                            objectName: "groupHeader"
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            spacing: 0

                            Button {
                                id: groupExpand

                                objectName: "groupExpand"
                                flat: true
                                padding: 0
                                display: AbstractButton.IconOnly
                                text: groupItem._expanded ? "Collapse group" : "Expand group"
                                icon.name: "triangle-down"
                                icon.width: Theme.em(1)
                                icon.height: Theme.em(1)
                                enabled: layoutModel.nameFilter === ""
                                Layout.fillHeight: true
                                Layout.preferredWidth: height
                                Accessible.name: text
                                onClicked: layoutModel.setData(groupItem._modelIndex, !groupItem._expanded, 257)
                                onDoubleClicked: clicked()
                            }

                            TextH3Caps {
                                id: groupTitle

                                objectName: "groupTitle"
                                text: groupItem.groupName !== "" ? groupItem.groupName : "Parameters"
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignBaseline
                            }

                            TextNormal {
                                objectName: "groupCount"
                                text: "[" + groupTiles.count + "]"
                                rightPadding: implicitHeight / 4
                                color: Universal.baseMediumColor
                                visible: !groupItem._expanded && groupTiles.count > 0
                                Layout.alignment: Qt.AlignBaseline
                            }

                            states: State {
                                name: "collapsed"
                                when: !groupItem._expanded

                                PropertyChanges {
                                    target: groupTiles
                                    opacity: 0
                                }
                                PropertyChanges {
                                    target: groupExpand
                                    icon.name: "triangle-right"
                                }
                            }

                            transitions: Transition {
                                NumberAnimation {
                                    property: "opacity"
                                    duration: 250
                                    easing.type: Easing.InOutExpo
                                }
                            }
                        }

                        SmallTilesList {
                            id: groupTiles

                            objectName: "groupTiles"
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: groupHeader.bottom
                            height: groupItem._expanded ? implicitHeight : 0
                            opacity: 1.0
                            session: root.session
                            model: groupItem.groupModel
                            listName: groupItem.groupName
                            showValues: root.showParameterValues
                            tileActionButton: showChartButton

                            Behavior on height {
                                NumberAnimation {
                                    duration: 250
                                    easing.type: Easing.InOutQuad
                                }
                            }
                        }
                    }

                    Image {
                        objectName: "groupListTopShadow"
                        parent: groupList
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        source: "/images/list-shadow-6.png"
                        fillMode: Image.Tile
                        opacity: groupList.atYBeginning ? 0 : 1
                    }

                    Image {
                        objectName: "groupListBottomShadow"
                        parent: groupList
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        source: "/images/list-shadow-bottom-6.png"
                        fillMode: Image.Tile
                        opacity: groupList.atYEnd ? 0 : 1
                    }
                }
            }
        }

        Item {
            id: largeTilesColumn

            readonly property int minimumWidth: Theme.em(27)

            objectName: "largeTilesColumn"
            clip: true
            SplitView.minimumWidth: minimumWidth
            SplitView.fillWidth: true

            ColumnLayout {
                anchors.fill: parent
                anchors.leftMargin: 2
                spacing: 2

                RowLayout {
                    objectName: "chartToolBar"
                    spacing: Theme.em(1 / 6)
                    Layout.alignment: Qt.AlignRight
                    Layout.fillWidth: true
                    Layout.minimumHeight: nameSearch.height
                    Layout.maximumHeight: nameSearch.height
                    Layout.rightMargin: largeTilesList.scrollBarWidth

                    ToolBarButton {
                        id: leftSideButton

                        objectName: "leftSideButton"
                        text: (splitView.leftOpen ? "Hide parameters (" : "Show parameters (")
                              + toggleLeftShortcut.nativeText + ")"
                        icon.name: splitView.leftOpen ? "tray-left" : "tray-right"
                        onClicked: splitView.toggleLeft()
                    }
                    ToolBarButton {
                        objectName: "snapshotButton"
                        text: "Save charts as image..."
                        icon.name: "snapshot"
                        enabled: largeTilesList.count > 0
                        onClicked: saveImageDialog.open(root.suggestedFilename("png"))
                    }
                    ToolBarButton {
                        objectName: "printButton"
                        text: "Print charts"
                        icon.name: "print"
                        enabled: largeTilesList.count > 0
                        onClicked: root.printCharts()
                    }
                    Item {
                        implicitHeight: 1
                        Layout.fillWidth: true
                    }
                    ToolBarCombo {
                        id: xAxisUnits

                        objectName: "xAxisUnits"
                        textRole: "text"
                        valueRole: "mode"
                        displayText: "X: " + currentText
                        model: [{text: "Seconds", mode: 0}, {text: "Minutes", mode: 1}, {text: "Hours", mode: 2},
                            {text: "Days", mode: 3}, {text: "MJD", mode: 4}]
                        currentIndex: theChartGroup.scalingModeX
                        ToolTip.text: "Select X-axis units"
                        Accessible.name: "Select X-axis units"
                        onActivated: index => {
                            theChartGroup.scalingModeX = valueAt(index)
                            currentIndex = Qt.binding(() => theChartGroup.scalingModeX)
                        }
                    }
                    Rectangle {
                        implicitWidth: 1
                        color: Universal.baseMediumLowColor
                        Layout.fillHeight: true
                        Layout.topMargin: 4
                        Layout.bottomMargin: 4
                    }
                    ToolBarCombo {
                        id: zoomToCombo

                        // The first entry whose width is the group's tracking
                        // width, or "Zoom to..." when none is.
                        function followTrackingWidth() {
                            const width = Number(theChartGroup.trackingWidth)
                            let index = 0
                            for (let i = 0; i < model.length; ++i) {
                                if (model[i].value === width) {
                                    index = i
                                    break
                                }
                            }
                            currentIndex = index
                        }

                        objectName: "zoomToCombo"
                        textRole: "text"
                        valueRole: "value"
                        font.underline: currentIndex > 0
                        model: [{text: "Zoom to...", value: -1}, {text: "1 Minute", value: 60},
                            {text: "15 Minutes", value: 900}, {text: "1 Hour", value: 3600},
                            {text: "1 Day", value: 86400}, {text: "1 Week", value: 604800},
                            {text: "Show All", value: 0}]
                        ToolTip.text: "Set view width"
                        Accessible.name: "Set view width"
                        Component.onCompleted: followTrackingWidth()
                        // A zoom first, which sets the tracking width back to
                        // -1; the chosen width replaces that.
                        onActivated: index => {
                            const width = valueAt(index)
                            if (width > 0)
                                theChartGroup.zoomToWidth(width)
                            else if (width === 0)
                                theChartGroup.zoomAll()
                            theChartGroup.trackingWidth = width
                        }

                        Connections {
                            target: theChartGroup

                            function onTrackingWidthChanged() {
                                zoomToCombo.followTrackingWidth()
                            }
                        }
                    }
                    ToolBarButton {
                        objectName: "trackButton"
                        text: root.session && root.session.device.isConnected ? "Track live data stream" : "To end"
                        icon.name: "forward-track"
                        visible: root.session !== null && root.session.device.connectable
                        enabled: !theChartGroup.tracking
                        focusPolicy: Qt.NoFocus
                        onClicked: theChartGroup.tracking = true
                    }
                }

                ChartGroup {
                    id: theChartGroup

                    // The rows show the values at the selection's start; a
                    // cleared selection takes them back to each series' last
                    // sample (a telemetry that captures ignores both).
                    function showHistoricValues() {
                        if (!root.telemetry)
                            return
                        root.telemetry.setSeriesHistoricX(selectionActive ? selectedData.x : Number.MAX_VALUE)
                    }

                    onSelectedDataChanged: showHistoricValues()
                    onSelectionActiveChanged: showHistoricValues()
                }

                Connections {
                    target: root

                    function onTelemetryChanged() {
                        theChartGroup.tracking = true
                        theChartGroup.clearSelection()
                    }
                }

                LargeTilesList {
                    id: largeTilesList

                    // Adds the series' chart when there is room and shows it.
                    function showChart(seriesName) {
                        const row = largeTilesModel.include(seriesName)
                        if (row >= 0)
                            showIndex(row)
                    }

                    objectName: "largeTilesList"
                    Layout.alignment: Qt.AlignTop | Qt.AlignLeft
                    Layout.fillWidth: true
                    Layout.fillHeight: !snapshotView
                    Layout.preferredHeight: snapshotView ? implicitHeight : -1
                    session: root.session
                    chartGroup: theChartGroup
                    chartShowValue: root.showParameterValues
                    chartShowYRangeMode: true
                    chartAllowZoomAndPan: true
                    chartClosable: true
                    allowReorder: true
                    listCapacity: largeTilesModel.capacity
                    onCloseChart: title => largeTilesModel.exclude(title)
                    onMoveChart: (fromIndex, toIndex) => largeTilesModel.moveItem(fromIndex, toIndex)

                    model: internal.complete ? largeTilesModel : null
                }
            }
        }
    }

    // The "Show chart" button of every parameter row.
    Component {
        id: showChartButton

        Button {
            property TelemetryParameter parameter: null

            objectName: "showChartButton"
            text: "Show chart"
            icon.name: "triangle-right"
            display: AbstractButton.IconOnly
            padding: 0
            flat: true
            hoverEnabled: true
            enabled: parameter !== null && parameter.isTimeSeries
            opacity: (hovered ? 1.0 : 0.2) * (enabled ? 1 : 0)
            ToolTip.text: text
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: 5000
            Accessible.name: text
            // Every row has one: its parameter tells them apart.
            Accessible.description: parameter ? parameter.name : ""
            onClicked: largeTilesList.showChart(parameter.name)
        }
    }

    component ToolBarButton: Button {
        display: AbstractButton.IconOnly
        padding: 0
        flat: true
        icon.width: Theme.em(1)
        icon.height: Theme.em(1)
        Layout.fillHeight: true
        // About square at the bar's height, from a constant: a width bound
        // to the button's own height changes while the row is being laid,
        // and the row can keep the width it had then (8 px).
        Layout.preferredWidth: Theme.em(2)
        Layout.minimumWidth: Theme.em(2)
        ToolTip.text: text
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: 5000
        Accessible.name: text
    }

    component ToolBarCombo: ComboBox {
        flat: true
        focusPolicy: Qt.NoFocus
        font.family: Theme.font.family
        font.pointSize: Theme.font.pointSize
        Layout.fillHeight: true
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: 5000
    }
}

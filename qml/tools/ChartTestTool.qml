import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import QtCharts
import Qt.labs.platform as Platform
import Oscillarium

// Two telemetry parameters on one chart with two vertical axes (the first
// a blue line on the left, the second green points on the right), with the
// chart interaction layer and the summary bar under a bar of chart
// controls. It only reads: no task, no settings, no file.
DeviceTool {
    id: root

    // Set while the plot's left edge is being moved, so that the plot-area
    // change the move itself causes is not handled again.
    property bool fixingPlotArea: false
    // Where the plot's left edge goes: ten average characters of the axis
    // labels.
    readonly property int targetPlotX: Math.floor(10 * axisTextMetrics.averageCharacterWidth)

    // Moves the chart's left margin so that the plot begins at targetPlotX;
    // labels wider than that push it further right.
    function alignPlotArea() {
        if (root.fixingPlotArea || Math.floor(theChart.plotArea.x) === root.targetPlotX)
            return
        root.fixingPlotArea = true
        theChart.margins.left = Math.max(0, root.targetPlotX - Math.floor(theChart.plotArea.x) + theChart.margins.left)
        root.fixingPlotArea = false
    }

    // The view moved by an eighth of its width, left (-1) or right (1); the
    // model keeps it within the data.
    function nudge(direction) {
        const view = chartModel.viewRangeX
        chartModel.viewRangeX = Qt.rect(view.x + direction * view.width / 8, view.y, view.width, view.height)
    }

    TelemetryParameterProxy {
        id: theParameter

        objectName: "theParameter"
        telemetry: root.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "ClockSignal"
        }
        ParameterSelector {
            name: "LaserI"
        }
    }

    TelemetryParameterProxy {
        id: theParameter2

        objectName: "theParameter2"
        telemetry: root.telemetry
        valueDefault: 0

        ParameterSelector {
            name: "DCSignal"
        }
        ParameterSelector {
            name: "DCL"
        }
        ParameterSelector {
            name: "Sig"
        }
    }

    FontMetrics {
        id: axisTextMetrics

        font.family: Theme.font.family
        font.pointSize: 8
        font.preferShaping: false
    }

    ChartModel {
        id: chartModel

        objectName: "chartModel"
        title: "My Chart Title"
        chart: theChart
        axisTitleFont: chartModel.axisLabelFont
        lineColorX: "orange"
        labelColorX: "red"
        scalingModeX: xAxisUnits.currentValue
        tickCountX: 10
        titleX: xAxisUnits.currentText

        ChartAxis {
            id: axis1

            objectName: "axis1"
            titleY: theParameter.parameter ? theParameter.parameter.name : ""
            lineColorY: "blue"
            labelColorY: "blue"

            ChartPlot {
                series: theParameter.timeSeries
                color: "blue"
            }
        }

        ChartAxis {
            id: axis2

            objectName: "axis2"
            titleY: theParameter2.parameter ? theParameter2.parameter.name : ""
            lineColorY: "green"
            labelColorY: "green"
            alignmentY: Qt.AlignRight

            ChartPlot {
                id: param2Plot

                series: theParameter2.timeSeries
                color: "green"
                plotType: param2Plot.PLOT_SCATTER
            }
        }
    }

    ChartMetrics {
        id: param2Metrics

        objectName: "param2Metrics"
        plot: param2Plot
        selectedData: chartModel.selectedData
    }

    // The vertical range of the left axis; the right one keeps its own.
    Platform.Menu {
        id: yModePopup

        objectName: "yModePopup"

        RangeItem {
            text: qsTr("Visible")
            mode: 0
        }
        RangeItem {
            text: qsTr("Visible [+]")
            mode: 1
        }
        RangeItem {
            text: qsTr("6 sigma")
            mode: 2
        }
        RangeItem {
            text: qsTr("3 sigma")
            mode: 3
        }
        RangeItem {
            text: qsTr("1 sigma")
            mode: 4
        }
        RangeItem {
            text: qsTr("Logarithmic")
            mode: 5
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 5

        Rectangle {
            id: header

            objectName: "header"
            readonly property bool spaceIsLimited: header.width < Theme.em(37)

            Layout.fillWidth: true
            Layout.preferredHeight: 2 * tileName.implicitHeight
            color: Universal.chromeHighColor

            RowLayout {
                anchors.fill: parent
                spacing: Theme.em(1 / 6)

                MouseArea {
                    id: dragHandle

                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.leftMargin: Theme.em(0.4)
                    acceptedButtons: Qt.NoButton

                    Image {
                        id: dragIcon

                        anchors.verticalCenter: parent.verticalCenter
                        height: Theme.em(1)
                        width: height
                        source: "qrc:/icons/oscillarium/64x64/draggable.png"
                        sourceSize: Qt.size(64, 64)
                        smooth: false
                        opacity: 0.5
                    }

                    Text {
                        id: tileName

                        objectName: "tileName"
                        anchors.left: dragIcon.right
                        anchors.leftMargin: Theme.em(0.25)
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: theParameter.hasValue && theParameter.parameter ? theParameter.parameter.name : ""
                        font: Theme.boldFont
                        color: Universal.baseHighColor
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                SelectableText {
                    objectName: "valueText"
                    Layout.fillHeight: true
                    visible: theParameter.hasValue
                    text: theParameter.valueFormatted
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                    font: Theme.boldFont
                    color: Universal.accent
                }

                Divider {}

                ComboBox {
                    id: xAxisUnits

                    objectName: "xAxisUnits"
                    Layout.fillHeight: true
                    visible: !header.spaceIsLimited
                    font: Theme.font
                    flat: true
                    focusPolicy: Qt.NoFocus
                    textRole: "text"
                    valueRole: "mode"
                    displayText: "x: " + currentText
                    model: [{"text": qsTr("Seconds"), "mode": 0}, {"text": qsTr("Minutes"), "mode": 1},
                        {"text": qsTr("Hours"), "mode": 2}, {"text": qsTr("Days"), "mode": 3},
                        {"text": qsTr("MJD"), "mode": 4}, {"text": qsTr("Log 10"), "mode": 5}]
                    Accessible.name: qsTr("X axis units")
                }

                BarButton {
                    objectName: "xUnitsButton"
                    visible: !xAxisUnits.visible
                    text: qsTr("Toggle X axis units")
                    icon.name: "scale-x-mode" + xAxisUnits.currentValue
                    onClicked: xAxisUnits.currentIndex = (xAxisUnits.currentIndex + 1) % xAxisUnits.count
                    // The second click of a double click is one more step.
                    onDoubleClicked: xAxisUnits.currentIndex = (xAxisUnits.currentIndex + 1) % xAxisUnits.count
                }

                BarButton {
                    objectName: "rangeButton"
                    text: qsTr("Select vertical range mode")
                    icon.name: "range-y-mode" + axis1.rangeModeY
                    onClicked: yModePopup.open()
                }

                Divider {}

                BarButton {
                    objectName: "beginningButton"
                    text: qsTr("To beginning")
                    icon.name: "reverse-track"
                    enabled: chartModel.dataRangeX.left < chartModel.viewRangeX.left
                    onClicked: {
                        chartModel.panToBeginning()
                        root.forceActiveFocus()
                    }
                }

                ComboBox {
                    objectName: "zoomChoice"
                    Layout.fillHeight: true
                    visible: !header.spaceIsLimited
                    font: Theme.font
                    flat: true
                    focusPolicy: Qt.NoFocus
                    textRole: "text"
                    valueRole: "seconds"
                    displayText: qsTr("Zoom to...")
                    model: [{"text": qsTr("Full"), "seconds": 0}, {"text": qsTr("1 Hour"), "seconds": 3600},
                        {"text": qsTr("10 Mins"), "seconds": 600}, {"text": qsTr("1 Min"), "seconds": 60}]
                    Accessible.name: displayText
                    onActivated: function (index) {
                        const seconds = model[index].seconds
                        chartModel.zoomToWidth(seconds > 0 ? seconds : chartModel.dataRangeX.width)
                    }
                }

                BarButton {
                    objectName: "trackButton"
                    text: root.session && root.session.device && root.session.device.isConnected
                          ? qsTr("Track live data stream") : qsTr("To end")
                    icon.name: "forward-track"
                    enabled: !chartModel.tracking
                    onClicked: {
                        chartModel.tracking = true
                        root.forceActiveFocus()
                    }
                }
            }
        }

        Item {
            id: chartArea

            Layout.fillWidth: true
            Layout.fillHeight: true

            // The view draws a padding of 9 pixels around its content even
            // without margins; it falls outside the area.
            ChartView {
                id: theChart

                objectName: "theChart"
                anchors.fill: parent
                anchors.margins: -9
                margins.left: 0
                margins.top: 0
                margins.right: 0
                margins.bottom: 0
                titleFont: Theme.H1Font
                backgroundColor: Universal.altHighColor
                dropShadowEnabled: false
                legend.visible: false
                animationOptions: ChartView.NoAnimation
                backgroundRoundness: 0
                antialiasing: true

                onPlotAreaChanged: root.alignPlotArea()
            }

            ChartSummaryBar {
                objectName: "summaryBar"
                parent: theChart
                chartModel: chartModel
                x: Math.round(theChart.plotArea.x)
                y: Math.floor(theChart.plotArea.y) - 10
                width: Math.round(theChart.plotArea.width)
                height: 6
                opacity: 0.5
                visible: root.activeFocus && chartModel.dataRangeX.width > 0
            }

            ChartInteractionArea {
                id: interactionArea

                objectName: "interactionArea"
                parent: theChart
                x: Math.round(theChart.plotArea.x)
                y: Math.round(theChart.plotArea.y)
                width: Math.round(theChart.plotArea.width)
                height: Math.round(theChart.plotArea.height)
                chartModel: chartModel
                allowSelection: true
                metrics: param2Metrics
                focus: true

                onShortcutZoomIn: chartModel.zoomX(0.5, 0.5)
                onShortcutZoomOut: chartModel.zoomX(2.0, 0.5)
                onShortcutZoomOutFully: chartModel.zoomAll()
                onShortcutHome: chartModel.panToBeginning()
                onShortcutEnd: chartModel.panToEnd()
                onShortcutNudgeLeft: root.nudge(-1)
                onShortcutNudgeRight: root.nudge(1)
            }
        }
    }

    // An entry of the vertical range menu.
    component RangeItem: Platform.MenuItem {
        required property int mode

        objectName: "rangeMode" + mode
        icon.name: "range-y-mode" + mode
        icon.mask: true
        onTriggered: axis1.rangeModeY = mode
    }

    // A thin upright rule between groups of the bar.
    component Divider: Rectangle {
        Layout.fillHeight: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        implicitWidth: 1
        color: Universal.baseMediumLowColor
    }

    // An icon-only button of the bar; its text is its tool-tip.
    component BarButton: ToolButton {
        Layout.fillHeight: true
        display: AbstractButton.IconOnly
        padding: 0
        flat: true
        focusPolicy: Qt.NoFocus
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: 5000
        ToolTip.text: text
    }
}

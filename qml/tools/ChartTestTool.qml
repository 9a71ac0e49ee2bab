import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// Two telemetry parameters on one chart with two vertical axes (the first
// a blue line on the left, the second green points on the right), with the
// chart interaction layer and the summary bar under a bar of chart
// controls. It only reads: no task, no settings, no file.
DeviceTool {
    id: root

    // Where the plot's left edge goes, and whether it is being moved there.
    readonly property alias targetPlotX: theChart.targetPlotX
    readonly property alias fixingPlotArea: theChart.fixingPlotArea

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

    ChartModel {
        id: chartModel

        objectName: "chartModel"
        title: "My Chart Title"
        chart: theChart
        axisTitleFont: chartModel.axisLabelFont
        lineColorX: "orange"
        labelColorX: "red"
        scalingModeX: xUnits.scalingMode
        tickCountX: 10
        titleX: xUnits.unitsText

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
    RangeModeMenu {
        id: yModePopup

        objectName: "yModePopup"
        axis: axis1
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

                ChartBarDivider {}

                ChartXUnits {
                    id: xUnits

                    spaceIsLimited: header.spaceIsLimited
                }

                ChartBarButton {
                    objectName: "rangeButton"
                    text: qsTr("Select vertical range mode")
                    icon.name: "range-y-mode" + axis1.rangeModeY
                    onClicked: yModePopup.open()
                }

                ChartBarDivider {}

                ChartNavigation {
                    chartModel: chartModel
                    focusTarget: root
                    spaceIsLimited: header.spaceIsLimited
                    live: root.session && root.session.device ? root.session.device.isConnected : false
                }
            }
        }

        Item {
            id: chartArea

            Layout.fillWidth: true
            Layout.fillHeight: true

            // The view draws a padding of 9 pixels around its content even
            // without margins; it falls outside the area.
            ToolChartView {
                id: theChart

                anchors.fill: parent
                anchors.margins: -9
                chartModel: chartModel
                metrics: param2Metrics
                pageHasFocus: root.activeFocus
            }
        }
    }
}

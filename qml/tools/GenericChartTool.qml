import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The series that the session's scripts post (Session:plot) under "chart"
// and "chart2" against the left axis and "chartr" and "chartr2" against the
// right one, on one chart with the usual navigation. On each side the first
// tag's series comes first; the second tag's series is drawn first while
// the first tag is empty. It talks to no device and keeps nothing.
DeviceTool {
    id: root

    readonly property color seriesColor1: "#0078d4"
    readonly property color seriesColor2: "#00cc6a"
    readonly property color seriesColor1b: Qt.lighter(seriesColor1, 0.8)
    readonly property color seriesColor2b: Qt.lighter(seriesColor2, 0.8)
    readonly property TelemetrySeries seriesL1: mailboxLA.data ? mailboxLA.data : mailboxLB.data
    readonly property TelemetrySeries seriesL2: mailboxLA.data ? mailboxLB.data : null
    readonly property TelemetrySeries seriesR1: mailboxRA.data ? mailboxRA.data : mailboxRB.data
    readonly property TelemetrySeries seriesR2: mailboxRA.data ? mailboxRB.data : null
    // Where the plot's left edge goes, and whether it is being moved there.
    readonly property alias targetPlotX: theChart.targetPlotX
    readonly property alias fixingPlotArea: theChart.fixingPlotArea

    // The names of a side's series, the second after ", " even when empty.
    function namesOf(first, second) {
        return (first ? first.name : "") + (second ? ", " + second.name : "")
    }

    // The units of a side's series; the second's only where they differ.
    function unitsOf(first, second) {
        const units = first ? first.units : ""
        return second && second.units !== units ? units + ", " + second.units : units
    }

    DataMailbox {
        id: mailboxLA

        objectName: "mailboxLA"
        source: root.session ? root.session.luaAPI : null
        tag: "chart"
    }

    DataMailbox {
        id: mailboxLB

        objectName: "mailboxLB"
        source: root.session ? root.session.luaAPI : null
        tag: "chart2"
    }

    DataMailbox {
        id: mailboxRA

        objectName: "mailboxRA"
        source: root.session ? root.session.luaAPI : null
        tag: "chartr"
    }

    DataMailbox {
        id: mailboxRB

        objectName: "mailboxRB"
        source: root.session ? root.session.luaAPI : null
        tag: "chartr2"
    }

    ChartModel {
        id: chartModel

        objectName: "chartModel"
        chart: theChart
        title: root.namesOf(root.seriesL1, root.seriesL2) + (root.seriesL1 && root.seriesR1 ? " vs. " : "")
               + root.namesOf(root.seriesR1, root.seriesR2)
        axisTitleFont: chartModel.axisLabelFont
        scalingModeX: xUnits.scalingMode
        titleX: xUnits.unitsText
        tickCountX: 10

        ChartAxis {
            id: axis1

            objectName: "axis1"
            titleY: root.unitsOf(root.seriesL1, root.seriesL2)
            labelColorY: root.seriesColor1

            ChartPlot {
                id: chartPlot1

                objectName: "chartPlot1"
                series: root.seriesL1
                color: root.seriesColor1
            }

            ChartPlot {
                id: chartPlot1b

                objectName: "chartPlot1b"
                series: root.seriesL2
                color: root.seriesColor1b
            }
        }

        ChartAxis {
            id: axis2

            objectName: "axis2"
            alignmentY: Qt.AlignRight
            titleY: root.unitsOf(root.seriesR1, root.seriesR2)
            labelColorY: root.seriesColor2

            ChartPlot {
                id: chartPlot2

                objectName: "chartPlot2"
                series: root.seriesR1
                color: root.seriesColor2
            }

            ChartPlot {
                id: chartPlot2b

                objectName: "chartPlot2b"
                series: root.seriesR2
                color: root.seriesColor2b
            }
        }
    }

    // The cursor values and range metrics are those of the first left
    // series, or of the first right one while there is no left series.
    ChartMetrics {
        id: chartMetrics

        objectName: "chartMetrics"
        plot: chartPlot1.series ? chartPlot1 : chartPlot2
        selectedData: chartModel.selectedData
    }

    RangeModeMenu {
        id: yModePopup1

        objectName: "yModePopup1"
        axis: axis1
    }

    RangeModeMenu {
        id: yModePopup2

        objectName: "yModePopup2"
        axis: axis2
    }

    // Ctrl+C and the info box's button copy the selected range of the
    // measured series, as the large tile copies its own.
    Connections {
        target: theChart.interactionArea

        function onShortcutCopyData(x1, x2) {
            const series = chartMetrics.plot ? chartMetrics.plot.series : null
            if (series && root.session)
                root.session.exportDataSeriesRange(series, x1, x2, "clipboard://")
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
            Layout.preferredHeight: 2 * seriesName1.implicitHeight
            color: Universal.chromeHighColor

            RowLayout {
                anchors.fill: parent
                spacing: Theme.em(1 / 6)

                ChartBarButton {
                    objectName: "rangeButton1"
                    visible: root.seriesL1 !== null
                    text: qsTr("Select left axis vertical range mode")
                    icon.name: "range-y-mode" + axis1.rangeModeY
                    onClicked: yModePopup1.open()
                }

                SeriesName {
                    id: seriesName1

                    objectName: "seriesName1"
                    Layout.leftMargin: Theme.em(0.4)
                    visible: root.seriesL1 !== null
                    text: root.namesOf(root.seriesL1, root.seriesL2)
                }

                Spacer {}

                ChartXUnits {
                    id: xUnits

                    spaceIsLimited: header.spaceIsLimited
                }

                ChartBarDivider {}

                ChartNavigation {
                    chartModel: chartModel
                    focusTarget: root
                    spaceIsLimited: header.spaceIsLimited
                    live: root.session && root.session.device ? root.session.device.isConnected : false
                }

                Spacer {}

                SeriesName {
                    objectName: "seriesName2"
                    Layout.rightMargin: Theme.em(0.4)
                    visible: root.seriesR1 !== null
                    horizontalAlignment: Text.AlignRight
                    text: root.namesOf(root.seriesR1, root.seriesR2)
                }

                ChartBarButton {
                    objectName: "rangeButton2"
                    visible: root.seriesR1 !== null
                    text: qsTr("Select right axis vertical range mode")
                    icon.name: "range-y-mode" + axis2.rangeModeY
                    onClicked: yModePopup2.open()
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The view draws a padding of 9 pixels around its content even
            // without margins; it falls outside the item.
            ToolChartView {
                id: theChart

                anchors.fill: parent
                anchors.margins: -9
                chartModel: chartModel
                metrics: chartMetrics
                pageHasFocus: root.activeFocus

            }
        }
    }

    // A series name of the bar: as wide as its whole text, never squeezed.
    component SeriesName: Text {
        Layout.alignment: Qt.AlignVCenter
        Layout.minimumWidth: implicitWidth
        font: Theme.boldFont
        color: Universal.baseHighColor
        elide: Text.ElideMiddle
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // Shares the bar's spare width with the other one.
    component Spacer: Item {
        Layout.fillWidth: true
        implicitHeight: 1
    }
}

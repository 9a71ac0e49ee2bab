import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The box beside cursor A: the values at a cursor (Y, X and the date of a
// time series) or the statistics of a range, and the choice of the range
// metric drawn over the chart. It keeps no state and changes nothing: its
// requests leave as signals for the interaction area that carries it. The
// root only watches the pointer, so presses reach the area beneath.
MouseArea {
    id: root

    required property ChartModel chartModel
    required property string rangeMetric
    required property string displayFormatY
    required property bool refreshEnabled
    required property bool allowZoomAndPan
    required property ChartMetricsAverage avgMetric
    required property ChartMetricsSlope slopeMetric
    required property ChartMetricsStdDev sdMetric
    required property ChartMetricsMax maxMetric
    required property ChartMetricsMin minMetric

    property int topPadding: Theme.em(1 / 2)
    property int bottomPadding: Theme.em(1 / 2)
    // Beside the text column, and beside the buttons column, whatever the direction.
    property int leftPadding: Theme.em(1 / 2)
    property int rightPadding: Theme.em(1 / 2)
    property alias layoutDirection: layout.layoutDirection
    // The widest the box may grow; a value that does not fit is cut short
    // and shows whole in its tool tip.
    property real availableWidth: Infinity

    // The width with the buttons shown: the placement chooses the side by it.
    readonly property int maximumWidth: leftPadding + Math.max(textMaximumWidth, textColumn.implicitWidth)
                                        + buttonsColumn.implicitWidth + rightPadding
    readonly property ChartMetrics chartMetrics: avgMetric ? avgMetric.metrics : null
    readonly property TelemetrySeries series: chartMetrics && chartMetrics.plot ? chartMetrics.plot.series : null
    readonly property int innerPadding: layoutDirection === Qt.LeftToRight ? leftPadding : rightPadding
    readonly property int outerPadding: layoutDirection === Qt.LeftToRight ? rightPadding : leftPadding
    readonly property bool rangeSelected: chartModel ? chartModel.selection.width > 0 : false
    readonly property int pointTitleWidth: Theme.em(1)
    readonly property int pointTextWidth: Theme.em(6)
    readonly property int rangeTitleWidth: chartMetrics ? Theme.em(2.5) : pointTitleWidth
    readonly property int rangeTextWidth: chartMetrics ? Theme.em(8) : pointTextWidth
    readonly property int textMaximumWidth: rangeSelected ? rangeTextWidth : pointTextWidth
    // The titles of the range readout share one width, wide enough for the
    // widest of them as the chosen metric shows it.
    readonly property int rangeTitleRoom: Math.max(rangeTitleWidth, Math.ceil(widestRangeTitle.advanceWidth))
    // The room of the text column within availableWidth.
    readonly property real textRoom: availableWidth - leftPadding - rightPadding - buttonsColumn.implicitWidth

    signal clearSelection
    signal copySelection
    signal refreshSelection
    signal zoomToSelection
    signal setRangeMetric(string metric)

    implicitWidth: innerPadding + layout.implicitWidth + outerPadding
    implicitHeight: topPadding + layout.implicitHeight + bottomPadding
    hoverEnabled: true
    acceptedButtons: Qt.NoButton
    visible: chartModel ? chartModel.selectionActive : false

    Accessible.role: Accessible.Pane
    Accessible.name: rangeSelected ? qsTr("Selected range") : qsTr("Cursor")

    // An action on the selection: a flat icon that never takes the keyboard
    // focus, so the chart keeps its shortcuts; its label is its tool tip.
    component ActionButton: Button {
        display: AbstractButton.IconOnly
        padding: 0
        flat: true
        focusPolicy: Qt.NoFocus
        ToolTip.text: text
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: 5000
        Accessible.name: text
    }

    // A value of the readout: its whole text where it fits the room of its
    // row, else cut short with its whole text in the tool tip.
    component ValueText: SelectableText {
        id: valueText

        required property string fullText
        // The room left beside the row's title.
        required property real widthLimit
        readonly property bool elided: text !== fullText

        // A function call, so that the text follows the width as well.
        text: isFinite(widthLimit) ? fitted.elidedText(fullText, Qt.ElideRight, Math.max(0, widthLimit)) : fullText
        ToolTip.text: fullText
        ToolTip.visible: elided && valueHover.hovered
        ToolTip.delay: 500
        Accessible.name: fullText

        FontMetrics {
            id: fitted

            font: valueText.font
        }
        HoverHandler {
            id: valueHover
        }
    }

    // A title and its value.
    component ReadoutRow: RowLayout {
        id: readoutRow

        required property string title
        required property real titleWidth
        required property string valueName
        required property string valueText

        TextNormal {
            id: readoutTitle

            Layout.preferredWidth: readoutRow.titleWidth
            Layout.minimumWidth: implicitWidth
            horizontalAlignment: Text.AlignRight
            text: readoutRow.title
        }
        ValueText {
            objectName: readoutRow.valueName
            fullText: readoutRow.valueText
            widthLimit: root.textRoom - Math.max(readoutRow.titleWidth, readoutTitle.implicitWidth) - readoutRow.spacing
        }
    }

    // A title of the range readout that chooses its metric when clicked.
    component MetricTitle: TextNormal {
        id: metricText

        property string title
        property string tooltip
        property bool selected: false
        readonly property bool highlighted: metricMouseArea.containsMouse

        signal clicked

        horizontalAlignment: Text.AlignRight
        text: (selected ? "\u2022" : "") + " " + title + ":"
        font.bold: selected
        font.underline: highlighted
        color: highlighted ? Universal.accent : Universal.baseHighColor
        ToolTip.text: tooltip
        ToolTip.visible: highlighted && tooltip !== ""
        ToolTip.delay: 1000

        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.description: tooltip
        Accessible.onPressAction: clicked()

        MouseArea {
            id: metricMouseArea

            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            acceptedButtons: Qt.LeftButton
            hoverEnabled: true
            onClicked: metricText.clicked()
        }
    }

    // One statistic: its title, then its value, or "---" while its
    // calculator waits.
    component MetricRow: RowLayout {
        id: row

        required property string key
        required property string title
        required property string tooltip
        required property ChartMetricsCalculator calculator
        required property string valueText
        required property string chosenMetric
        required property int titleWidth

        signal chosen(string key)

        MetricTitle {
            id: metricTitle

            objectName: row.key + "Title"
            Layout.preferredWidth: row.titleWidth
            Layout.minimumWidth: implicitWidth
            title: row.title
            tooltip: row.tooltip
            selected: row.chosenMetric === row.key
            onClicked: row.chosen(row.key)
        }
        ValueText {
            objectName: row.key + "Value"
            fullText: row.calculator && row.calculator.enabled ? row.valueText : "---"
            widthLimit: root.textRoom - Math.max(row.titleWidth, metricTitle.implicitWidth) - row.spacing
            onActiveFocusChanged: {
                if (activeFocus)
                    row.chosen(row.key)
            }
        }
    }

    TextMetrics {
        id: widestRangeTitle

        font.family: Theme.font.family
        font.pointSize: Theme.font.pointSize
        font.bold: true
        text: "\u2022 Slope:"
    }

    Rectangle {
        anchors.fill: parent
        color: root.containsMouse ? Universal.altHighColor : Universal.altMediumHighColor
        border.width: 1
        border.color: Universal.baseHighColor
    }

    RowLayout {
        id: layout

        x: root.innerPadding
        y: root.topPadding
        spacing: 0
        layoutDirection: Qt.LeftToRight

        // Measures the text actually shown.
        RowLayout {
            id: textColumn

            objectName: "textColumn"
            Layout.alignment: Qt.AlignTop
            spacing: 0

            ColumnLayout {
                id: pointColumn

                readonly property var yValue: root.chartMetrics ? root.chartMetrics.y1 : 0

                objectName: "pointColumn"
                Layout.alignment: Qt.AlignTop
                visible: !root.rangeSelected

                ValueFormatter {
                    id: yFormatter

                    value: pointColumn.yValue
                    kclFormat: root.displayFormatY
                    defaultFormat: "%g.7"
                }

                ReadoutRow {
                    objectName: "yRow"
                    visible: root.chartMetrics !== null
                    title: "Y:"
                    titleWidth: root.pointTitleWidth
                    valueName: "yValue"
                    valueText: yFormatter.formatted
                }
                ReadoutRow {
                    objectName: "xRow"
                    title: "X:"
                    titleWidth: root.pointTitleWidth
                    valueName: "xValue"
                    valueText: root.chartModel
                               ? Theme.numberFormat(root.chartModel.selectedAxisRange.x, root.chartModel.labelFormatX)
                               : ""
                }
                TextNormal {
                    id: dateText

                    // Milliseconds since 1970-01-01 00:00 UTC; NaN for an invalid date.
                    readonly property real startDate: root.series ? root.series.startDate.getTime() : 0
                    readonly property bool isTimeSeries: startDate > 0
                    // Each date written; one is written only while the text shows.
                    signal dateWritten

                    // Two lines: "7 Mar 2025" and "12:05:09 AM", in the machine's time zone.
                    function formattedDate(start, x) {
                        dateWritten()
                        const date = new Date(Math.trunc(start + x * 1000))
                        if (isNaN(date.getTime()))
                            return ""
                        const months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
                                        "Dec"]
                        const twoDigits = n => (n < 10 ? "0" : "") + n
                        const hours = date.getHours()
                        return date.getDate() + " " + months[date.getMonth()] + " " + date.getFullYear() + "\n"
                               + (hours % 12 === 0 ? 12 : hours % 12) + ":" + twoDigits(date.getMinutes()) + ":"
                               + twoDigits(date.getSeconds()) + " " + (hours < 12 ? "AM" : "PM")
                    }

                    objectName: "dateText"
                    Layout.alignment: Qt.AlignRight
                    horizontalAlignment: Text.AlignRight
                    visible: isTimeSeries && !root.rangeSelected
                    text: visible ? formattedDate(startDate, root.chartModel ? root.chartModel.selectedData.x : 0) : ""
                }
            }

            ColumnLayout {
                objectName: "rangeColumn"
                Layout.alignment: Qt.AlignTop
                visible: root.rangeSelected

                ValueFormatter {
                    id: avgFormatter

                    value: root.avgMetric ? root.avgMetric.average : 0
                    kclFormat: root.displayFormatY
                    defaultFormat: yFormatter.defaultFormat
                }
                ValueFormatter {
                    id: sdFormatter

                    value: root.sdMetric ? root.sdMetric.deviation : 0
                    kclFormat: root.displayFormatY
                    defaultFormat: yFormatter.defaultFormat
                }
                ValueFormatter {
                    id: maxFormatter

                    value: root.maxMetric ? root.maxMetric.maximum.y : 0
                    kclFormat: root.displayFormatY
                    defaultFormat: yFormatter.defaultFormat
                }
                ValueFormatter {
                    id: minFormatter

                    value: root.minMetric ? root.minMetric.minimum.y : 0
                    kclFormat: root.displayFormatY
                    defaultFormat: yFormatter.defaultFormat
                }
                ValueFormatter {
                    id: dyFormatter

                    value: root.chartMetrics ? root.chartMetrics.y2 - root.chartMetrics.y1 : 0
                    kclFormat: root.displayFormatY
                    defaultFormat: yFormatter.defaultFormat
                }

                MetricRow {
                    visible: root.chartMetrics !== null
                    key: "avg"
                    title: "Avg"
                    tooltip: "Average value"
                    calculator: root.avgMetric
                    valueText: avgFormatter.formatted
                    chosenMetric: root.rangeMetric
                    titleWidth: root.rangeTitleRoom
                    onChosen: key => root.setRangeMetric(key)
                }
                MetricRow {
                    visible: root.chartMetrics !== null
                    key: "slope"
                    title: "Slope"
                    tooltip: "Linear fit"
                    calculator: root.slopeMetric
                    // Four significant digits, whatever the Y format.
                    valueText: root.slopeMetric ? Theme.numberFormat(root.slopeMetric.slope, "%.4g") : ""
                    chosenMetric: root.rangeMetric
                    titleWidth: root.rangeTitleRoom
                    onChosen: key => root.setRangeMetric(key)
                }
                MetricRow {
                    visible: root.chartMetrics !== null
                    key: "sd"
                    title: "\u03C3"
                    tooltip: "Standard deviation"
                    calculator: root.sdMetric
                    valueText: sdFormatter.formatted
                    chosenMetric: root.rangeMetric
                    titleWidth: root.rangeTitleRoom
                    onChosen: key => root.setRangeMetric(key)
                }
                MetricRow {
                    visible: root.chartMetrics !== null
                    key: "max"
                    title: "Max"
                    tooltip: "Maximum value"
                    calculator: root.maxMetric
                    valueText: maxFormatter.formatted
                    chosenMetric: root.rangeMetric
                    titleWidth: root.rangeTitleRoom
                    onChosen: key => root.setRangeMetric(key)
                }
                MetricRow {
                    visible: root.chartMetrics !== null
                    key: "min"
                    title: "Min"
                    tooltip: "Minimum value"
                    calculator: root.minMetric
                    valueText: minFormatter.formatted
                    chosenMetric: root.rangeMetric
                    titleWidth: root.rangeTitleRoom
                    onChosen: key => root.setRangeMetric(key)
                }
                ReadoutRow {
                    objectName: "dyRow"
                    visible: root.chartMetrics !== null
                    title: "\u0394Y:"
                    titleWidth: root.rangeTitleRoom
                    valueName: "dyValue"
                    valueText: dyFormatter.formatted
                }
                ReadoutRow {
                    objectName: "dxRow"
                    title: "\u0394X:"
                    titleWidth: root.rangeTitleRoom
                    valueName: "dxValue"
                    valueText: root.chartModel
                               ? Theme.numberFormat(root.chartModel.selectedAxisRange.width, root.chartModel.labelFormatX)
                               : ""
                }
            }
        }

        // The actions on the selection, while the pointer rests on the box
        // or the bit menu shows.
        ColumnLayout {
            id: buttonsColumn

            objectName: "buttonsColumn"
            Layout.alignment: Qt.AlignTop
            spacing: 0
            visible: root.containsMouse || bitfieldButton.menuShowing

            ActionButton {
                objectName: "clearButton"
                text: "Clear selection"
                icon.name: "x-small"
                onClicked: root.clearSelection()
            }
            BitfieldButton {
                id: bitfieldButton

                objectName: "bitfieldButton"
                parameter: root.series ? root.series.parameter : null
                fieldValue: pointColumn.yValue

                // A range has no single value: the button's own rule holds for a cursor.
                Binding on visible {
                    when: root.rangeSelected
                    value: false
                }
            }
            ActionButton {
                objectName: "zoomButton"
                text: "Zoom to selection"
                icon.name: "zoom-in"
                visible: root.rangeSelected && root.allowZoomAndPan
                onClicked: root.zoomToSelection()
            }
            ActionButton {
                objectName: "refreshButton"
                text: "Refresh selection"
                icon.name: "zoom-dots"
                visible: root.refreshEnabled && root.rangeSelected
                onClicked: root.refreshSelection()
            }
            ActionButton {
                objectName: "copyButton"
                text: "Copy selected data"
                icon.name: "clipboard"
                visible: root.rangeSelected
                onClicked: root.copySelection()
            }
        }
    }
}

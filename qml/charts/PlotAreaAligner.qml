import QtQuick

// Holds the left edge of a chart's plot area at targetX pixels from the
// chart's left edge, whatever the width of the axis labels, by moving the
// chart's left margin (never below 0, so labels wider than that push the
// plot further right). An edge within a pixel of the target counts as
// placed, and at most three corrections follow one another: a layout that
// alternates between two positions stops there instead of relaying out for
// ever. The budget comes back once the chart has been quiet for a moment or
// its size changes.
QtObject {
    id: aligner

    // A chart view, or anything with plotArea, margins.left, width and height.
    required property Item chart
    required property int targetX
    // Set while the margin is written: the plot-area change that the write
    // itself reports is not handled again.
    property bool fixing: false
    readonly property int maxCorrections: 3
    property int corrections: 0

    function align() {
        // Before its first layout a chart has no plot area to place.
        if (fixing || chart.plotArea.width <= 0)
            return
        const px = Math.floor(chart.plotArea.x)
        if (Math.abs(px - targetX) <= 1) {
            corrections = 0
            return
        }
        if (corrections >= maxCorrections)
            return
        ++corrections
        settle.restart()
        fixing = true
        chart.margins.left = Math.max(0, chart.margins.left + (targetX - px))
        fixing = false
    }

    property Connections chartEvents: Connections {
        target: aligner.chart

        function onPlotAreaChanged() {
            aligner.align()
        }

        function onWidthChanged() {
            aligner.corrections = 0
        }

        function onHeightChanged() {
            aligner.corrections = 0
        }
    }

    property Timer settle: Timer {
        interval: 500

        onTriggered: aligner.corrections = 0
    }

    onTargetXChanged: {
        corrections = 0
        align()
    }
}

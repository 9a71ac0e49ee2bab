import QtQuick
import QtTest
import Oscillarium

// The plot-area aligner on a stand-in chart that lays itself out on the
// next turn of the event loop, as a chart view does: it reaches the
// target, never sets a negative margin, and gives up on a layout that
// alternates instead of relaying out for ever.
TestCase {
    id: testCase

    name: "PlotAreaAligner"
    when: windowShown

    Component {
        id: chartComponent

        // The plot begins at `labels` + margins.left, or, while `flip` is
        // set, alternates between two places whatever the margin.
        Item {
            id: chart

            property rect plotArea: Qt.rect(0, 0, 0, 0)
            property real labels: 0
            property bool flip: false
            property bool flipped: false
            property var margins: QtObject {
                property int left: 0
                onLeftChanged: Qt.callLater(chart.layout)
            }
            property int marginWrites: 0

            function layout() {
                flipped = !flipped
                const x = flip ? (flipped ? 20 : 60) : labels + margins.left
                plotArea = Qt.rect(x + 0.25, 0, 100, 100)
            }

            width: 200
            height: 200
            Component.onCompleted: chart.margins.leftChanged.connect(() => ++chart.marginWrites)
        }
    }

    Component {
        id: alignerComponent

        PlotAreaAligner {}
    }

    function make(labels, flip) {
        const chart = createTemporaryObject(chartComponent, testCase, {"labels": labels, "flip": flip})
        verify(chart)
        const aligner = createTemporaryObject(alignerComponent, testCase, {"chart": chart, "targetX": 40})
        verify(aligner)
        chart.layout()
        return chart
    }

    function test_reachesTheTarget_data() {
        return [
            {tag: "narrow labels", labels: 10, margin: 30, x: 40},
            {tag: "labels as wide as the target", labels: 40, margin: 0, x: 40},
            // Wider than the target: the margin stops at 0.
            {tag: "wide labels", labels: 70, margin: 0, x: 70}
        ]
    }

    function test_reachesTheTarget(data) {
        const chart = make(data.labels, false)
        tryVerify(() => Math.floor(chart.plotArea.x) === data.x && chart.margins.left === data.margin, 5000,
                  "the plot at " + chart.plotArea.x + " with a margin of " + chart.margins.left)
        verify(chart.margins.left >= 0)
    }

    function test_anAlternatingLayoutStops() {
        const chart = make(0, true)
        tryVerify(() => chart.marginWrites >= 3)
        // Many turns of the event loop later, the chart is left alone.
        wait(100)
        compare(chart.marginWrites, 3)
    }
}

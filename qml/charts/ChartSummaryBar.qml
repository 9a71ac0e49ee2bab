import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Shapes
import Oscillarium

// A thin strip over a chart that stands for the chart's whole data range:
// it shows the part in view, the selection and its edges, and a click or a
// left drag recenters the view on the point under the pointer. Everything
// is placed by fractions of the data range; the model limits the view.
Rectangle {
    id: root

    required property ChartModel chartModel
    property bool allowZoomAndPan: true

    // Moves the view's centre to the fraction centerX of the data range,
    // keeping the view's width; one write of the whole view.
    function recenter(centerX) {
        const data = chartModel.dataRangeX
        const view = chartModel.viewRangeX
        const moved = Qt.rect(view.x, view.y, view.width, view.height)
        moved.x = (data.left + centerX * data.width) - chartModel.viewRangeX.width / 2
        chartModel.viewRangeX = moved
    }

    color: Qt.alpha("#6FB2E2", 0.5)
    border.width: 1
    border.color: Universal.chromeHighColor

    Accessible.role: Accessible.ScrollBar
    Accessible.name: qsTr("Chart overview")

    QtObject {
        id: internal

        objectName: "internal"

        readonly property rect dataRange: root.chartModel ? root.chartModel.dataRangeX : Qt.rect(0, 0, 0, 1)
        readonly property bool hasData: dataRange.width > 0
        readonly property rect viewRange: root.chartModel ? root.chartModel.viewRangeX : Qt.rect(0, 0, 0, 0)
        readonly property rect selectedData: root.chartModel ? root.chartModel.selectedData : Qt.rect(0, 0, 0, 1)
        readonly property real viewStart: hasData ? (viewRange.x - dataRange.x) / dataRange.width : 0
        readonly property real viewWidth: hasData ? viewRange.width / dataRange.width : 1
        readonly property real cursorAx: hasData ? (selectedData.right - dataRange.left) / dataRange.width : 1
        readonly property real cursorBx: hasData ? (selectedData.left - dataRange.left) / dataRange.width : 0
    }

    Shape {
        id: viewRangeShape

        readonly property color backgroundColor: Universal.altHighColor

        objectName: "viewRangeShape"
        anchors.fill: parent
        anchors.margins: root.border.width

        ShapePath {
            objectName: "viewRangePath"
            strokeWidth: -1
            fillColor: viewRangeShape.backgroundColor
            scale: Qt.size(viewRangeShape.width, viewRangeShape.height)
            startX: internal.viewStart
            startY: 0

            PathLine {
                relativeX: 0
                y: 1
            }
            PathLine {
                x: internal.viewStart + internal.viewWidth
                relativeY: 0
            }
            PathLine {
                relativeX: 0
                y: 0
            }
        }
    }

    Shape {
        id: selectionShape

        objectName: "selectionShape"
        anchors.fill: parent
        visible: root.chartModel ? root.chartModel.selection.width > 0 : false

        ShapePath {
            objectName: "selectionPath"
            strokeWidth: -1
            fillColor: Qt.alpha("#65FF3E", 0.4)
            scale: Qt.size(selectionShape.width, selectionShape.height)
            startX: internal.cursorBx
            startY: 0

            PathLine {
                relativeX: 0
                y: 1
            }
            PathLine {
                x: internal.cursorAx
                relativeY: 0
            }
            PathLine {
                relativeX: 0
                y: 0
            }
        }
    }

    // Cursor B is drawn over cursor A where the two meet.
    Shape {
        id: cursorShape

        objectName: "cursorShape"
        anchors.fill: parent

        ShapePath {
            id: cursorA

            property real opacity: root.chartModel && root.chartModel.selectionActive ? 1 : 0

            Behavior on opacity {
                NumberAnimation {
                    duration: 300
                    easing.type: Easing.OutQuint
                }
            }

            objectName: "cursorA"
            strokeColor: Qt.alpha("#FF3E65", opacity)
            strokeWidth: 3
            capStyle: ShapePath.FlatCap
            scale: Qt.size(cursorShape.width, cursorShape.height)
            startX: internal.cursorAx
            startY: 0

            PathLine {
                relativeX: 0
                y: 1
            }
        }
        ShapePath {
            id: cursorB

            objectName: "cursorB"
            strokeColor: Qt.alpha("#3E65FF", selectionShape.visible ? 1 : 0)
            strokeWidth: 3
            capStyle: ShapePath.FlatCap
            scale: Qt.size(cursorShape.width, cursorShape.height)
            startX: internal.cursorBx
            startY: 0

            PathLine {
                relativeX: 0
                y: 1
            }
        }
    }

    // The fraction is taken across the whole bar, border included; a scrolling
    // list around the bar may not take a drag that began on it.
    MouseArea {
        anchors.fill: parent
        enabled: root.allowZoomAndPan
        preventStealing: true
        acceptedButtons: Qt.LeftButton
        onClicked: mouse => {
            root.recenter(mouse.x / root.width)
            mouse.accepted = true
        }
        onPositionChanged: mouse => {
            if (mouse.buttons & Qt.LeftButton)
                root.recenter(mouse.x / root.width)
        }
    }
}

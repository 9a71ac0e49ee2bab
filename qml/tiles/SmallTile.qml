import QtQuick
import QtQuick.Controls.Universal
import Oscillarium

// One parameter row: a drag handle at the left edge, the parameter's name,
// its value with click-to-edit (on request) and an optional action button
// at the right edge. The tile only moves its face and says when a drag
// starts and ends; its list holds the drop areas and reorders.
Item {
    id: root

    required property Session session
    required property TelemetryParameter parameter
    required property int listIndex
    required property bool showValue
    required property Item dragContainer
    required property var dragKeys
    // A component with a property `parameter`, which the tile keeps bound.
    property Component actionButton: null

    signal dragActiveChanged(bool active)

    // The user sets the height; this is the row's when none is set.
    implicitHeight: Theme.em(2)

    // Rows alternate in colour; the 1-pixel gap below shows what lies behind.
    Rectangle {
        id: tileIcon

        readonly property color draggingColor: Qt.tint(Universal.chromeDisabledHighColor, Universal.baseLowColor)

        objectName: "tileIcon"
        anchors.left: root.left
        anchors.right: root.right
        anchors.top: root.top
        anchors.bottom: root.bottom
        anchors.bottomMargin: 1
        color: Qt.tint(Universal.altHighColor, root.listIndex % 2 === 0 ? Universal.listMediumColor
                                                                        : Universal.listLowColor)

        Drag.active: dragHandle.drag.active
        Drag.source: root
        Drag.keys: root.dragKeys
        Drag.hotSpot.x: width / 2
        Drag.hotSpot.y: height / 2
        Drag.onActiveChanged: root.dragActiveChanged(Drag.active)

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
                target: tileIcon
                color: tileIcon.draggingColor
            }
            PropertyChanges {
                target: mouseDragCursor
                enabled: true
            }
        }

        MouseArea {
            id: dragHandle

            readonly property bool showHighlight: containsMouse || drag.active

            objectName: "dragHandle"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: height
            hoverEnabled: true
            cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
            drag.target: tileIcon
            drag.axis: Drag.YAxis

            ImageOfIcon {
                objectName: "dragIcon"
                anchors.centerIn: parent
                name: "draggable"
                size: Theme.em(1)
                color: tileName.color
                opacity: 0.25 + 0.5 * dragHandle.showHighlight
            }
        }

        // Laid out at its natural width, never elided: the value takes
        // what is left of the row.
        Text {
            id: tileName

            objectName: "tileName"
            anchors.left: dragHandle.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            visible: root.parameter !== null
            text: root.parameter ? root.parameter.name : ""
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            color: Universal.baseHighColor
            font.family: Theme.font.family
            font.pointSize: Theme.font.pointSize
            font.weight: Theme.font.weight
            font.underline: dragHandle.showHighlight
            font.preferShaping: false
            elide: Text.ElideMiddle
            // The row reads as its parameter, where the name stands; the
            // drag handle beside it is for the pointer alone.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Loader {
            id: valueLoader

            objectName: "valueLoader"
            anchors.left: tileName.right
            anchors.leftMargin: Theme.em(1 / 4)
            anchors.right: actionButtonLoader.left
            anchors.rightMargin: actionButtonLoader.status === Loader.Ready ? 0 : Theme.em(1 / 4)
            anchors.top: parent.top
            height: parent.height
            asynchronous: true

            sourceComponent: EditableParameterValue {
                objectName: "valueEditor"
                session: root.session
                parameter: root.parameter
                visible: root.showValue && root.parameter !== null
            }
        }

        Loader {
            id: actionButtonLoader

            objectName: "actionButtonLoader"
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            asynchronous: true
            sourceComponent: root.actionButton
        }

        Binding {
            target: actionButtonLoader.item
            property: "parameter"
            value: root.parameter
            when: actionButtonLoader.status === Loader.Ready
        }

        HoverHandler {
            id: mouseDragCursor

            enabled: false
            cursorShape: Qt.ClosedHandCursor
        }
    }
}

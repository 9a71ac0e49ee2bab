import QtQuick
import QtQuick.Controls.Universal
import Oscillarium

// The parameters of one group as rows the user reorders by dragging a
// row's handle: each time the dragged row's centre enters another row of
// this list, the model is told to move the parameter there, and the rows
// between slide aside. The list is as tall as its rows and does not scroll
// itself.
ListView {
    id: root

    required property Session session
    required property string listName
    required property bool showValues
    property Component tileActionButton: null
    // True while a row of this list is dragged.
    property bool draggingTile: false
    readonly property int tileHeight: Theme.em(2)
    // Rows of lists of another name never meet this list's drop areas.
    readonly property string dragKey: "SmallTile " + listName

    clip: true
    interactive: false
    reuseItems: true
    implicitHeight: tileHeight * count

    Accessible.role: Accessible.List
    Accessible.name: listName

    delegate: Item {
        id: delegateRoot

        required property TelemetryParameter parameter
        required property int index
        // Above 0 while the displaced transition moves the row aside.
        property real transitioning: 0

        width: ListView.view.width
        height: root.tileHeight

        Rectangle {
            objectName: "placeholder"
            anchors.fill: parent
            anchors.bottomMargin: 1
            color: Qt.tint(Universal.altHighColor, delegateRoot.index % 2 === 0 ? Universal.listMediumColor
                                                                                : Universal.listLowColor)
            visible: tileLoader.status !== Loader.Ready
        }

        Loader {
            id: tileLoader

            objectName: "tileLoader"
            anchors.fill: parent
            asynchronous: true

            sourceComponent: SmallTile {
                listIndex: delegateRoot.index
                parameter: delegateRoot.parameter
                showValue: root.showValues
                session: root.session
                anchors.left: tileLoader.left
                anchors.right: tileLoader.right
                height: tileLoader.height
                dragContainer: root
                dragKeys: [root.dragKey]
                actionButton: root.tileActionButton
                onDragActiveChanged: active => root.draggingTile = active
            }
        }

        // Beside the tile, not in it: a drop area inside the drag's source
        // sees none of its drags, and the dragged row's own place must.
        // Only a row of this very list moves here: two groups may carry the
        // same name.
        DropArea {
            objectName: "dropArea"
            anchors.fill: parent
            anchors.margins: 5
            keys: [root.dragKey]
            enabled: delegateRoot.transitioning === 0 && tileLoader.status === Loader.Ready
            onEntered: drag => {
                if (drag.source && drag.source.dragContainer === root)
                    root.model.moveParameter(drag.source.listIndex, tileLoader.item.listIndex)
            }
        }
    }

    displaced: Transition {
        enabled: root.draggingTile

        NumberAnimation {
            property: "y"
            duration: 200
            easing.type: Easing.OutQuad
        }
        NumberAnimation {
            property: "transitioning"
            from: 1.0
            to: 0.0
            duration: 200
            easing.type: Easing.Linear
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Oscillarium

// The frame most tool pages lay out in: one centred column of bounded
// width that scrolls vertically, with a scroll bar only while the column
// does not fit and thin shadows over the edges beyond which content is
// hidden. Items declared inside go into the column, in order.
Item {
    id: frame

    default property alias toolContent: column.children
    property real widthPercent: 0.9
    property real widthPixels: Theme.em(48)
    property alias spacing: column.spacing

    // Brings the point viewY below the column's top to the top edge, never
    // past the end.
    function scrollToY(viewY) {
        view.contentY = Math.min(view.originY + viewY,
                                 view.originY + view.contentHeight + view.bottomMargin - view.height)
    }

    Flickable {
        id: view

        objectName: "toolFrameView"
        anchors.fill: parent
        topMargin: Theme.em(2)
        bottomMargin: Theme.em(1)
        contentHeight: column.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        boundsMovement: Flickable.StopAtBounds
        clip: true

        // The bottom margin is left out: a column that fits with its top
        // margin needs no bar.
        ScrollBar.vertical: ScrollBar {
            interactive: true
            policy: view.topMargin + view.contentHeight > view.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        // Moves made by code glide; while the user drags or flicks they
        // take effect at once, so code never fights the user.
        Behavior on contentY {
            enabled: !view.moving

            SmoothedAnimation {
                velocity: Theme.em(100)
            }
        }

        ColumnLayout {
            id: column

            objectName: "toolFrameColumn"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.floor(Math.min(view.width * frame.widthPercent, frame.widthPixels))
            spacing: Theme.em(0.5)
        }
    }

    // The control reached with Tab scrolls into view.
    FocusInView {
        flickable: view
    }

    Image {
        objectName: "toolFrameTopShadow"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: view.ScrollBar.vertical.width
        source: "qrc:/images/list-shadow-6.png"
        fillMode: Image.Tile
        opacity: view.atYBeginning ? 0 : 1
    }

    Image {
        objectName: "toolFrameBottomShadow"
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: view.ScrollBar.vertical.width
        source: "qrc:/images/list-shadow-bottom-6.png"
        fillMode: Image.Tile
        opacity: view.atYEnd ? 0 : 1
    }
}

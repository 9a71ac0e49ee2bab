import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The start page: connecting a device (StartConnectPanel, with the recent
// and saved addresses of its mode under it), opening telemetry files
// (StartOpenSection), and the reference links and products
// (StartReferenceColumn), in two columns under the title that scroll
// together. Every choice lives in a settings key or in the current row of a
// list, kept by the section that shows it; the page keeps nothing else.
BasicTab {
    id: root

    consoleEnabled: true

    // The device session now showing the address, or 0. The address goes as
    // passed: opening trims it.
    function connect(address) {
        return connectPanel.connect(address)
    }

    // Both do nothing while Connect is disabled, whoever calls them.
    function connectAndShow(address) {
        connectPanel.connectAndShow(address)
    }

    function connectAndStay(address) {
        connectPanel.connectAndStay(address)
    }

    // The address Connect would use.
    function getAddressToConnect() {
        return connectPanel.getAddressToConnect()
    }

    Image {
        objectName: "backgroundLogo"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0
        source: "/images/oscillarium-grey-2100.png"
        fillMode: Image.PreserveAspectFit
        opacity: Universal.theme === Universal.Light ? 1 / 16 : 1 / 6
    }

    Flickable {
        id: flickable

        objectName: "flickable"
        anchors.fill: parent
        topMargin: Theme.em(2)
        bottomMargin: topMargin
        contentWidth: width
        contentHeight: content.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        boundsMovement: Flickable.StopAtBounds
        clip: true

        // Only the top margin counts: the bottom one is room to scroll into.
        ScrollBar.vertical: ScrollBar {
            objectName: "scrollBar"
            interactive: true
            policy: flickable.topMargin + flickable.contentHeight > flickable.height ? ScrollBar.AlwaysOn
                                                                                    : ScrollBar.AlwaysOff
        }

        ColumnLayout {
            id: content

            objectName: "content"
            x: Math.round((flickable.width - width) / 2)
            width: implicitWidth
            spacing: Theme.em(0.5)

            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Oscillarium™ Software"
                font: Theme.titleFont
                color: Universal.baseHighColor
                opacity: 0.6
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Item {
                Layout.preferredHeight: Theme.em(1)
            }

            RowLayout {
                spacing: Theme.em(4)

                // The connect column.
                ColumnLayout {
                    objectName: "connectColumn"
                    Layout.preferredWidth: Theme.em(22)
                    Layout.alignment: Qt.AlignTop
                    spacing: Theme.em(0.5)

                    StartConnectPanel {
                        id: connectPanel

                        Layout.fillWidth: true
                    }
                    StartAddressLists {
                        Layout.fillWidth: true
                        panel: connectPanel
                    }
                    StartOpenSection {
                        Layout.fillWidth: true
                    }
                }

                StartReferenceColumn {
                    Layout.preferredWidth: Theme.em(22)
                    Layout.alignment: Qt.AlignTop
                }
            }
        }
    }
    // The control reached with Tab scrolls into view.
    FocusInView {
        flickable: flickable
    }

    // Edge shadows: content lies beyond the edge they stand on.
    Image {
        objectName: "topShadow"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: flickable.ScrollBar.vertical.width
        height: 6
        source: "/images/list-shadow-6.png"
        fillMode: Image.TileHorizontally
        opacity: flickable.atYBeginning ? 0 : 1
    }
    Image {
        objectName: "bottomShadow"
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: flickable.ScrollBar.vertical.width
        height: 6
        source: "/images/list-shadow-bottom-6.png"
        fillMode: Image.TileHorizontally
        opacity: flickable.atYEnd ? 0 : 1
    }
}

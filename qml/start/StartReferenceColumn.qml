import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The start page's reference column: the links to the program's homepage,
// the user's guide and support, and a tile for each supported product that
// opens the product's page. It keeps nothing: the products' entries come
// from their ProductInfo.
ColumnLayout {
    objectName: "referenceColumn"
    spacing: Theme.em(0.5)

    // The program's own product entry.
    ProductInfo {
        id: oscillariumInfo
    }

    TextH1 {
        text: "Reference"
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Universal.baseHighColor
    }
    IconTextButton {
        objectName: "homeLink"
        Layout.fillWidth: true
        iconName: "linkto"
        text: "Oscillarium™ Software Tool Homepage"
        tooltipText: oscillariumInfo.productHomeUrl
        onClicked: oscillariumInfo.openProductPage()
    }
    IconTextButton {
        objectName: "guideLink"
        Layout.fillWidth: true
        iconName: "book"
        text: "Open User's Guide"
        onClicked: Oscillarium.app.showUserGuide()
    }
    IconTextButton {
        objectName: "supportLink"
        Layout.fillWidth: true
        iconName: "url"
        text: "Quellstar Support"
        tooltipText: oscillariumInfo.supportUrl
        onClicked: oscillariumInfo.openSupportUrl()
    }
    Item {
        Layout.preferredHeight: Theme.em(1)
    }
    TextH2 {
        text: "Supported Products"
    }
    // A positioner: a layout does not place the rows of a
    // repeater made while the page loads asynchronously.
    Grid {
        columns: 2
        spacing: 5

        Repeater {
            model: ["nimb", "nimbln", "nimbb", "nimbbln", "orle", "tarn"]

            delegate: Item {
                id: productDelegate

                required property string modelData

                objectName: "product-" + modelData
                width: Theme.em(10)
                height: width

                ProductInfo {
                    id: productInfo

                    deviceType: productDelegate.modelData
                }

                Button {
                    id: productButton

                    objectName: "productButton"
                    anchors.fill: parent
                    flat: true
                    padding: 0
                    verticalPadding: 0
                    display: AbstractButton.IconOnly
                    text: "Button"
                    icon.name: productInfo.iconName
                    icon.width: productDelegate.width
                    icon.height: productDelegate.height
                    icon.color: "transparent"
                    Accessible.name: ToolTip.text
                    // Products without a record of their own share one name.
                    Accessible.description: String(productDelegate.modelData)
                    ToolTip.text: "Open " + productInfo.name + " product URL"
                    ToolTip.visible: hovered
                    ToolTip.delay: 200
                    ToolTip.timeout: 5000

                    onClicked: productInfo.openProductPage()
                }

                Rectangle {
                    objectName: "nameStrip"
                    width: parent.width
                    height: productName.implicitHeight + 8
                    color: Universal.chromeDisabledHighColor

                    TextNormal {
                        id: productName

                        objectName: "productName"
                        anchors.fill: parent
                        anchors.margins: 4
                        elide: Text.ElideRight
                        text: productInfo.name
                    }
                }

                Rectangle {
                    objectName: "hoverFrame"
                    anchors.fill: parent
                    color: "transparent"
                    border.width: 2
                    border.color: Universal.accent
                    visible: productButton.hovered
                }

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.NoButton
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }
    }
}

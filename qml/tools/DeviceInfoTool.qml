import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The identity page of a session's device: its name and picture, the
// product's links, the device's details and the pack that serves it, and
// the telemetry file. Everything is a binding on the session's device
// record and telemetry; the links open only through ProductInfo, which
// decides what may be opened.
DeviceTool {
    id: tool

    readonly property DeviceInfo deviceInfo: tool.session ? tool.session.deviceInfo : null

    ProductInfo {
        id: productInfo

        deviceInfo: tool.deviceInfo
    }

    PathSupport {
        id: pathSupport
    }

    ScrollableToolFrame {
        anchors.fill: parent
        widthPixels: Theme.em(48)

        TextH1 {
            id: deviceNameText

            objectName: "deviceNameText"
            text: tool.deviceInfo ? tool.deviceInfo.name : ""
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Universal.baseHighColor
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.em(1)

            Image {
                id: picture

                // The pack's picture failed to load: the built-in one stays
                // for the rest of the page's life.
                property bool fellBack: false
                // A type goes into the path only when it cannot leave the
                // pack's "images" folder; with no pack there is nothing to
                // look for.
                readonly property bool typeUsable: /^[A-Za-z0-9_.-]+$/.test(productInfo.deviceType) &&
                                                   productInfo.deviceType.indexOf("..") < 0
                readonly property url builtIn: "qrc:/images/devices/device-unknown-256.png"

                objectName: "devicePicture"
                Layout.preferredWidth: Math.max(Theme.em(16), deviceNameText.width / 2)
                Layout.minimumWidth: deviceNameText.width / 2
                // A square box of the picture's width (the pictures are
                // 256 x 256), set before anything loads: a page built in
                // the background laid the row out once, and the picture's
                // own height, which arrives later, was not laid out again,
                // leaving the box 0 high and the picture unseen.
                Layout.preferredHeight: Math.max(Layout.preferredWidth, Layout.minimumWidth)
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                source: fellBack || productInfo.packPath === "" || !typeUsable
                        ? builtIn
                        : pathSupport.urlFromPath(productInfo.packPath + "/images/device-" + productInfo.deviceType +
                                                  "-256.png")
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Device picture")
                onStatusChanged: {
                    if (status === Image.Error && source !== builtIn)
                        fellBack = true
                }
            }

            Item {
                Layout.fillWidth: true
            }

            ColumnLayout {
                id: linksColumn

                objectName: "linksColumn"
                // Only as wide as its widest link: the filler before it
                // takes the rest of the row.
                Layout.fillWidth: false
                Layout.fillHeight: true
                spacing: Theme.em(1 / 2)

                IconTextButton {
                    objectName: "productLink"
                    Layout.alignment: Qt.AlignRight
                    Layout.fillWidth: false
                    iconName: "linkto"
                    text: qsTr("Product Homepage")
                    tooltipText: productInfo.productHomeUrl
                    onClicked: productInfo.openProductPage()
                }

                IconTextButton {
                    objectName: "userGuideLink"
                    Layout.alignment: Qt.AlignRight
                    Layout.fillWidth: false
                    iconName: "book"
                    text: qsTr("Open User Guide")
                    visible: productInfo.hasUserGuide
                    onClicked: productInfo.openUserGuide()
                }

                IconTextButton {
                    objectName: "datasheetLink"
                    Layout.alignment: Qt.AlignRight
                    Layout.fillWidth: false
                    iconName: "pages"
                    text: qsTr("Open Datasheet")
                    visible: productInfo.hasDatasheet
                    onClicked: productInfo.openDatasheet()
                }

                // Holds the support links down level with the picture's
                // lower edge while the picture is the taller.
                Item {
                    Layout.fillHeight: true
                    Layout.minimumHeight: Theme.em(3)
                }

                IconTextButton {
                    objectName: "supportUrlLink"
                    Layout.alignment: Qt.AlignRight
                    Layout.fillWidth: false
                    iconName: "url"
                    text: productInfo.supportUrl
                    tooltipText: text
                    onClicked: productInfo.openSupportUrl()
                }

                IconTextButton {
                    objectName: "supportEmailLink"
                    Layout.alignment: Qt.AlignRight
                    Layout.fillWidth: false
                    iconName: "mail"
                    text: productInfo.supportEmail
                    tooltipText: text
                    onClicked: productInfo.openSupportEmail()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Universal.baseHighColor
        }

        GridLayout {
            objectName: "detailsGrid"
            Layout.fillWidth: true
            columns: 5
            columnSpacing: Theme.em(2)

            TextH3 {
                objectName: "serialLabel"
                text: (tool.deviceInfo && tool.deviceInfo.type.indexOf("Tarn") >= 0 ? qsTr("Tube ") : "") +
                      qsTr("Serial:")
            }

            SelectableText {
                objectName: "serialValue"
                Layout.alignment: Qt.AlignRight
                text: tool.deviceInfo ? tool.deviceInfo.serial : ""
            }

            Item {
                Layout.fillWidth: true
            }

            TextH3 {
                objectName: "partLabel"
                text: qsTr("Part Number:")
                opacity: partValue.text === "" ? 0 : 1
            }

            SelectableText {
                id: partValue

                objectName: "partValue"
                Layout.alignment: Qt.AlignRight
                text: tool.deviceInfo ? tool.deviceInfo.part : ""
            }

            TextH3 {
                objectName: "hardwareLabel"
                text: qsTr("Hardware:")
            }

            SelectableText {
                objectName: "hardwareValue"
                Layout.alignment: Qt.AlignRight
                text: tool.deviceInfo ? tool.deviceInfo.hwRev : ""
            }

            Item {
                Layout.fillWidth: true
            }

            TextH3 {
                objectName: "authModeLabel"
                text: qsTr("Auth Mode:")
                opacity: authModeValue.text === "" ? 0 : 1
            }

            SelectableText {
                id: authModeValue

                objectName: "authModeValue"
                Layout.alignment: Qt.AlignRight
                text: tool.deviceInfo ? tool.deviceInfo.authMode : ""
            }

            TextH3 {
                objectName: "firmwareLabel"
                text: qsTr("Firmware:")
            }

            SelectableText {
                objectName: "firmwareValue"
                Layout.alignment: Qt.AlignRight
                text: tool.deviceInfo ? tool.deviceInfo.firmware : ""
            }

            Item {
                Layout.fillWidth: true
            }

            TextH3 {
                objectName: "applicationLabel"
                text: qsTr("Application:")
            }

            SelectableText {
                objectName: "applicationValue"
                Layout.alignment: Qt.AlignRight
                text: tool.deviceInfo ? tool.deviceInfo.app : ""
            }

            TextH3 {
                objectName: "supportLabel"
                text: qsTr("Device Support:")
            }

            SelectableText {
                objectName: "supportValue"
                Layout.alignment: Qt.AlignRight
                text: productInfo.supported ? productInfo.packName + " V" + productInfo.packVersion : qsTr("Unsupported")
            }

            Item {
                Layout.columnSpan: 3
                Layout.fillWidth: true
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Universal.baseHighColor
        }

        GridLayout {
            objectName: "telemetryGrid"
            Layout.fillWidth: true
            columns: 3
            columnSpacing: Theme.em(2)

            TextH3 {
                text: qsTr("Created:")
            }

            SelectableText {
                objectName: "createdValue"
                Layout.fillWidth: true
                Layout.columnSpan: 2
                text: {
                    const start = tool.telemetry ? tool.telemetry.startTime : undefined
                    return start instanceof Date && !isNaN(start.getTime())
                            ? start.toLocaleString(Qt.locale(), Locale.LongFormat)
                            : ""
                }
            }

            TextH3 {
                id: pathRow

                objectName: "pathRow"
                Layout.alignment: Qt.AlignBaseline
                text: qsTr("Path:")
                visible: tool.telemetry !== null && tool.telemetry.path !== ""
            }

            // A fixed height: a wrapped text's height follows its width, and
            // the column's height must not follow itself.
            SelectableText {
                objectName: "pathValue"
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.em(4)
                Layout.minimumHeight: Theme.em(4)
                Layout.maximumHeight: Theme.em(4)
                Layout.alignment: Qt.AlignBaseline
                wrapMode: TextEdit.Wrap
                text: tool.telemetry ? tool.telemetry.path : ""
                visible: pathRow.visible
            }

            Button {
                objectName: "locationButton"
                Layout.alignment: Qt.AlignTop
                visible: pathRow.visible
                display: AbstractButton.IconOnly
                icon.name: "linkto"
                flat: true
                topPadding: 0
                bottomPadding: 0
                leftPadding: 2
                rightPadding: 2
                focusPolicy: Qt.NoFocus
                ToolTip.text: qsTr("Open file location")
                ToolTip.visible: hovered
                ToolTip.delay: 1000
                ToolTip.timeout: 5000
                Accessible.name: ToolTip.text
                onClicked: pathSupport.showInExplorer(tool.telemetry.path)

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }
    }
}

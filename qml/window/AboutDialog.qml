import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// The product's name, version and build date, and the way to the credits
// of the third-party software in the program folder.
Dialog {
    id: dialog

    // Opens the credits folder of the program folder in the file browser;
    // the dialog stays open.
    readonly property Action showCreditsAction: Action {
        text: qsTr("Third-Party Software")
        onTriggered: pathSupport.showInExplorer(pathSupport.executable + "/credits/")
    }

    // The version text with the name of its kind of build, told by its
    // first letter; a release ("V") and anything unknown get nothing.
    function versionLine(versionText) {
        switch (versionText.charAt(0)) {
        case "T":
            return versionText + " [Beta]"
        case "X":
            return versionText + " [Developer Build]"
        case "S":
            return versionText + " [Special Release]"
        default:
            return versionText
        }
    }

    function compiledLine(date) {
        return "Compiled " + date.toLocaleDateString()
    }

    modal: true
    header: null
    contentWidth: Theme.em(40)
    contentHeight: Theme.em(19)
    anchors.centerIn: parent
    padding: 0
    // The style keeps a vertical padding of its own.
    verticalPadding: 0

    PathSupport {
        id: pathSupport
    }

    contentItem: Rectangle {
        color: Universal.altHighColor
        border.width: 1
        border.color: Universal.baseHighColor

        ColumnLayout {
            id: column

            anchors.fill: parent
            anchors.margins: Theme.em(0.5)

            Image {
                Layout.fillWidth: true
                Layout.fillHeight: true
                source: "qrc:/images/oscillarium-color-800.png"
                fillMode: Image.PreserveAspectFit
            }
            TextNormal {
                Layout.alignment: Qt.AlignHCenter
                text: "Quellstar Oscillarium\u2122 Software"
            }
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: Math.round(column.width / 2)
                implicitHeight: 1
                color: Universal.baseHighColor
            }
            // Set once: neither line changes while the program runs.
            TextNormal {
                objectName: "versionLine"
                Layout.alignment: Qt.AlignHCenter
                Component.onCompleted: text = dialog.versionLine(Oscillarium.app.versionFull)
            }
            TextNormal {
                objectName: "compiledLine"
                Layout.alignment: Qt.AlignHCenter
                Component.onCompleted: text = dialog.compiledLine(Oscillarium.app.compileDate)
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.em(0.5)

                Image {
                    id: logo

                    // The width the picture is painted at in that height.
                    Layout.preferredHeight: Theme.em(2)
                    Layout.preferredWidth: sourceSize.height > 0 ? Theme.em(2) * sourceSize.width / sourceSize.height : 0
                    source: "qrc:/images/zelq-redblack-360.png"
                    fillMode: Image.PreserveAspectFit
                }
                Item {
                    Layout.fillWidth: true
                }
                Button {
                    action: dialog.showCreditsAction
                }
                Button {
                    text: qsTr("Close")
                    onClicked: dialog.accept()
                }
            }
        }
    }
}

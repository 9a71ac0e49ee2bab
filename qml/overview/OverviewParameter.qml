import QtQuick
import QtQuick.Controls
import Qt.labs.platform as Platform
import Oscillarium

// The value of the one telemetry parameter chosen for the row's session
// (session variable "overviewParameter", also set by the page's bulk
// action). A left click edits the value, a right click offers every
// parameter of the telemetry to choose from.
Item {
    id: root

    required property Session session
    readonly property Telemetry telemetry: root.session !== null ? root.session.telemetry : null
    readonly property alias shownName: shownName
    readonly property alias proxy: proxy
    readonly property alias parameters: parameters
    readonly property alias menu: menu
    readonly property alias menuItems: menuItems
    readonly property alias value: value

    // A right click opens the menu, when there is anything to choose.
    function openMenu() {
        if (parameters.rowCount() > 0)
            menu.open()
    }

    implicitWidth: Theme.em(6.5)
    implicitHeight: Theme.em(2)

    ToolTip.text: proxy.parameter !== null ? shownName.value : qsTr("Right-click to monitor a parameter")
    ToolTip.visible: hover.hovered
    ToolTip.delay: 0
    ToolTip.timeout: 5000
    Accessible.role: Accessible.StaticText
    Accessible.name: ToolTip.text

    SessionVar {
        id: shownName

        session: root.session
        name: "overviewParameter"
        defaultValue: ""

        onValueChanged: proxy.reselect()
    }

    TelemetryParameterProxy {
        id: proxy

        telemetry: root.telemetry
        valueDefault: ""

        ParameterSelector {
            name: shownName.value === undefined || shownName.value === null ? "" : String(shownName.value)
        }
    }

    TelemetryParameterList {
        id: parameters

        telemetry: root.telemetry
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        hoverEnabled: false
        onClicked: root.openMenu()
    }

    EditableParameterValue {
        id: value

        anchors.fill: parent
        anchors.rightMargin: 5
        visible: proxy.parameter !== null
        session: root.session
        parameter: proxy.parameter
    }

    HoverHandler {
        id: hover
    }

    // The items are made as the menu is about to show and dropped after a
    // choice.
    Platform.Menu {
        id: menu

        onAboutToShow: menuItems.model = parameters
    }

    Instantiator {
        id: menuItems

        model: null
        delegate: Platform.MenuItem {
            required property TelemetryParameter parameter

            text: parameter !== null ? parameter.name : ""
            onTriggered: {
                shownName.value = text
                // Not from within the item's own signal.
                Qt.callLater(() => menuItems.model = null)
            }
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Oscillarium

// A row of the overview page's session list: the session's box and address,
// the columns the device database names for its device and its identity
// while it is connected, the running operation or how the next connection
// is made, and Close. It keeps nothing but its flash; the selection and
// what the bulk actions keep for the session are the page's. The content is
// built asynchronously.
Rectangle {
    id: delegateRoot

    required property Session session
    required property bool rowSelected
    required property int index
    // The page's dispatcher, which keeps what the bulk actions do for the
    // session, and the page's selection, which the row's box changes.
    required property OverviewDispatcher dispatcher
    required property ListSelectionModel selectionModel

    readonly property bool isConnected: session ? session.device.isConnected : false
    readonly property bool isConnecting: session ? session.device.isConnecting : false
    // Without a session the row takes no action.
    readonly property bool isBusy: session ? session.device.busy : true
    readonly property color highlightColor: Universal.accent
    // What the bulk actions keep for the session, row or no row.
    readonly property OverviewSessionActions actions: session ? delegateRoot.dispatcher.actionsFor(session) : null
    readonly property alias highlight: highlight
    readonly property alias loader: loader

    height: Theme.em(3)
    color: Universal.chromeMediumColor
    // Every row has the same controls: a screen reader reads them as parts
    // of the row of their device.
    Accessible.role: Accessible.Pane
    Accessible.name: session ? session.device.address : ""

    Connections {
        target: delegateRoot.actions

        function onFlashRequested() {
            highlight.restart()
        }
    }

    // Running while the row flashes.
    Timer {
        id: highlight

        interval: 125
    }

    states: State {
        name: "flashing"
        when: highlight.running

        PropertyChanges {
            target: delegateRoot
            color: delegateRoot.highlightColor
        }
    }
    transitions: Transition {
        ColorAnimation {
            property: "color"
            easing.type: Easing.OutCubic
            duration: highlight.interval
        }
    }

    Loader {
        id: loader

        anchors.fill: parent
        anchors.leftMargin: 5
        anchors.rightMargin: 5
        asynchronous: true
        sourceComponent: rowContent
    }

    Component {
        id: rowContent

        RowLayout {
            spacing: 5

            RowLayout {
                Layout.fillHeight: true
                Layout.fillWidth: true
                spacing: 5

                CheckDelegate {
                    id: selectBox

                    objectName: "selectBox"
                    Layout.preferredWidth: implicitWidth
                    background: null
                    text: ""
                    // Reached by Tab as every control of the row: a delegate
                    // takes no focus of itself.
                    focusPolicy: Qt.StrongFocus
                    checked: delegateRoot.rowSelected
                    Accessible.name: qsTr("Select %1").arg(addressLink.text)

                    onToggled: {
                        delegateRoot.selectionModel.toggleSelection(delegateRoot.index)
                        // The box shows the model's selection again,
                        // also after select all or clear.
                        checked = Qt.binding(() => delegateRoot.rowSelected)
                    }
                }

                TextButton {
                    id: addressLink

                    objectName: "addressLink"
                    Layout.minimumWidth: Theme.em(6)
                    Layout.fillWidth: true
                    text: delegateRoot.session ? delegateRoot.session.device.address : ""
                    elide: Text.ElideRight
                    cursorShape: Qt.PointingHandCursor

                    onClicked: {
                        if (!delegateRoot.session)
                            return
                        delegateRoot.session.visible = true
                        Oscillarium.app.focusSession(delegateRoot.session.sessionId)
                    }
                    onMiddleClicked: {
                        if (delegateRoot.session)
                            delegateRoot.session.visible = true
                    }
                }
            }

            // The columns the device database names for the
            // device, then its serial number, while it is connected;
            // columns that all hide leave no gap. Rows place them,
            // not layouts, and only what they hold ever hides: in
            // Qt 6.4 a nested layout whose items loaded while it
            // was hidden kept their sizes from before, and the row
            // drew its texts under the columns. A layout takes an
            // item without an implicit width at the width it has,
            // so the group's empty width is asked for outright: else
            // a disconnected row keeps the width of what it showed,
            // and its buttons leave the window.
            Row {
                id: infoGroup

                objectName: "infoGroup"
                Layout.fillHeight: true
                Layout.preferredWidth: implicitWidth

                Row {
                    id: columnsRow

                    objectName: "columns"
                    height: infoGroup.height

                    Repeater {
                        model: DeviceToolList {
                            session: delegateRoot.session
                            context: "overview"
                        }

                        Loader {
                            required property string toolQml
                            // A column that hides, has not loaded or
                            // failed takes no width.
                            readonly property bool shown: status === Loader.Ready && item instanceof Item
                                                          && item.visible

                            visible: delegateRoot.isConnected
                            width: shown ? item.implicitWidth : 0
                            height: columnsRow.height
                            asynchronous: true

                            Component.onCompleted: setSource("qrc:/qml/overview/" + toolQml, {
                                                                 "session": delegateRoot.session
                                                             })
                            // A column that goes is deleted later: one still
                            // being read would be made in a context that no
                            // longer exists.
                            Component.onDestruction: active = false
                        }
                    }
                }

                // The gap before the serial number.
                Item {
                    width: columnsRow.width > 0 ? 5 : 0
                    height: 1
                    visible: delegateRoot.isConnected
                }
                TextNormal {
                    objectName: "serialText"
                    width: Theme.em(6)
                    height: infoGroup.height
                    visible: delegateRoot.isConnected
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    text: delegateRoot.session ? delegateRoot.session.deviceInfo.serial : ""
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            // The product's name takes the room the row has, up to its
            // whole text, sharing a shortage with the address.
            TextNormal {
                objectName: "typeText"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: Theme.em(6)
                Layout.preferredWidth: Math.max(Theme.em(6), implicitWidth)
                Layout.maximumWidth: Layout.preferredWidth
                visible: delegateRoot.isConnected
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                text: (delegateRoot.session ? delegateRoot.session.deviceInfo.type : "") + " "
                      + (delegateRoot.session ? delegateRoot.session.deviceInfo.app : "")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            TextNormal {
                objectName: "firmwareText"
                Layout.preferredWidth: Theme.em(8)
                Layout.fillHeight: true
                visible: delegateRoot.isConnected
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                text: delegateRoot.session ? delegateRoot.session.deviceInfo.firmware : ""
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            // While a device operation runs (and without a session).
            RowLayout {
                objectName: "operationGroup"
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 5
                visible: delegateRoot.isBusy

                TextNormal {
                    objectName: "operationText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.preferredWidth: Theme.em(13)
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideRight
                    text: "[" + (delegateRoot.session ? delegateRoot.session.device.operation : "") + "] "
                          + (delegateRoot.session ? delegateRoot.session.device.state : "")
                }

                ProgressBar {
                    objectName: "progressBar"
                    Layout.minimumWidth: Theme.em(8)
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    // -1 while nothing runs, 0 as an operation begins.
                    value: delegateRoot.session ? Math.min(1, Math.max(0, delegateRoot.session.device.progress)) : 0
                    visible: value > 0
                }

                OverviewIconButton {
                    objectName: "abortButton"
                    text: qsTr("Abort Operation")
                    icon.name: "cancel"
                    onClicked: {
                        if (delegateRoot.session)
                            delegateRoot.session.device.abortOperation()
                    }
                }
            }

            // Otherwise: how the next connection is made, and
            // reconnecting switched on or off.
            RowLayout {
                objectName: "connectionButtons"
                Layout.fillWidth: false
                Layout.fillHeight: true
                spacing: 5
                visible: !delegateRoot.isBusy

                // The connect mode and factory mode of the next
                // connection, changeable while a reconnect may
                // start; the combo's rule holds also while hidden.
                SessionDetectionHintControl {
                    objectName: "detectHintCombo"
                    Layout.preferredWidth: Theme.em(11)
                    Accessible.name: displayText
                    session: delegateRoot.session
                    visible: !delegateRoot.isConnected
                    enabled: delegateRoot.actions !== null && delegateRoot.actions.canReconnect
                }

                SessionAuthModeControl {
                    objectName: "authModeSwitch"
                    session: delegateRoot.session
                    visible: !delegateRoot.isConnected
                    enabled: visible && delegateRoot.actions !== null && delegateRoot.actions.canReconnect
                }

                OverviewIconButton {
                    objectName: "reconnectButton"
                    text: qsTr("Reconnect")
                    icon.name: "play"
                    visible: delegateRoot.session !== null && !delegateRoot.session.autoReconnect
                    enabled: delegateRoot.actions !== null && delegateRoot.actions.canReconnect
                    onClicked: delegateRoot.actions.startReconnect()
                }

                OverviewIconButton {
                    objectName: "stopButton"
                    text: delegateRoot.isConnected ? qsTr("Disconnect") : qsTr("Pause Reconnecting")
                    icon.name: delegateRoot.isConnected ? "eject" : "pause"
                    visible: delegateRoot.session !== null && delegateRoot.session.autoReconnect
                    enabled: visible
                    // No further attempt first, then the one that
                    // runs, or the connection, is ended.
                    onClicked: {
                        delegateRoot.session.autoReconnect = false
                        delegateRoot.session.device.disconnectPort()
                    }
                }
            }

            OverviewIconButton {
                objectName: "closeButton"
                implicitWidth: implicitHeight
                text: qsTr("Close")
                icon.name: "x-small"
                enabled: delegateRoot.actions !== null && delegateRoot.actions.canClose
                onClicked: delegateRoot.actions.close()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Oscillarium

// The frame of one tab: the session's page on top, the session console below
// it in a split that opens and closes with an animation, and the status bar
// as the footer. The page and the console are made when the tab first
// shows, or when a request needs the page: a window that opens many tabs at
// once makes only what is in view, and the rest as the user turns to it.
// The frame passes the console's and the status bar's requests on to the
// page.
Page {
    id: frame

    required property Session session
    // Whether the page offers the console; taken from it once it has loaded.
    property bool consoleEnabled: false
    // Open or opening.
    property bool consoleOpen: false
    // The tab has shown, or a request needed its page: the page and the
    // console are made from then on.
    property bool made: false

    readonly property alias actionToggleConsole: actionToggleConsole
    readonly property alias contentLoader: contentLoader
    readonly property alias consoleItem: consoleItem
    readonly property alias consoleLoader: consoleLoader
    readonly property alias splitView: splitView
    readonly property alias contentArea: contentArea

    spacing: 4
    clip: true
    // Names the tab's page for screen readers.
    title: session ? session.title : ""

    // Only the frame of the tab on display is visible: the shortcut acts on
    // that tab alone.
    Action {
        id: actionToggleConsole

        shortcut: "Ctrl+`"
        enabled: frame.visible && frame.consoleEnabled
        onTriggered: frame.consoleOpen = !frame.consoleOpen
    }

    // The page exists and can be called.
    function pageReady() {
        return contentLoader.status === Loader.Ready && contentLoader.item !== null
    }

    // Makes the page unless it is made; true when it can be called then.
    function makePage() {
        made = true
        if (contentLoader.source.toString() === "") {
            const page = frame.session ? frame.session.qmlSource : ""
            contentLoader.setSource("qrc:/qml/tabs/" + page, {
                                        "session": frame.session
                                    })
        }
        return pageReady()
    }

    // The page shows with the frame: it is made before the frame's first
    // frame on screen.
    onVisibleChanged: {
        if (visible)
            makePage()
    }

    SplitView {
        id: splitView

        // The content keeps its minimum while the console is at its maximum:
        // the three heights must fit at the main window's minimum size.
        readonly property int minimumTopHeight: Theme.em(15)
        readonly property int handleHeight: 4
        readonly property int minimumBottomHeight: Theme.em(7)
        // The height at the previous change, in whole pixels.
        property int prevHeight: 0

        anchors.fill: parent
        orientation: Qt.Vertical

        handle: Rectangle {
            implicitWidth: 4
            implicitHeight: splitView.handleHeight
            color: SplitHandle.hovered || SplitHandle.pressed ? frame.Universal.accent : "transparent"
            Accessible.role: Accessible.Separator
            Accessible.name: "Drag to resize the console"

            Rectangle {
                width: parent.width
                height: 1
                color: frame.Universal.chromeHighColor
                opacity: parent.SplitHandle.hovered || parent.SplitHandle.pressed ? 0 : 1
            }
        }

        // A shrinking window would otherwise cut the console off at the
        // bottom rather than make it smaller than it prefers.
        onHeightChanged: {
            if (height < prevHeight && consoleItem.visible
                    && contentArea.height <= contentArea.SplitView.minimumHeight) {
                consoleItem.SplitView.preferredHeight = Math.min(consoleItem.SplitView.preferredHeight,
                                                                 height - (handleHeight + contentArea.height))
            }
            prevHeight = Math.trunc(height)
        }

        Item {
            id: contentArea

            SplitView.fillHeight: true
            SplitView.minimumHeight: splitView.minimumTopHeight

            // A console made tall, closed, and reopened in a smaller window
            // would be cut off. Tied to the content's height: when the
            // console turns visible the content has not been resized yet.
            onHeightChanged: {
                if (!consoleItem.visible)
                    return
                const available = splitView.height - (splitView.handleHeight + height)
                if (consoleItem.SplitView.preferredHeight > available)
                    consoleItem.SplitView.preferredHeight = available
            }

            // The page, made at once when the frame is made in view, so that
            // everything it creates exists when the frame is complete.
            Loader {
                id: contentLoader

                anchors.fill: parent
                asynchronous: false

                onLoaded: frame.consoleEnabled = item.consoleEnabled === true
                Component.onCompleted: {
                    if (frame.visible)
                        frame.makePage()
                }
            }

            Connections {
                target: contentLoader.item
                enabled: contentLoader.status === Loader.Ready
                ignoreUnknownSignals: true

                function onOpenConsole() {
                    frame.consoleOpen = true
                }
            }
        }

        Item {
            id: consoleItem

            // 0 closed, 1 open; the console shows while above 0, so a
            // closing console goes only when its animation ends.
            property real openAmount: 0.0

            visible: openAmount > 0.0
            SplitView.minimumHeight: 0
            SplitView.maximumHeight: 0
            SplitView.preferredHeight: 0

            // Only the user's drag is remembered; the animation, a resized
            // window and the hooks above change the height without it.
            onHeightChanged: {
                if (splitView.resizing)
                    consoleHeight.value = height
            }

            Preference {
                id: consoleHeight

                name: "app.consoleHeight"
            }

            Loader {
                id: consoleLoader

                anchors.fill: parent
                asynchronous: true
                active: frame.made
                sourceComponent: Component {
                    Console {
                        session: frame.session
                    }
                }
            }

            Connections {
                target: consoleLoader.item

                function onMinimize() {
                    frame.consoleOpen = false
                }

                function onToolCommand(toolId, command, args) {
                    if (frame.makePage())
                        contentLoader.item.toolCommand(toolId, command, args)
                }
            }

            // The attached properties animate only with the item named as
            // the target of their changes.
            states: [
                State {
                    name: "closed"
                    when: !frame.consoleOpen

                    PropertyChanges {
                        target: consoleItem
                        SplitView.minimumHeight: 0
                        SplitView.preferredHeight: 0
                        SplitView.maximumHeight: 0
                        openAmount: 0.0
                    }
                },
                State {
                    name: "open"
                    when: frame.consoleOpen

                    PropertyChanges {
                        target: consoleItem
                        SplitView.minimumHeight: splitView.minimumBottomHeight
                        SplitView.maximumHeight: splitView.height - (splitView.minimumTopHeight + splitView.handleHeight)
                        openAmount: 1
                    }
                    // The stored height as the console opens, not bound to
                    // it: a state puts its bindings back when its transition
                    // ends, which would undo the reopening hook above.
                    // Without a stored height the split gives the minimum.
                    PropertyChanges {
                        target: consoleItem
                        explicit: true
                        SplitView.preferredHeight: typeof consoleHeight.value === "number" ? consoleHeight.value : -1
                    }
                }
            ]
            transitions: Transition {
                NumberAnimation {
                    properties: "SplitView.maximumHeight,SplitView.preferredHeight,SplitView.minimumHeight,openAmount"
                    duration: 300
                    easing.type: Easing.OutQuart
                }
            }
        }
    }

    footer: StatusBar {
        session: frame.session
        consoleEnabled: frame.consoleEnabled
        consoleOpen: frame.consoleOpen

        onToggleConsole: actionToggleConsole.trigger()
        onRequestedTool: toolName => {
                             if (frame.makePage())
                                 contentLoader.item.selectToolById(toolName)
                         }
    }
}

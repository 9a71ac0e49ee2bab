import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Qt.labs.platform as Platform
import Oscillarium

// The tool area of a device or file page: a header the page gives, one
// button per row of the session's tool list and, beside them, the page of
// the selected tool. A page is created when its row is first selected and
// lives as long as its row, so switching back keeps its state.
Item {
    id: workspace

    required property Session session
    property alias header: headerLoader.sourceComponent

    // A loaded tool page asks for the console.
    signal openConsole

    function selectToolByIndex(index) {
        // The list refuses rows past its end, the current row and disabled rows.
        if (index >= 0)
            deviceToolList.currentIndex = index
    }

    // Chooses the tool with the keys that name it (Ctrl+digit): the user
    // means to work in it, so its page takes the keyboard once it is there.
    function goToTool(index) {
        selectToolByIndex(index)
        if (index < 0 || deviceToolList.currentIndex !== index)
            return
        internal.focusWantedFor = index
        const slot = toolContent.itemAt(index)
        if (slot)
            slot.takeFocus()
    }

    function selectToolById(toolId) {
        deviceToolList.selectById(toolId)
    }

    // Selects the tool, then hands it the command, which waits for the page
    // when the page is still being created.
    function toolCommand(toolId, command, args) {
        const index = deviceToolList.selectById(toolId)
        if (index < 0)
            return
        const slot = toolContent.itemAt(index)
        if (slot)
            slot.toolCommand(command, args)
    }

    QtObject {
        id: internal

        // The row whose page takes the keyboard as soon as it can; -1 none.
        property int focusWantedFor: -1
    }

    ProductInfo {
        id: productInfo

        deviceInfo: workspace.session ? workspace.session.deviceInfo : null
    }

    DeviceToolList {
        id: deviceToolList

        objectName: "deviceToolList"
        session: workspace.session
        context: "tools"
    }

    // Ctrl+1 to Ctrl+9 for the first nine rows, Ctrl+0 for the tenth; only
    // the workspace on screen takes them.
    Instantiator {
        model: 10

        delegate: Shortcut {
            required property int index

            sequence: "Ctrl+" + (index + 1) % 10
            autoRepeat: false
            enabled: workspace.visible
            onActivated: workspace.goToTool(index)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: 2

        Loader {
            id: headerLoader

            Layout.fillWidth: true
            Layout.leftMargin: 5
            Layout.rightMargin: 5
            Layout.minimumHeight: 32
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 5
            Layout.rightMargin: 5
            implicitHeight: 1
            color: Universal.chromeHighColor
        }

        // Holds the space while the tool area is hidden.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !deviceToolArea.visible
        }

        RowLayout {
            id: deviceToolArea

            readonly property int toolButtonWidth: Theme.em(4.65)
            readonly property int toolButtonHeight: Theme.em(4.15)

            objectName: "deviceToolArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            visible: workspace.session !== null && workspace.session.deviceInfo.available

            Rectangle {
                objectName: "toolColumn"
                Layout.preferredWidth: deviceToolArea.toolButtonWidth
                Layout.fillHeight: true
                Layout.leftMargin: 5
                color: "#333333"
                visible: toolContent.count > 1

                ListView {
                    id: toolListView

                    objectName: "toolListView"
                    anchors.fill: parent
                    clip: true
                    pixelAligned: true
                    snapMode: ListView.SnapToItem
                    boundsBehavior: Flickable.StopAtBounds
                    boundsMovement: Flickable.StopAtBounds
                    interactive: contentHeight > height
                    keyNavigationEnabled: false
                    model: deviceToolList
                    currentIndex: deviceToolList.currentIndex
                    highlightFollowsCurrentItem: true
                    highlightMoveDuration: 200
                    // The view sizes its highlight as the current button:
                    // the bar lies at its left edge.
                    highlight: Item {
                        Rectangle {
                            objectName: "toolHighlightBar"
                            anchors.left: parent.left
                            anchors.top: parent.top
                            anchors.bottom: parent.bottom
                            width: Theme.em(0.25)
                            color: Universal.accent
                        }
                    }

                    // The selection moves through the tool list only, so the
                    // view's current index keeps its binding.
                    Keys.onUpPressed: workspace.selectToolByIndex(deviceToolList.currentIndex - 1)
                    Keys.onDownPressed: workspace.selectToolByIndex(deviceToolList.currentIndex + 1)

                    delegate: Button {
                        id: toolButton

                        required property int index
                        required property string tooltip
                        required property string toolText
                        required property string toolIcon
                        required property bool toolEnabled
                        readonly property bool current: ListView.isCurrentItem

                        width: deviceToolArea.toolButtonWidth
                        height: deviceToolArea.toolButtonHeight
                        flat: true
                        padding: 0
                        display: AbstractButton.IconOnly
                        enabled: toolEnabled
                        icon.name: toolIcon
                        icon.width: Theme.em(3.75)
                        icon.height: Theme.em(3.75)
                        icon.color: current || (hovered && enabled) ? "#FFFFFF" : Qt.rgba(1, 1, 1, 0.25)
                        onClicked: workspace.selectToolByIndex(index)

                        ToolTip.text: tooltip
                        ToolTip.visible: hovered && tooltip !== ""
                        ToolTip.delay: 1000
                        ToolTip.timeout: 5000

                        Accessible.name: tooltip !== "" ? tooltip : toolText
                        // The tool shown is the selected one, as the bar at
                        // its edge shows it.
                        Accessible.selectable: true
                        Accessible.selected: current

                        // The row's number, the digit of its shortcut. Over
                        // the icon, on the column's colour: "10" and up
                        // reach into the icon, which hid their first digit.
                        Rectangle {
                            anchors.fill: toolNumber
                            anchors.leftMargin: -1
                            z: 1
                            color: "#333333"
                        }
                        Text {
                            id: toolNumber

                            objectName: "toolNumber"
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.rightMargin: 2
                            anchors.bottomMargin: 2
                            z: 1
                            text: toolButton.index + 1
                            font: Theme.pt9Font
                            color: Universal.altMediumColor
                        }
                    }

                    // Over the lowest button while not all of them fit.
                    footerPositioning: ListView.OverlayFooter
                    footer: Rectangle {
                        objectName: "toolListFooter"
                        z: 3
                        width: ListView.view.width
                        height: Theme.em(2)
                        visible: toolListView.count * deviceToolArea.toolButtonHeight > toolListView.height
                        color: Universal.altHighColor

                        Rectangle {
                            anchors.fill: parent
                            anchors.topMargin: 1
                            color: Universal.baseMediumHighColor

                            Button {
                                objectName: "moreToolsButton"
                                anchors.fill: parent
                                flat: true
                                padding: 0
                                display: AbstractButton.IconOnly
                                icon.name: "more"
                                icon.color: Universal.altHighColor
                                icon.width: parent.width
                                icon.height: parent.width
                                Accessible.name: qsTr("More tools")
                                onClicked: toolPopupMenu.open()
                            }
                        }
                    }
                }

                Platform.Menu {
                    id: toolPopupMenu

                    objectName: "toolPopupMenu"

                    // Items are made only for a menu that is opened.
                    onAboutToShow: {
                        if (!toolMenuItems.filled) {
                            toolMenuItems.filled = true
                            toolMenuItems.model = toolListView.model
                        }
                    }
                }

                Instantiator {
                    id: toolMenuItems

                    property bool filled: false

                    model: null

                    delegate: Platform.MenuItem {
                        required property int index
                        required property string tooltip
                        required property string toolIcon
                        required property bool toolEnabled

                        text: (index + 1) + ". " + tooltip
                        icon.name: toolIcon
                        icon.mask: true
                        enabled: toolEnabled
                        onTriggered: workspace.selectToolByIndex(index)
                    }

                    onObjectAdded: (index, object) => toolPopupMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => toolPopupMenu.removeItem(object)
                }
            }

            // Each slot shows itself while its row is current. A stack
            // layout shows the child at the current position instead, and
            // slots made in the background (the page of a tab that is built
            // asynchronously) are ordered only after it has chosen: it then
            // kept showing another tool's empty slot.
            Item {
                id: toolStack

                readonly property int currentIndex: deviceToolList.currentIndex

                objectName: "toolStack"
                Layout.fillWidth: true
                Layout.fillHeight: true

                Repeater {
                    id: toolContent

                    objectName: "toolContent"
                    model: deviceToolList

                    delegate: Item {
                        id: delegateRoot

                        required property int index
                        required property string toolId
                        required property string toolQml
                        readonly property bool isActive: index >= 0 && index === deviceToolList.currentIndex
                        readonly property alias loader: loader
                        readonly property alias pendingToolCommand: pendingToolCommand
                        // Why the page could not be made; empty while it can.
                        property string failure
                        // The page's source, formed once from the row's file
                        // as the slot is made: {url} or {error}.
                        property var source: null

                        anchors.fill: parent
                        visible: isActive

                        function toolCommand(command, args) {
                            pendingToolCommand.queue(command, args)
                        }

                        // The tool shown takes the keyboard from the one it
                        // hid (keys went on acting on a tool out of sight),
                        // and when its keys chose it: the control it had when
                        // last shown, else its first control. A tool without
                        // controls leaves the keys where they were, unless they
                        // were on the hidden tool: then the page takes them.
                        function takeFocus() {
                            if (!isActive || loader.status !== Loader.Ready)
                                return
                            const focus = Window.activeFocusItem
                            const wanted = internal.focusWantedFor === index
                            if (!wanted && (!focus || !inOtherSlot(focus)))
                                return
                            internal.focusWantedFor = -1
                            loader.item.forceActiveFocus()
                            if (Window.activeFocusItem !== loader.item)
                                return
                            const first = loader.item.nextItemInFocusChain(true)
                            if (first && holds(first))
                                first.forceActiveFocus()
                            else if (focus && !inOtherSlot(focus))
                                focus.forceActiveFocus() // a tool without controls: the keys stay
                        }

                        function holds(target) {
                            for (let up = target; up; up = up.parent) {
                                if (up === delegateRoot)
                                    return true
                            }
                            return false
                        }

                        // Whether the item lies in the slot of another tool.
                        function inOtherSlot(target) {
                            for (let up = target; up; up = up.parent) {
                                if (up.parent === toolStack)
                                    return up !== delegateRoot
                            }
                            return false
                        }

                        function activate() {
                            if (source === null || loader.active || failure !== "")
                                return
                            if (source.error) {
                                fail(source.error)
                                return
                            }
                            loader.active = true
                        }

                        function fail(reason) {
                            failure = reason
                            pendingToolCommand.qCommand = ""
                            console.warn("DeviceWorkspace: the tool page " + toolQml + " did not load: " + reason)
                        }

                        // A row's file "./X.qml" lies in the qml folder of
                        // the device's pack; any other is a program tool.
                        function pageSource() {
                            if (toolQml.startsWith("./") || toolQml.startsWith(".\\")) {
                                const page = productInfo.packToolPage(toolQml)
                                return page.error !== "" ? {"error": page.error} : {"url": page.url}
                            }
                            const path = toolQml.startsWith("/") ? toolQml : "/" + toolQml
                            return {"url": Qt.resolvedUrl("/qml/tools" + path)}
                        }

                        Component.onCompleted: {
                            source = pageSource()
                            if (source.url)
                                loader.setSource(source.url, {
                                                     "session": workspace.session,
                                                     "activeTool": Qt.binding(() => delegateRoot.isActive)
                                                 })
                            if (isActive)
                                activate()
                        }

                        onIsActiveChanged: {
                            activate()
                            takeFocus()
                        }
                        // A page still being read as the slot goes would be
                        // made later in a context that no longer exists.
                        Component.onDestruction: loader.active = false

                        QtObject {
                            id: pendingToolCommand

                            property string qCommand
                            property var qArgs: []

                            function queue(command, args) {
                                // A page that failed takes nothing.
                                if (delegateRoot.failure !== "")
                                    return
                                qCommand = command
                                qArgs = args
                                if (loader.status === Loader.Ready)
                                    send()
                            }

                            function send() {
                                if (qCommand !== "" && typeof loader.item.toolCommand === "function")
                                    loader.item.toolCommand(qCommand, qArgs)
                            }
                        }

                        Rectangle {
                            anchors.fill: parent
                            color: Universal.altHighColor
                            visible: loader.status !== Loader.Ready

                            ProgressBar {
                                objectName: "toolProgress"
                                anchors.centerIn: parent
                                width: parent.width / 2
                                indeterminate: true
                                visible: delegateRoot.failure === ""
                            }

                            TextNormal {
                                objectName: "toolFailure"
                                anchors.centerIn: parent
                                width: parent.width - Theme.em(2)
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideMiddle
                                visible: delegateRoot.failure !== ""
                                text: qsTr("The tool %1 could not be loaded.").arg(delegateRoot.toolQml)
                            }
                        }

                        Loader {
                            id: loader

                            anchors.fill: parent
                            asynchronous: true
                            active: false
                            onLoaded: {
                                pendingToolCommand.send()
                                delegateRoot.takeFocus()
                            }
                            onStatusChanged: {
                                if (status === Loader.Error)
                                    delegateRoot.fail("the document has errors or cannot be read")
                            }
                        }

                        Connections {
                            target: loader.status === Loader.Ready ? loader.item : null
                            ignoreUnknownSignals: true

                            function onOpenConsole() {
                                workspace.openConsole()
                            }

                            function onSelectToolById(toolId) {
                                workspace.selectToolById(toolId)
                            }
                        }
                    }
                }
            }
        }
    }
}

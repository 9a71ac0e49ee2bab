import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import QtQuick.Window
import Oscillarium

// The program's only window: one tab per visible session, the tab bar in
// the header over a stack of the sessions' frames. It follows the current
// tab's session and title, restores its size and place at start and stores
// them when it closes, and serves the application's requests that only the
// window can serve (focus or highlight a tab, open a dialog). Its actions
// carry the keyboard shortcuts and do the work of its menus; its file
// dialogs (MainWindowDialogs) open, export, rename and apply files; files
// dropped on it open.
ApplicationWindow {
    id: window

    readonly property string appName: "Quellstar Oscillarium™ " + Oscillarium.app.versionBare
    // The session of the current tab.
    property Session session: null
    readonly property bool sessionHasTelemetry: session !== null && session.telemetry !== null

    readonly property alias tabBar: tabBar
    readonly property alias tabStack: tabStack
    readonly property alias tabsModel: tabsModel
    readonly property alias recentFiles: recentFiles
    readonly property alias pathSupport: pathSupport
    readonly property alias windowMenus: windowMenus
    readonly property alias dropArea: dropArea
    // The dialogs, each null until it first opens.
    readonly property QtObject aboutDialog: aboutOnDemand.object
    readonly property QtObject dropDialog: dropOnDemand.object
    readonly property QtObject openTelemetryDialog: dialogs.openTelemetryDialog
    readonly property QtObject openFolderDialog: dialogs.openFolderDialog
    readonly property QtObject exportTelemetryDialog: dialogs.exportTelemetryDialog
    readonly property QtObject renameTelemetryDialog: dialogs.renameTelemetryDialog
    readonly property QtObject openLayoutDialog: dialogs.openLayoutDialog
    readonly property QtObject saveConsoleDialog: dialogs.saveConsoleDialog
    // The user's folder for captured telemetry, where the dialogs start.
    readonly property url dataFolderUrl: dialogs.dataFolderUrl

    // Tabs make their pages once the window has shown its first frame,
    // which shows none of a page yet: start-up reaches that frame sooner.
    property bool firstFrameShown: false

    title: appName
    minimumWidth: 1050
    minimumHeight: 500
    // Until a size of the last run is restored.
    width: Math.max(minimumWidth, Theme.em(64))
    height: Math.max(minimumHeight, Theme.em(40))

    Universal.theme: chosenTheme()
    Universal.accent: Universal.Cobalt
    font.family: "Segoe UI"
    font.pointSize: 9
    font.weight: Font.Normal

    // The theme "app.lightDarkTheme" stands for: exactly the number 2
    // follows the system, exactly 1 is dark, anything else light.
    function chosenTheme() {
        const value = lightDarkTheme.value
        if (value === 2)
            return Universal.System
        if (value === 1)
            return Universal.Dark
        return Universal.Light
    }

    // The number a geometry key holds; undefined for none, a text or a
    // value that is no finite number, so that such a key is skipped.
    function storedNumber(preference) {
        const value = preference.value
        return typeof value === "number" && isFinite(value) ? value : undefined
    }

    // Makes the tab of that session current; 0 or an id no tab has does
    // nothing.
    function focusSession(sessionId) {
        const index = tabIndexOf(sessionId)
        if (index >= 0)
            tabBar.currentIndex = index
    }

    // Makes the tab of that session flash without making it current.
    function highlightSession(sessionId) {
        const index = tabIndexOf(sessionId)
        if (index >= 0)
            tabBar.itemAt(index).highlight()
    }

    function tabIndexOf(sessionId) {
        for (let i = 0; i < tabBar.count; ++i) {
            const button = tabBar.itemAt(i)
            const id = button && button.session ? button.session.sessionId : 0
            if (id === sessionId)
                return i
        }
        return -1
    }

    // Requests of the application that the window's actions and dialogs
    // serve.
    function openTelemetry() {
        openTelemetryAction.trigger()
    }
    function showUserGuide() {
        showUserGuideAction.trigger()
    }
    function showSaveConsoleLog(forSession) {
        dialogs.showSaveConsoleLog(forSession)
    }

    // The accept handlers of the file dialogs, with the file or folder
    // chosen, and the export's suffix rule: MainWindowDialogs' own, reached
    // through the window too.
    function acceptOpenTelemetry(fileUrl) {
        dialogs.acceptOpenTelemetry(fileUrl)
    }
    function acceptOpenFolder(folderUrl) {
        dialogs.acceptOpenFolder(folderUrl)
    }
    function acceptExportTelemetry(fileUrl) {
        dialogs.acceptExportTelemetry(fileUrl)
    }
    function acceptRenameTelemetry(fileUrl) {
        dialogs.acceptRenameTelemetry(fileUrl)
    }
    function acceptOpenLayout(fileUrl) {
        dialogs.acceptOpenLayout(fileUrl)
    }
    function acceptSaveConsole(fileUrl) {
        dialogs.acceptSaveConsole(fileUrl)
    }
    function withFilterSuffix(path, filter) {
        return dialogs.withFilterSuffix(path, filter)
    }

    Preference {
        id: lightDarkTheme

        name: "app.lightDarkTheme"
        defaultValue: 0
    }
    // The program's widget message boxes take the theme the window shows.
    Binding {
        target: Oscillarium.app
        property: "darkTheme"
        value: window.Universal.theme === Universal.Dark
    }
    Preference {
        id: windowWidth

        name: "app.windowWidth"
    }
    Preference {
        id: windowHeight

        name: "app.windowHeight"
    }
    Preference {
        id: windowX

        name: "app.windowX"
    }
    Preference {
        id: windowY

        name: "app.windowY"
    }
    Preference {
        id: windowMaximized

        name: "app.windowMaximized"
    }

    PathSupport {
        id: pathSupport
    }

    // A click sends the tool tip away until the pointer moves again. The
    // shared tool tip is compiled when first asked for: after the first
    // frame, before which no tip can show.
    ToolTipGuard {
        window: window
        toolTip: window.firstFrameShown ? tabStack.ToolTip.toolTip : null
    }

    // The style's keyboard focus frame takes no memory while hidden: it
    // would take the size of a text area as tall as its text.
    FocusFrameFit {
        window: window
    }

    // The telemetry files opened last, newest first.
    RecentFilesModel {
        id: recentFiles

        prefName: "app.recentFiles"
        existingFilesOnly: true
    }

    // The window's commands; their shortcuts act anywhere in the window.
    Action {
        id: openTelemetryAction

        shortcut: StandardKey.Open
        onTriggered: dialogs.openTelemetry()
    }
    Action {
        id: openFolderAction

        onTriggered: dialogs.openFolder()
    }
    Action {
        id: exportTelemetryAction

        enabled: window.sessionHasTelemetry
        onTriggered: dialogs.exportTelemetry()
    }
    // Only a device's journal file can be renamed, and only once there is
    // one: without a file the rename would fail naming the wrong cause.
    Action {
        id: renameTelemetryAction

        enabled: window.sessionHasTelemetry && window.session.device.connectable
                 && window.session.telemetry.path !== ""
        onTriggered: dialogs.renameTelemetry()
    }
    Action {
        id: closeWindowAction

        enabled: true
        onTriggered: window.close()
    }
    Action {
        id: openLayoutAction

        enabled: window.sessionHasTelemetry
        onTriggered: dialogs.openLayout(window.session)
    }
    Action {
        id: resetLayoutAction

        enabled: window.sessionHasTelemetry
        onTriggered: window.session.resetLayout()
    }
    Action {
        id: openPreferencesAction

        onTriggered: window.focusSession(Oscillarium.app.openPreferences())
    }
    Action {
        id: openOverviewAction

        onTriggered: window.focusSession(Oscillarium.app.openOverview())
    }
    Action {
        id: aboutAction

        onTriggered: aboutOnDemand.get().open()
    }
    Action {
        id: showUserGuideAction

        onTriggered: Qt.openUrlExternally(pathSupport.urlFromPath(
                                              pathSupport.executable
                                              + "/docs/Oscillarium-Software-Users-Guide-Lanthorn.pdf"))
    }
    // Writes the Lua documentation index first; nothing opens when it
    // cannot be written.
    Action {
        id: showLuaReferenceAction

        onTriggered: {
            const index = Oscillarium.docManager.getLuaDocIndexPath()
            if (index !== "")
                Qt.openUrlExternally(pathSupport.urlFromPath(index))
        }
    }
    Action {
        id: viewLogsAction

        onTriggered: pathSupport.showInExplorer(pathSupport.logFolder)
    }
    Action {
        id: goStartTab

        shortcut: "F1"
        onTriggered: window.focusSession(1)
    }
    Action {
        id: goOverviewTab

        shortcut: "F2"
        enabled: Oscillarium.app.ateMode
        onTriggered: window.focusSession(Oscillarium.app.openOverview())
    }
    Action {
        id: goNextTab

        shortcut: "Ctrl+Tab"
        enabled: tabBar.currentIndex + 1 < tabBar.count
        onTriggered: tabBar.incrementCurrentIndex()
    }
    Action {
        id: goPrevTab

        shortcut: "Shift+Ctrl+Tab"
        enabled: tabBar.currentIndex > 0
        onTriggered: tabBar.decrementCurrentIndex()
    }
    // As the tab's own middle click: a device tab is only hidden while the
    // overview is open.
    Action {
        id: closeTabAction

        shortcut: "Ctrl+W"
        enabled: window.session ? window.session.closable : false
        onTriggered: tabBar.currentItem.closeTab()
    }

    // The window's menus, in the native menu bar or in the window's own.
    // The first frame shows the bar without its titles: the menus are made
    // with the pages, once it is out. Each title and item carries its
    // letter ("&Quit"), one letter to an entry within each menu.
    MenuSet {
        id: windowMenus

        window: window
        deferred: !window.firstFrameShown

        MenuSetMenu {
            title: qsTr("&File")

            MenuSetItem {
                text: qsTr("&Open Telemetry...")
                action: openTelemetryAction
            }
            MenuSetItem {
                text: qsTr("Open &Folder...")
                action: openFolderAction
            }
            MenuSetMenu {
                title: qsTr("Open &Recent")
                enabled: recentFiles.length > 0

                // Newest first, each at its row, before the two fixed items.
                MenuSetRows {
                    model: recentFiles
                    textRole: "filename"
                    onTriggered: (index, row) => window.focusSession(
                                     Oscillarium.app.openFile(pathSupport.urlFromPath(row.path)))
                }
                MenuSetSeparator {}
                MenuSetItem {
                    text: qsTr("&Clear History")
                    onTriggered: recentFiles.clear()
                }
            }
            MenuSetItem {
                text: qsTr("&Export Telemetry...")
                action: exportTelemetryAction
            }
            MenuSetItem {
                text: qsTr("Re&name Telemetry...")
                action: renameTelemetryAction
            }
            MenuSetSeparator {}
            MenuSetItem {
                text: qsTr("&Quit")
                action: closeWindowAction
            }
        }
        MenuSetMenu {
            title: qsTr("&Settings")

            MenuSetItem {
                text: qsTr("&Apply Layout...")
                action: openLayoutAction
            }
            MenuSetItem {
                text: qsTr("&Reset Layout")
                action: resetLayoutAction
            }
            MenuSetSeparator {}
            MenuSetItem {
                text: qsTr("&Preferences")
                action: openPreferencesAction
            }
        }
        MenuSetMenu {
            title: qsTr("F&actory")

            MenuSetItem {
                text: qsTr("&Device Overview")
                action: openOverviewAction
            }
        }
        MenuSetMenu {
            title: qsTr("&Help")

            MenuSetItem {
                text: qsTr("&About Oscillarium...")
                action: aboutAction
            }
            MenuSetItem {
                text: qsTr("&User Guide")
                action: showUserGuideAction
            }
            MenuSetItem {
                text: qsTr("&Lua Reference")
                action: showLuaReferenceAction
            }
            MenuSetItem {
                text: qsTr("&View Logs")
                action: viewLogsAction
            }
        }
    }

    // The dialogs, made as they first open and reused; the file dialogs,
    // with what their acceptance does, are in MainWindowDialogs.
    OnDemand {
        id: aboutOnDemand

        source: Qt.resolvedUrl("window/AboutDialog.qml")
        owner: window.contentItem
    }
    OnDemand {
        id: dropOnDemand

        source: Qt.resolvedUrl("window/DropDialog.qml")
        owner: window.contentItem
    }
    MainWindowDialogs {
        id: dialogs

        owner: window.contentItem
        pathSupport: window.pathSupport
        session: window.session
        onFocusRequested: sessionId => window.focusSession(sessionId)
    }

    Connections {
        target: Oscillarium.app

        function onFileOpened(path) {
            recentFiles.addRecentFile(path)
        }
        function onFocusSession(sessionId) {
            window.focusSession(sessionId)
        }
        function onHighlightSession(sessionId) {
            window.highlightSession(sessionId)
        }
        function onOpenTelemetry() {
            window.openTelemetry()
        }
        function onShowUserGuide() {
            window.showUserGuide()
        }
        function onShowSaveConsoleLog(forSession) {
            window.showSaveConsoleLog(forSession)
        }
    }

    header: TabBar {
        id: tabBar

        height: Theme.em(2)
        background: Rectangle {
            color: window.Universal.baseLowColor
        }

        // The title follows the current tab only here: a later change of
        // the session's title leaves it as it is.
        onCurrentIndexChanged: {
            const tab = currentIndex >= 0 ? itemAt(currentIndex) : null
            window.title = tab ? window.appName + " - " + tab.text : window.appName
            window.session = tab ? tab.session : null
        }

        readonly property Component tabBarButton: Component {
            SessionTabButton {
                readonly property int minWidth: Theme.em(5)
                readonly property int maxWidth: Theme.em(13)
                // The window's width shared by the tabs.
                readonly property int preferredWidth: Math.trunc(window.width / tabBar.count)

                ateMode: Oscillarium.app.ateMode
                text: session ? session.title : ""
                font: Theme.font
                width: Math.max(minWidth, Math.min(preferredWidth, maxWidth))
                implicitHeight: parent ? parent.height : 0

                // Taken out of the tab bar: gone.
                onParentChanged: {
                    if (!parent)
                        destroy()
                }
            }
        }
    }

    // Under the pages: a drag that a page takes itself (a script over the
    // console) goes there, every other one comes here.
    DropArea {
        id: dropArea

        anchors.fill: parent
        onEntered: drag => {
                       if (drag.hasUrls) {
                           dropOnDemand.get().open()
                           drag.accept(Qt.LinkAction)
                           return
                       }
                       drag.accepted = false
                   }
        onDropped: drop => {
                       if (drop.hasUrls)
                           window.focusSession(Oscillarium.app.openFiles(drop.urls))
                       dropArea.exited()
                   }
        // Made only by a drag of files.
        onExited: {
            if (window.dropDialog)
                window.dropDialog.close()
        }
    }

    StackLayout {
        id: tabStack

        anchors.fill: parent
        anchors.topMargin: 5

        Repeater {
            id: tabsModel

            model: ApplicationProxyModel {
                requireVisible: true
            }
            delegate: TabLoader {
                active: window.firstFrameShown
            }

            // The button stands at the same place as the page's row.
            onItemAdded: (index, item) => {
                             const button = tabBar.tabBarButton.createObject(tabBar, {
                                                                                 "session": item.session
                                                                             })
                             tabBar.insertItem(index, button)
                         }
            onItemRemoved: (index, item) => tabBar.removeItem(tabBar.itemAt(index))
        }
    }

    Connections {
        target: window
        enabled: !window.firstFrameShown

        function onFrameSwapped() {
            window.firstFrameShown = true
        }
    }

    // Written once the event queue is clear: when a row before the current
    // one goes, the tab bar lowers its index at once and the stack lowers its
    // own once it has lost the page; an immediate binding would lower the
    // stack's twice and show the page before the right one.
    Binding {
        target: tabStack
        property: "currentIndex"
        value: tabBar.currentIndex
        delayed: true
    }

    // The size and place of the last run, cut to the screen the window is
    // on; the frame around the client area is estimated (a 32 pixel title
    // bar, 2 pixel borders).
    Component.onCompleted: {
        const width = storedNumber(windowWidth)
        if (width !== undefined)
            window.width = Math.trunc(Math.min(width, Screen.width - 4))
        const height = storedNumber(windowHeight)
        if (height !== undefined)
            window.height = Math.trunc(Math.min(height, Screen.height - 64))
        const x = storedNumber(windowX)
        if (x !== undefined)
            window.x = Math.trunc(Math.max(2, Math.min(x, (Screen.width - 2) - window.width)))
        const y = storedNumber(windowY)
        if (y !== undefined)
            window.y = Math.trunc(Math.max(32, Math.min(y, (Screen.height - 32) - window.height)))
        if (windowMaximized.value === true)
            showMaximized()
        else
            show()
        // The new window takes the keyboard, as a window manager would give
        // it: without one its shortcuts waited for a first click.
        requestActivate()
    }

    onClosing: close => {
                   windowMaximized.value = window.visibility === Window.Maximized
                   // A maximized window keeps the normal geometry of an
                   // earlier close, which the next start restores first.
                   if (windowMaximized.value !== true) {
                       windowWidth.value = window.width
                       windowHeight.value = window.height
                       windowX.value = window.x
                       windowY.value = window.y
                   }
                   close.accepted = closeWindowAction.enabled
                   // Every page and tab goes before the window does.
                   if (close.accepted)
                       tabsModel.model = null
               }
}

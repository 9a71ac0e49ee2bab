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
// window can serve (focus or highlight a tab, open a dialog).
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
    function openTelemetry() {}
    function showUserGuide() {}
    function showSaveConsoleLog(forSession) {}

    Preference {
        id: lightDarkTheme

        name: "app.lightDarkTheme"
        defaultValue: 0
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

    // The telemetry files opened last, newest first.
    RecentFilesModel {
        id: recentFiles

        prefName: "app.recentFiles"
        existingFilesOnly: true
    }

    Action {
        id: closeWindowAction

        enabled: true
        onTriggered: window.close()
    }

    // The window's menus, in the native menu bar or in the window's own.
    MenuSet {
        id: windowMenus

        window: window

        MenuSetMenu {
            title: qsTr("File")

            MenuSetItem {
                text: qsTr("Quit")
                action: closeWindowAction
            }
        }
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

    StackLayout {
        id: tabStack

        anchors.fill: parent
        anchors.topMargin: 5

        Repeater {
            id: tabsModel

            model: ApplicationProxyModel {
                requireVisible: true
            }
            delegate: TabLoader {}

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

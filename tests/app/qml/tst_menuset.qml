import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium

// One description of a window's menus, shown as the window's own menu bar
// and as the native one: both show the same titles, items, separators,
// submenus and model rows, in the same order and with the same enabled
// states, and choosing an item does what the description says.
TestCase {
    id: testCase
    name: "MenuSet"
    when: windowShown

    Component {
        id: fixture

        Item {
            property alias set: set
            property alias openAction: openAction
            property alias recent: recent
            property alias rows: rows
            property alias help: help
            property var opened: []
            property int helpShown: 0

            Action {
                id: openAction
                shortcut: "Ctrl+O"
            }
            ListModel {
                id: recent
                ListElement { filename: "a.db"; path: "/data/a.db" }
                ListElement { filename: "b.db"; path: "/data/b.db" }
            }
            MenuSet {
                id: set

                MenuSetMenu {
                    title: "File"

                    MenuSetItem {
                        text: "Open..."
                        action: openAction
                    }
                    MenuSetMenu {
                        title: "Open Recent"
                        enabled: recent.count > 0

                        MenuSetRows {
                            id: rows
                            model: recent
                            textRole: "filename"
                            onTriggered: (index, row) => opened = opened.concat([index + ":" + row.path])
                        }
                        MenuSetSeparator {}
                        MenuSetItem {
                            text: "Clear History"
                            onTriggered: recent.clear()
                        }
                    }
                    MenuSetSeparator {}
                    MenuSetItem {
                        text: "Quit"
                    }
                }
                MenuSetMenu {
                    title: "Help"

                    MenuSetItem {
                        id: help
                        text: "About"
                        onTriggered: ++helpShown
                    }
                }
            }
        }
    }

    Component {
        id: inWindowForm
        InWindowMenuBar {}
    }
    Component {
        id: nativeForm
        NativeMenuBar {}
    }
    Component {
        id: windowComponent
        ApplicationWindow {
            id: win
            property alias set: set
            property bool useNative: false
            MenuSet {
                id: set
                window: win
                nativeForm: useNative
                MenuSetMenu {
                    title: "File"
                    MenuSetItem { text: "Quit" }
                }
            }
        }
    }

    // What each form shows, in one notation: "-" for a separator, "title >"
    // followed by the submenu's entries for a submenu, "(off)" after a
    // disabled entry.
    function mark(text, enabled) {
        return enabled ? text : text + " (off)"
    }

    function inWindowMenu(menu) {
        const shown = []
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item instanceof MenuSeparator)
                shown.push("-")
            else if (item.subMenu)
                shown.push([mark(item.subMenu.title + " >", item.enabled)].concat(inWindowMenu(item.subMenu)))
            else
                shown.push(mark(item.text, item.enabled))
        }
        return shown
    }

    // A menu of the bar makes its items as it first opens: it is opened to
    // be read, and closed again.
    function inWindowBar(bar) {
        const shown = []
        for (let i = 0; i < bar.count; ++i) {
            const menu = bar.menuAt(i)
            openMenu(menu)
            shown.push([mark(menu.title, bar.itemAt(i).enabled)].concat(inWindowMenu(menu)))
            closeMenu(menu)
        }
        return shown
    }

    function openMenu(menu) {
        menu.open()
        tryCompare(menu, "opened", true)
    }

    function closeMenu(menu) {
        menu.close()
        tryCompare(menu, "visible", false)
    }

    function nativeMenu(menu) {
        const shown = []
        for (let i = 0; i < menu.items.length; ++i) {
            const item = menu.items[i]
            if (item.separator)
                shown.push("-")
            else if (item.subMenu)
                shown.push([mark(item.subMenu.title + " >", item.subMenu.enabled)].concat(nativeMenu(item.subMenu)))
            else
                shown.push(mark(item.text, item.enabled))
        }
        return shown
    }

    function nativeBar(bar) {
        const shown = []
        for (let i = 0; i < bar.menus.length; ++i)
            shown.push([mark(bar.menus[i].title, bar.menus[i].enabled)].concat(nativeMenu(bar.menus[i])))
        return shown
    }

    // Each form with its own notation and its way to choose an entry.
    function forms() {
        return [{
                "tag": "in window",
                "component": inWindowForm,
                "shown": inWindowBar,
                "choose": (bar, path) => {
                    const top = bar.menuAt(path[0])
                    openMenu(top)
                    let menu = top
                    for (let i = 1; i < path.length - 1; ++i)
                        menu = menu.itemAt(path[i]).subMenu
                    menu.itemAt(path[path.length - 1]).triggered()
                    closeMenu(top)
                }
            }, {
                "tag": "native",
                "component": nativeForm,
                "shown": nativeBar,
                "choose": (bar, path) => {
                    let menu = bar.menus[path[0]]
                    for (let i = 1; i < path.length - 1; ++i)
                        menu = menu.items[path[i]].subMenu
                    menu.items[path[path.length - 1]].triggered()
                }
            }]
    }

    property var fx
    property var bar

    function init() {
        fx = createTemporaryObject(fixture, testCase)
        verify(fx)
    }

    function build(form) {
        bar = createTemporaryObject(form.component, testCase, {
                                        "menuSet": fx.set
                                    })
        verify(bar, form.tag)
        return bar
    }

    function test_bothFormsShowTheDescription_data() {
        return forms()
    }

    function test_bothFormsShowTheDescription(form) {
        build(form)
        compare(JSON.stringify(form.shown(bar)), JSON.stringify([
            ["File", "Open...", ["Open Recent >", "a.db", "b.db", "-", "Clear History"], "-", "Quit"],
            ["Help", "About"]]))
    }

    function test_aDeferredSetBuildsOnceItIsNoLongerDeferred_data() {
        return forms()
    }

    // A deferred set (the main window's, until its first frame is out)
    // leaves a bar empty; the bar gets its menus when the set is no longer
    // deferred, as a bar made then would.
    function test_aDeferredSetBuildsOnceItIsNoLongerDeferred(form) {
        fx.set.deferred = true
        build(form)
        compare(JSON.stringify(form.shown(bar)), "[]")
        if (form.tag === "in window")
            compare(bar.form, null, "the menus' form was made before it was needed")
        fx.set.deferred = false
        compare(JSON.stringify(form.shown(bar)), JSON.stringify([
            ["File", "Open...", ["Open Recent >", "a.db", "b.db", "-", "Clear History"], "-", "Quit"],
            ["Help", "About"]]))
        // Deferred again, the bar keeps what it has, and it is not built twice.
        fx.set.deferred = true
        fx.set.deferred = false
        compare(form.shown(bar).length, 2)
    }

    // The native menu shows the action's key sequence beside the text; an
    // item without an action shows none.
    function test_theNativeItemsShowTheActionsShortcut() {
        build(forms()[1])
        const file = bar.menus[0]
        compare(file.items[0].shortcut, "Ctrl+O")
        compare(file.items[3].text, "Quit")
        compare(file.items[3].shortcut, undefined)
    }

    // The window's own bar shows its titles at once and makes a menu's
    // items only as that menu first opens; they stay for later openings.
    function test_theWindowsOwnMenusAreFilledAsTheyFirstOpen() {
        build(forms()[0])
        compare(bar.count, 2)
        compare(bar.menuAt(0).count, 0)
        compare(bar.menuAt(1).count, 0)
        openMenu(bar.menuAt(0))
        compare(bar.menuAt(0).count, 4)
        compare(bar.menuAt(1).count, 0)
        closeMenu(bar.menuAt(0))
        openMenu(bar.menuAt(0))
        compare(bar.menuAt(0).count, 4)
        closeMenu(bar.menuAt(0))
    }

    function test_itemsFollowTheirActionAndRules_data() {
        return forms()
    }

    function test_itemsFollowTheirActionAndRules(form) {
        build(form)
        fx.openAction.enabled = false
        fx.recent.clear()
        compare(JSON.stringify(form.shown(bar)[0]), JSON.stringify(
            ["File", "Open... (off)", ["Open Recent > (off)", "-", "Clear History"], "-", "Quit"]))
        fx.openAction.enabled = true
        fx.recent.append({"filename": "c.db", "path": "/data/c.db"})
        compare(JSON.stringify(form.shown(bar)[0]), JSON.stringify(
            ["File", "Open...", ["Open Recent >", "c.db", "-", "Clear History"], "-", "Quit"]))
    }

    function test_rowsStayInModelOrderBeforeTheFixedEntries_data() {
        return forms()
    }

    function test_rowsStayInModelOrderBeforeTheFixedEntries(form) {
        build(form)
        fx.recent.insert(0, {"filename": "new.db", "path": "/data/new.db"})
        fx.recent.append({"filename": "z.db", "path": "/data/z.db"})
        fx.recent.remove(1) // a.db
        fx.recent.setProperty(0, "filename", "renamed.db")
        compare(JSON.stringify(form.shown(bar)[0][2]), JSON.stringify(
            ["Open Recent >", "renamed.db", "b.db", "z.db", "-", "Clear History"]))
    }

    function test_aMovedRowMovesItsEntry_data() {
        return forms()
    }

    // A file opened again goes to the top of the recent files: its entry
    // follows, before it is read out or shown in its old place.
    function test_aMovedRowMovesItsEntry(form) {
        build(form)
        const recentMenu = () => JSON.stringify(form.shown(bar)[0][2])
        fx.recent.append({"filename": "c.db", "path": "/data/c.db"})
        fx.recent.move(2, 0, 1)
        let expected = JSON.stringify(["Open Recent >", "c.db", "a.db", "b.db", "-", "Clear History"])
        tryVerify(() => recentMenu() === expected, 5000, recentMenu())
        fx.recent.move(0, 2, 1)
        expected = JSON.stringify(["Open Recent >", "a.db", "b.db", "c.db", "-", "Clear History"])
        tryVerify(() => recentMenu() === expected, 5000, recentMenu())
    }

    function test_choosingAnEntryDoesWhatTheDescriptionSays_data() {
        return forms()
    }

    function test_choosingAnEntryDoesWhatTheDescriptionSays(form) {
        build(form)
        const spy = createTemporaryObject(signalSpyComponent, testCase, {
                                              "target": fx.openAction,
                                              "signalName": "triggered"
                                          })
        form.choose(bar, [0, 0]) // File > Open...
        compare(spy.count, 1)
        fx.openAction.enabled = false
        form.choose(bar, [0, 0]) // disabled: nothing happens
        compare(spy.count, 1)

        form.choose(bar, [0, 1, 1]) // File > Open Recent > b.db
        compare(fx.opened, ["1:/data/b.db"])
        form.choose(bar, [1, 0]) // Help > About
        compare(fx.helpShown, 1)

        form.choose(bar, [0, 1, 3]) // File > Open Recent > Clear History
        compare(fx.recent.count, 0)
        compare(JSON.stringify(form.shown(bar)[0][2]), JSON.stringify(["Open Recent > (off)", "-", "Clear History"]))
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }

    function test_theSetPutsItsFormOnTheWindow_data() {
        return [{"tag": "in window", "useNative": false}, {"tag": "native", "useNative": true}]
    }

    function test_theSetPutsItsFormOnTheWindow(row) {
        const window = createTemporaryObject(windowComponent, testCase, {"useNative": row.useNative})
        verify(window)
        verify(window.set.menuBar, "no menu bar was built")
        if (row.useNative) {
            // The desktop shows the bar: the window keeps none of its own.
            compare(window.menuBar, null)
            compare(window.set.menuBar.menus.length, 1)
            compare(window.set.menuBar.menus[0].title, "File")
            compare(window.set.menuBar.window, window)
        } else {
            compare(window.menuBar, window.set.menuBar)
            compare(window.menuBar.count, 1)
            compare(window.menuBar.menuAt(0).title, "File")
        }
    }

    function test_theFormOfThisDesktop() {
        // The runner sets no OSCILLARIUM_MENU_BAR; only Windows and macOS
        // show a native menu bar.
        compare(Oscillarium.nativeMenuBar, Qt.platform.os === "windows" || Qt.platform.os === "osx")
    }
}

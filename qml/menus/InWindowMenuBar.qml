import QtQml
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl as Impl
import QtQuick.Controls.Universal as Styled
import Oscillarium

// The menus of a MenuSet as a menu bar inside the window (the window's
// menuBar), for desktops that show no menu bar of their own. Built once,
// from the set given at creation: the titles as the set builds (at once,
// unless it is deferred), each menu's items as it first opens. The menus
// themselves are made through InWindowMenuForm, whose document loads only
// then: a bar without titles is all the window's first frame needs.
//
// The keyboard reaches it as it reaches a desktop's menu bar: Alt with a
// title's letter ("&File": Alt+F) opens that menu, the letters underlined
// while Alt is held; F10, or Alt pressed and let go alone, puts the focus
// on the first title. Left and Right go from title to title (and from menu
// to menu), Down, Enter or the title's letter open its menu, Enter or the
// item's letter ("&Quit": Q, with Alt or without) chooses an item, and Esc
// closes the menu and gives the focus back to where it was before the bar
// took it. The items underline their letters as the titles do.
//
// Every bar item and menu item can also be chosen through its accessible
// press action, as a screen reader or a test does.
MenuBar {
    id: bar

    // A MenuSet (typed loosely: the set makes its bars itself).
    property QtObject menuSet: null

    // Where the focus was before the keys brought it to the bar; null while
    // the bar works by the pointer alone.
    property Item returnFocus: null
    // A menu opened by keys shows, or is about to.
    property bool menuByKeys: false
    // The titles underline their letters while Alt is held or the keys work
    // the bar.
    readonly property bool lettersShown: menuKeys.altHeld || activeFocus || menuByKeys
    // The menus shown, outermost first: a submenu shows over its menu.
    property var shownMenus: []
    readonly property bool menuShown: shownMenus.length > 0

    delegate: MenuBarItem {
        id: barItem

        // The keys of the title's letter, read out as the key binding of
        // its press action.
        readonly property string shortcut: bar.mnemonicKeys(text)

        // Not hovered while its own menu shows. The bar keeps opening menus
        // on hover when a menu closes with the pointer on its title (Esc):
        // the next title the pointer reached opened its menu, and the click
        // meant to open it closed it again.
        hoverEnabled: !(menu && menu.visible)
        // Qt 6.4 reports a title of the bar with the role "menu bar" (and
        // keeps it whatever Accessible.role says), named by its text.
        Accessible.name: bar.withoutMnemonic(text)
        Accessible.onPressAction: barItem.triggered()

        // The title's letter underlined only while the keys work the bar,
        // as desktops show it.
        contentItem: Impl.MnemonicLabel {
            text: barItem.text
            font: barItem.font
            mnemonicVisible: bar.lettersShown
            verticalAlignment: Text.AlignVCenter
            color: barItem.enabled ? barItem.Styled.Universal.baseHighColor : barItem.Styled.Universal.baseLowColor
        }

        // Alt and the letter: the title's mnemonic opened the menu.
        onTriggered: {
            if (menuKeys.altHeld)
                bar.openedByKeys(barItem)
        }
        Keys.onPressed: event => bar.titleKey(barItem, event)
    }

    // The form MenuSet.build() works through; made on the first call.
    property QtObject form: null

    function makeForm() {
        if (!form) {
            const component = Qt.createComponent("InWindowMenuForm.qml")
            form = component.createObject(bar, {
                                              "bar": bar
                                          })
            if (!form)
                console.warn("InWindowMenuBar: " + component.errorString())
        }
        return form
    }

    // "&File" as a screen reader reads it: "File" ("&&" is a plain "&").
    function withoutMnemonic(text) {
        return text.replace(/&(.)/g, "$1")
    }
    // The mnemonic's letter in upper case, "" for none.
    function mnemonicLetter(text) {
        const match = /&([^&])/.exec(text.replace(/&&/g, ""))
        return match ? match[1].toUpperCase() : ""
    }
    function mnemonicKeys(text) {
        const letter = mnemonicLetter(text)
        return letter !== "" ? "Alt+" + letter : ""
    }

    function titleIndex(title) {
        for (let i = 0; i < count; ++i) {
            if (itemAt(i) === title)
                return i
        }
        return -1
    }
    // The title count steps away, round the ends, skipping disabled ones.
    function titleFrom(title, step) {
        let index = titleIndex(title)
        for (let tried = 0; tried < count; ++tried) {
            index = (index + step + count) % count
            if (itemAt(index).enabled)
                return itemAt(index)
        }
        return title
    }

    // What holds the focus outside the bar and its menus, to be given back.
    function noteReturnFocus() {
        if (returnFocus !== null)
            return
        const focused = Window.activeFocusItem
        returnFocus = focused && !withinBar(focused) ? focused : null
        // Nothing to give back to: the page of the window takes it then.
        if (returnFocus === null)
            returnFocus = ApplicationWindow.contentItem
    }
    function withinBar(item) {
        for (let up = item; up; up = up.parent) {
            if (up === bar || up === Overlay.overlay)
                return true
        }
        return false
    }

    // F10 or Alt alone: to the first title, or back out of the bar.
    function toggleKeyboard() {
        // A menu the pointer opened closes, and gives the focus back itself.
        if (menuShown && !activeFocus && !menuByKeys) {
            closeMenus()
            return
        }
        if (activeFocus || menuByKeys) {
            closeMenus()
            giveFocusBack()
            return
        }
        if (count === 0)
            return
        noteReturnFocus()
        titleFrom(itemAt(count - 1), 1).forceActiveFocus(Qt.TabFocusReason)
    }

    function giveFocusBack() {
        const target = returnFocus
        returnFocus = null
        menuByKeys = false
        if (target && target.visible)
            target.forceActiveFocus()
        else
            ApplicationWindow.contentItem.forceActiveFocus()
    }

    function closeMenus() {
        for (let i = 0; i < count; ++i) {
            const menu = menuAt(i)
            if (menu && menu.visible)
                menu.dismiss()
        }
    }

    // Opens the title's menu from the keys, its first item current.
    function openByKeys(title) {
        if (!title.enabled || !title.menu)
            return
        noteReturnFocus()
        menuByKeys = true
        if (!title.menu.visible)
            title.triggered()
        Qt.callLater(bar.makeFirstCurrent, title.menu)
    }
    function openedByKeys(title) {
        noteReturnFocus()
        menuByKeys = true
        Qt.callLater(bar.makeFirstCurrent, title.menu)
    }
    function makeFirstCurrent(menu) {
        if (!menu || !menu.visible)
            return
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item && item.enabled && item.text !== undefined) {
                menu.currentIndex = i
                item.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }

    function menuShowing(menu) {
        shownMenus = shownMenus.filter(shown => shown !== menu).concat([menu])
    }
    function menuHiding(menu) {
        shownMenus = shownMenus.filter(shown => shown !== menu)
    }

    // A letter pressed in the innermost menu shown chooses the item it
    // marks, as Enter does, or opens the submenu the item holds; a disabled
    // item's letter, or one no item has, does nothing.
    function chooseByLetter(letter) {
        if (!menuShown)
            return
        const menu = shownMenus[shownMenus.length - 1]
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (!item || item.text === undefined || mnemonicLetter(item.text) !== letter)
                continue
            if (!item.enabled)
                return
            menu.currentIndex = i
            item.triggered()
            if (item.subMenu)
                Qt.callLater(bar.makeFirstCurrent, item.subMenu)
            return
        }
    }

    // Once a menu has closed: the focus goes back when no menu the keys
    // opened is left and no title holds it.
    function menuClosed() {
        Qt.callLater(() => {
                         for (let i = 0; i < count; ++i) {
                             const menu = menuAt(i)
                             if (menu && menu.visible)
                                 return
                         }
                         if (menuByKeys && !activeFocus)
                             giveFocusBack()
                         menuByKeys = false
                     })
    }

    function titleKey(title, event) {
        switch (event.key) {
        case Qt.Key_Left:
            titleFrom(title, -1).forceActiveFocus(Qt.TabFocusReason)
            break
        case Qt.Key_Right:
            titleFrom(title, 1).forceActiveFocus(Qt.TabFocusReason)
            break
        case Qt.Key_Down:
        case Qt.Key_Up:
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
            openByKeys(title)
            break
        case Qt.Key_Escape:
        case Qt.Key_Tab:
        case Qt.Key_Backtab:
            giveFocusBack()
            break
        default: {
            // A title's letter alone opens it while the bar has the focus.
            const letter = event.text.toUpperCase()
            for (let i = 0; letter !== "" && i < count; ++i) {
                if (mnemonicLetter(itemAt(i).text) === letter) {
                    openByKeys(itemAt(i))
                    event.accepted = true
                    return
                }
            }
            event.accepted = false
            return
        }
        }
        event.accepted = true
    }

    // The focus leaves the bar for something else (a click on the page).
    onActiveFocusChanged: {
        if (!activeFocus && !menuByKeys)
            returnFocus = null
    }

    MenuKeys {
        id: menuKeys

        window: bar.Window.window
        menuShown: bar.menuShown
        onAltTapped: bar.toggleKeyboard()
        onLetterPressed: letter => bar.chooseByLetter(letter)
    }

    Shortcut {
        sequence: "F10"
        onActivated: bar.toggleKeyboard()
    }

    Component.onCompleted: {
        if (menuSet)
            menuSet.buildBar(bar)
    }
}

import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium

// Alt as the window's own menu bar hears it: held while it is down, and a
// tap (which hands the keyboard to the bar) only when it went down and up
// alone. Alt with a letter opens a menu through its mnemonic; a tap after it
// would close that menu again at once.
//
// In a menu the bar shows, each item's letter, with Alt or without, chooses
// it: only an enabled item of the innermost menu shown, and underlined as
// the titles underline theirs.
Item {
    id: root

    // Room for a menu below its title: one pushed up over it would take
    // the click that opens it.
    width: 300
    height: 300

    MenuKeys {
        id: keys

        window: root.Window.window
    }
    SignalSpy {
        id: taps

        target: keys
        signalName: "altTapped"
    }
    // A mnemonic's shortcut, which takes Alt+F before any item hears it.
    Shortcut {
        id: mnemonic

        property int activations: 0

        sequence: "Alt+F"
        onActivated: ++activations
    }
    MouseArea {
        anchors.fill: parent
    }

    // A bar of two menus; what its items chose, in order. No letter is F:
    // Alt+F is the shortcut above.
    Component {
        id: barFixture

        Item {
            id: fixture

            property alias bar: bar
            property alias field: field
            property var chosen: []

            function choose(what) {
                chosen = chosen.concat([what])
            }

            anchors.fill: parent

            ListModel {
                id: recent

                ListElement {
                    name: "a&b.txt"
                }
            }
            MenuSet {
                id: set

                MenuSetMenu {
                    title: "&Edit"

                    MenuSetItem {
                        text: "&Copy"
                        onTriggered: fixture.choose("Copy")
                    }
                    MenuSetItem {
                        text: "Cu&t"
                        enabled: false
                        onTriggered: fixture.choose("Cut")
                    }
                    MenuSetItem {
                        text: "Select &All"
                        onTriggered: fixture.choose("Select All")
                    }
                    // The letter of the title beside.
                    MenuSetItem {
                        text: "Pre&view"
                        onTriggered: fixture.choose("Preview")
                    }
                    MenuSetSeparator {}
                    MenuSetMenu {
                        title: "&Recent"

                        MenuSetRows {
                            model: recent
                            textRole: "name"
                            onTriggered: (index, row) => fixture.choose(row.name)
                        }
                        MenuSetItem {
                            text: "C&lear"
                            onTriggered: fixture.choose("Clear")
                        }
                    }
                }
                MenuSetMenu {
                    title: "&View"

                    MenuSetItem {
                        text: "&Zoom"
                        onTriggered: fixture.choose("Zoom")
                    }
                }
            }
            InWindowMenuBar {
                id: bar

                width: parent.width
                menuSet: set
            }
            TextInput {
                id: field

                y: 60
                width: parent.width
                height: 20
            }
        }
    }

    TestCase {
        name: "MenuKeys"
        when: windowShown

        function init() {
            taps.clear()
            mnemonic.activations = 0
            // Away from the titles: a title under the pointer takes part
            // in what the bar opens.
            mouseMove(root, root.width / 2, root.height - 10)
        }

        function test_altAloneIsATap() {
            keyPress(Qt.Key_Alt)
            verify(keys.altHeld)
            keyRelease(Qt.Key_Alt)
            verify(!keys.altHeld)
            compare(taps.count, 1)
        }

        // Whatever comes between the press and the release of Alt.
        function test_altWithSomethingElseIsNoTap_data() {
            return [{"tag": "a letter", "between": () => keyClick(Qt.Key_X, Qt.AltModifier)},
                    {"tag": "a mnemonic's shortcut", "between": () => keyClick(Qt.Key_F, Qt.AltModifier)},
                    {"tag": "a click", "between": () => mouseClick(root, 50, 50)}]
        }
        function test_altWithSomethingElseIsNoTap(data) {
            keyPress(Qt.Key_Alt)
            data.between()
            keyRelease(Qt.Key_Alt)
            verify(!keys.altHeld)
            compare(taps.count, 0)
        }

        // ---- the items' letters ----

        function makeBar() {
            const made = createTemporaryObject(barFixture, root)
            verify(made !== null)
            made.field.forceActiveFocus()
            return made
        }

        function titleOf(bar, title) {
            for (let i = 0; i < bar.count; ++i) {
                if (bar.menuAt(i).title === title)
                    return i
            }
            fail("no title " + title)
        }

        // Opens a title's menu by its keys (Alt and its letter) or by a click.
        function openMenu(bar, title, how) {
            const index = titleOf(bar, title)
            if (how === "keys") {
                keyPress(Qt.Key_Alt)
                keyClick(bar.mnemonicLetter(title).charCodeAt(0), Qt.AltModifier)
                keyRelease(Qt.Key_Alt)
            } else {
                // A title made a moment ago is laid out at the next frame.
                tryVerify(() => bar.itemAt(index).width > 0, 5000, "the title is never laid out")
                // The pointer reaches the title before it presses, as a
                // person's does: a press out of nowhere leaves the menu shut.
                mouseMove(bar.itemAt(index))
                mouseClick(bar.itemAt(index))
            }
            tryCompare(bar.menuAt(index), "opened", true)
            return bar.menuAt(index)
        }

        // The submenu an item opens, by its title.
        function submenuOf(menu, title) {
            for (let i = 0; i < menu.count; ++i) {
                if (menu.menuAt(i) && menu.menuAt(i).title === title)
                    return menu.menuAt(i)
            }
            fail("no submenu " + title)
        }

        function pressLetter(key, alt) {
            if (alt) {
                keyPress(Qt.Key_Alt)
                keyClick(key, Qt.AltModifier)
                keyRelease(Qt.Key_Alt)
            } else {
                keyClick(key)
            }
        }

        function closeAll(bar) {
            bar.closeMenus()
            tryVerify(() => !bar.menuShown, 5000, "a menu stays open")
        }

        // keys: the letters pressed in the open menu, in order; chosen: what
        // the items chose; shown: the title of the menu left open, "" for none.
        function test_anItemsLetter_data() {
            return [
                {"tag": "its letter, opened by keys", "open": "keys", "alt": false, "keys": [Qt.Key_C],
                 "chosen": ["Copy"], "shown": ""},
                {"tag": "its letter, opened by a click", "open": "click", "alt": false, "keys": [Qt.Key_C],
                 "chosen": ["Copy"], "shown": ""},
                {"tag": "Alt and its letter, opened by keys", "open": "keys", "alt": true, "keys": [Qt.Key_C],
                 "chosen": ["Copy"], "shown": ""},
                {"tag": "Alt and its letter, opened by a click", "open": "click", "alt": true, "keys": [Qt.Key_C],
                 "chosen": ["Copy"], "shown": ""},
                {"tag": "a letter inside the text", "open": "keys", "alt": false, "keys": [Qt.Key_A],
                 "chosen": ["Select All"], "shown": ""},
                {"tag": "Alt and the letter another title has too", "open": "keys", "alt": true,
                 "keys": [Qt.Key_V], "chosen": ["Preview"], "shown": ""},
                {"tag": "a disabled item's letter", "open": "keys", "alt": false, "keys": [Qt.Key_T],
                 "chosen": [], "shown": "&Edit"},
                {"tag": "Alt and a disabled item's letter", "open": "click", "alt": true, "keys": [Qt.Key_T],
                 "chosen": [], "shown": "&Edit"},
                {"tag": "the letter of an item in another menu", "open": "keys", "alt": false, "keys": [Qt.Key_Z],
                 "chosen": [], "shown": "&Edit"},
                {"tag": "Alt and the letter of an item in another menu", "open": "keys", "alt": true,
                 "keys": [Qt.Key_Z], "chosen": [], "shown": "&Edit"},
                {"tag": "a letter no item has", "open": "keys", "alt": false, "keys": [Qt.Key_Q], "chosen": [],
                 "shown": "&Edit"},
                {"tag": "a submenu's letter, then its item's", "open": "keys", "alt": false,
                 "keys": [Qt.Key_R, Qt.Key_L], "chosen": ["Clear"], "shown": ""},
                {"tag": "a letter of the menu under the submenu", "open": "keys", "alt": false,
                 "keys": [Qt.Key_R, Qt.Key_C], "chosen": [], "shown": "&Recent"},
                {"tag": "an ampersand in a row's text", "open": "click", "alt": false,
                 "keys": [Qt.Key_R, Qt.Key_B], "chosen": [], "shown": "&Recent"},
            ]
        }
        function test_anItemsLetter(data) {
            const made = makeBar()
            const bar = made.bar
            const edit = openMenu(bar, "&Edit", data.open)
            const recent = submenuOf(edit, "&Recent")
            for (const key of data.keys) {
                pressLetter(key, data.alt)
                if (key === Qt.Key_R)
                    tryCompare(recent, "opened", true)
            }
            compare(made.chosen, data.chosen)
            const shown = bar.shownMenus.map(menu => menu.title)
            if (data.shown === "") {
                tryVerify(() => !bar.menuShown, 5000, "still shown: " + shown)
            } else {
                compare(shown[shown.length - 1], data.shown)
                verify(recent.visible === (data.shown === "&Recent"))
                verify(edit.visible)
                closeAll(bar)
            }
        }

        // Alt alone in a menu shown closes it, as Esc does: the keys give
        // the focus back to where it was (the click on a title took it
        // already). Alt no longer closes the menu as it goes down.
        function test_altAloneClosesTheMenu_data() {
            return [{"tag": "opened by keys", "open": "keys", "focusBack": true},
                    {"tag": "opened by a click", "open": "click", "focusBack": false}]
        }
        function test_altAloneClosesTheMenu(data) {
            const made = makeBar()
            const edit = openMenu(made.bar, "&Edit", data.open)
            keyPress(Qt.Key_Alt)
            verify(edit.visible, "Alt going down closed the menu")
            keyRelease(Qt.Key_Alt)
            tryVerify(() => !made.bar.menuShown, 5000, "the menu stays open")
            if (data.focusBack)
                tryVerify(() => made.field.activeFocus, 5000, "the focus is not back")
            compare(made.chosen, [])
        }

        // With no menu shown the letters are the page's.
        function test_theLettersAreThePagesWithNoMenuShown() {
            const made = makeBar()
            const edit = openMenu(made.bar, "&Edit", "click")
            closeAll(made.bar)
            made.field.forceActiveFocus()
            keyClick(Qt.Key_C)
            keyClick(Qt.Key_Z)
            compare(made.field.text, "cz")
            compare(made.chosen, [])
            verify(!edit.visible)
        }

        // The labels of a menu's items: the letter underlined as the titles'
        // are, while the keys work the bar or Alt is held.
        function test_theItemsUnderlineTheirLetters_data() {
            return [
                {"tag": "opened by keys", "open": "keys", "alt": false, "underlined": true},
                {"tag": "opened by a click", "open": "click", "alt": false, "underlined": false},
                {"tag": "opened by a click, Alt held", "open": "click", "alt": true, "underlined": true},
            ]
        }
        function test_theItemsUnderlineTheirLetters(data) {
            const made = makeBar()
            const edit = openMenu(made.bar, "&Edit", data.open)
            if (data.alt)
                keyPress(Qt.Key_Alt)
            const copy = edit.itemAt(0)
            compare(copy.text, "&Copy")
            compare(copy.contentItem.text, "&Copy")
            compare(copy.contentItem.mnemonicVisible, data.underlined)
            compare(made.bar.itemAt(0).contentItem.mnemonicVisible, data.underlined)
            if (data.alt)
                keyRelease(Qt.Key_Alt)
            closeAll(made.bar)
        }

        // Read out without the letter's marker; a row's own "&" stays.
        function test_theAccessibleNamesHaveNoMarker() {
            const made = makeBar()
            const edit = openMenu(made.bar, "&Edit", "keys")
            const names = []
            for (let i = 0; i < edit.count; ++i) {
                const item = edit.itemAt(i)
                if (item.text !== undefined)
                    names.push(item.Accessible.name)
            }
            compare(names, ["Copy", "Cut", "Select All", "Preview", "Recent"])
            pressLetter(Qt.Key_R, false)
            const recent = submenuOf(edit, "&Recent")
            tryCompare(recent, "opened", true)
            compare([recent.itemAt(0).Accessible.name, recent.itemAt(1).Accessible.name], ["a&b.txt", "Clear"])
            compare(recent.itemAt(0).text, "a&&b.txt")
            closeAll(made.bar)
        }

        function test_theMnemonicStillActs() {
            keyPress(Qt.Key_Alt)
            keyClick(Qt.Key_F, Qt.AltModifier)
            keyRelease(Qt.Key_Alt)
            compare(mnemonic.activations, 1)
        }
    }
}

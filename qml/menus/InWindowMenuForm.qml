import QtQml
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl as Impl
import QtQuick.Controls.Universal as Styled
import Oscillarium

// The menus, items, separators and rows of an InWindowMenuBar, and the form
// through which MenuSet.build() makes and places them in that bar. Made by
// the bar when its set first builds.
//
// Each item's text carries its letter ("&Quit"): the letter is underlined
// as the bar's titles underline theirs, and pressing it in the open menu
// chooses the item (the bar's chooseByLetter()); the item's accessible name
// is the text without the marker.
QtObject {
    id: menuForm

    // The InWindowMenuBar the menus go to.
    property MenuBar bar: null

    // An item's text, its letter underlined while the bar shows letters
    // (lettersShown), beside the submenu's arrow where there is one.
    component ItemLabel: Impl.MnemonicLabel {
        required property MenuItem control
        property bool lettersShown: false

        text: control.text
        font: control.font
        mnemonicVisible: lettersShown
        rightPadding: control.subMenu && control.arrow ? control.arrow.width + control.spacing : 0
        verticalAlignment: Text.AlignVCenter
        color: control.enabled ? control.Styled.Universal.baseHighColor : control.Styled.Universal.baseLowColor
    }

    readonly property Component menuComponent: Component {
        // Its opener follows the enabled rule (appendMenu, appendTopMenu):
        // a disabled opener keeps the menu shut.
        Menu {
            property MenuSetMenu description
            // The description may go before the bar does (both die with
            // their owner): read it only while it exists.
            title: description ? description.title : ""

            // The bar's letters go to the innermost menu shown.
            onAboutToShow: menuForm.bar.menuShowing(this)
            onAboutToHide: menuForm.bar.menuHiding(this)
            // A menu the keys opened gives the focus back as it closes.
            onClosed: menuForm.bar.menuClosed()

            // The items that open submenus.
            delegate: MenuItem {
                id: opener
                contentItem: ItemLabel {
                    control: opener
                    lettersShown: menuForm.bar.lettersShown
                }
                Accessible.name: menuForm.bar.withoutMnemonic(text)
                Accessible.onPressAction: opener.triggered()
                Keys.onPressed: event => menuForm.itemKey(opener, event)
            }
        }
    }
    readonly property Component itemComponent: Component {
        MenuItem {
            id: item
            property MenuSetItem description
            // The item's keys: shown at its right end, and read out as the
            // key binding of its press action.
            readonly property var shortcut: description && description.shortcut !== undefined ? description.shortcut
                                                                                               : ""
            text: description ? description.text : ""
            enabled: description ? description.enabled : false
            // The item's key sequence at its right end, as native menus
            // show it.
            rightPadding: padding + (keys.nativeText !== "" ? shortcutText.implicitWidth + 2 * spacing : 0)
            contentItem: ItemLabel {
                control: item
                lettersShown: menuForm.bar.lettersShown
            }
            onTriggered: description.trigger()
            Accessible.name: menuForm.bar.withoutMnemonic(text)
            Accessible.onPressAction: item.triggered()
            Keys.onPressed: event => menuForm.itemKey(item, event)

            // Only for its text: the action carries the shortcut.
            Shortcut {
                id: keys
                enabled: false
                sequence: item.shortcut
            }
            Text {
                id: shortcutText
                objectName: "shortcutText"
                anchors.right: parent.right
                anchors.rightMargin: item.padding
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                text: keys.nativeText
                font: item.font
                color: item.enabled ? Styled.Universal.baseMediumColor : Styled.Universal.baseLowColor
            }
        }
    }
    readonly property Component separatorComponent: Component {
        MenuSeparator {}
    }
    readonly property Component rowsComponent: Component {
        Instantiator {
            id: rows
            property MenuSetRows description
            property Menu menu
            property var first
            model: description ? description.model : null
            delegate: MenuItem {
                id: rowItem
                required property int index
                required property var model
                text: rows.description ? rows.description.textOf(model) : ""
                enabled: rows.description ? rows.description.enabled : false
                contentItem: ItemLabel {
                    control: rowItem
                    lettersShown: menuForm.bar.lettersShown
                }
                onTriggered: rows.description.triggered(index, model)
                Accessible.name: menuForm.bar.withoutMnemonic(text)
                Accessible.onPressAction: rowItem.triggered()
                Keys.onPressed: event => menuForm.itemKey(rowItem, event)
            }
            // A moved row moves the instantiator's object but tells nobody:
            // once the move is done, each entry goes back to its row's place.
            property Connections moves: Connections {
                target: rows.model
                ignoreUnknownSignals: true
                function onRowsMoved() {
                    Qt.callLater(rows.placeEntries)
                }
            }
            function placeEntries() {
                for (let i = 0; i < count; ++i) {
                    const object = objectAt(i)
                    for (let j = 0; j < menu.count; ++j) {
                        if (menu.itemAt(j) === object) {
                            if (j !== first() + i)
                                menu.moveItem(j, first() + i)
                            break
                        }
                    }
                }
            }
            onObjectAdded: (index, object) => menu.insertItem(first() + index, object)
            onObjectRemoved: (index, object) => {
                for (let i = 0; i < menu.count; ++i) {
                    if (menu.itemAt(i) === object) {
                        menu.takeItem(i)
                        return
                    }
                }
            }
        }
    }

    // Enter on a menu's item chooses it, as a click does. (Left and Right
    // are the menu's own: they go on to the menu of the title beside, or
    // into and out of a submenu.)
    function itemKey(item, event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
            item.triggered()
        else
            event.accepted = false
    }

    // The calls MenuSet.build() makes of a form.
    function createMenu(description) {
        return menuForm.menuComponent.createObject(bar, {
                                                  "description": description
                                              })
    }
    function createItem(description) {
        return menuForm.itemComponent.createObject(bar, {
                                                  "description": description
                                              })
    }
    function createSeparator() {
        return menuForm.separatorComponent.createObject(bar)
    }
    function createRows(description, menu, first) {
        return menuForm.rowsComponent.createObject(menu, {
                                                  "description": description,
                                                  "menu": menu,
                                                  "first": first
                                              })
    }
    function appendItem(menu, object) {
        menu.addItem(object)
    }
    function appendMenu(menu, submenu, description) {
        menu.addMenu(submenu)
        // The item that opens the submenu follows its enabled rule.
        const opener = menu.itemAt(menu.count - 1)
        opener.enabled = Qt.binding(() => description.enabled)
    }
    function appendTopMenu(menu, description) {
        bar.addMenu(menu)
        const opener = bar.itemAt(bar.count - 1)
        opener.enabled = Qt.binding(() => description.enabled)
    }
    // A menu's items are made as it first opens: the bar shows only the
    // titles, and most runs open few menus.
    function fillWhenShown(menu, fill) {
        const once = () => {
            menu.aboutToShow.disconnect(once)
            fill()
        }
        menu.aboutToShow.connect(once)
    }
}

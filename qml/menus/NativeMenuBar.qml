import QtQml
import QtQuick
import Qt.labs.platform as Native
import Oscillarium

// The menus of a MenuSet in the desktop's own menu bar (Qt Labs Platform),
// where the desktop shows one. Built once, from the set given at creation.
Native.MenuBar {
    id: bar

    // A MenuSet (typed loosely: the set makes its bars itself).
    property QtObject menuSet: null

    readonly property Component menuComponent: Component {
        Native.Menu {
            property MenuSetMenu description
            // The description may go before the bar does (both die with
            // their owner): read it only while it exists.
            title: description ? description.title : ""
            enabled: description ? description.enabled : false
        }
    }
    readonly property Component itemComponent: Component {
        Native.MenuItem {
            property MenuSetItem description
            text: description ? description.text : ""
            shortcut: description ? description.shortcut : undefined
            enabled: description ? description.enabled : false
            onTriggered: description.trigger()
        }
    }
    readonly property Component separatorComponent: Component {
        Native.MenuSeparator {}
    }
    readonly property Component rowsComponent: Component {
        Instantiator {
            id: rows
            property MenuSetRows description
            property Native.Menu menu
            property var first
            model: description ? description.model : null
            delegate: Native.MenuItem {
                required property int index
                required property var model
                text: rows.description ? rows.description.textOf(model) : ""
                enabled: rows.description ? rows.description.enabled : false
                onTriggered: rows.description.triggered(index, model)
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
                    if (menu.items[first() + i] !== object) {
                        menu.removeItem(object)
                        menu.insertItem(first() + i, object)
                    }
                }
            }
            onObjectAdded: (index, object) => menu.insertItem(first() + index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }

    // The form MenuSet.build() works through.
    readonly property QtObject form: QtObject {
        function createMenu(description) {
            return bar.menuComponent.createObject(bar, {
                                                      "description": description
                                                  })
        }
        function createItem(description) {
            return bar.itemComponent.createObject(bar, {
                                                      "description": description
                                                  })
        }
        function createSeparator() {
            return bar.separatorComponent.createObject(bar)
        }
        function createRows(description, menu, first) {
            return bar.rowsComponent.createObject(menu, {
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
        }
        function appendTopMenu(menu, description) {
            bar.addMenu(menu)
        }
        // At once: the desktop reads a native menu's items before it opens
        // (their keys, a global menu's search).
        function fillWhenShown(menu, fill) {
            fill()
        }
    }

    function makeForm() {
        return form
    }

    Component.onCompleted: {
        if (menuSet)
            menuSet.buildBar(bar)
    }
}

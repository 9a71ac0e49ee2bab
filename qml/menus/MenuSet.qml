import QtQml
import QtQuick.Controls
import Oscillarium

// The menus of a window, described once and shown in either form: the
// desktop's native menu bar (NativeMenuBar) or a menu bar inside the window
// (InWindowMenuBar) where the desktop shows none. With `window` set, the
// set builds the form Oscillarium.nativeMenuBar chooses for that window
// when it is created; `menuBar` is the bar it built. While `deferred` is
// true a bar stays empty: its titles come once the set is no longer
// deferred.
QtObject {
    id: set

    default property list<MenuSetMenu> menus
    property ApplicationWindow window: null
    property bool nativeForm: Oscillarium.nativeMenuBar
    property QtObject menuBar: null
    property bool deferred: false
    // The bars that asked to be built while the set was deferred.
    property var waitingBars: []

    onDeferredChanged: {
        if (deferred)
            return
        const bars = waitingBars
        waitingBars = []
        for (let i = 0; i < bars.length; ++i)
            buildBar(bars[i])
    }

    readonly property Component inWindowComponent: Component {
        InWindowMenuBar {}
    }

    Component.onCompleted: {
        if (!window)
            return
        if (nativeForm) {
            // By address: only a desktop with a native menu bar loads its
            // module (Qt Labs Platform).
            const nativeComponent = Qt.createComponent("NativeMenuBar.qml")
            menuBar = nativeComponent.createObject(window, {
                                                       "menuSet": set,
                                                       "window": window
                                                   })
        } else {
            menuBar = inWindowComponent.createObject(window, {
                                                         "menuSet": set
                                                     })
            window.menuBar = menuBar
        }
    }

    // Builds the menus in a bar of either form, through the form the bar
    // makes (makeForm()), now or once the set is no longer deferred.
    function buildBar(bar) {
        if (deferred) {
            waitingBars = waitingBars.concat([bar])
            return
        }
        const form = bar.makeForm()
        if (form)
            build(form)
    }

    // Builds the menus through a form, which makes and places the objects
    // of its kind of menu:
    //   createMenu(menu description), createItem(item description),
    //   createSeparator(), createRows(rows description, menu, first) where
    //   first() is the menu position of the block's first row,
    //   appendItem(menu, object), appendMenu(menu, submenu, description),
    //   appendTopMenu(menu, description), and fillWhenShown(menu, fill),
    //   which calls fill() once before the menu first shows. A submenu is
    //   filled with the menu it is in.
    function build(form) {
        for (let i = 0; i < menus.length; ++i) {
            const description = menus[i]
            const menu = form.createMenu(description)
            form.fillWhenShown(menu, () => fill(form, menu, description.entries))
            form.appendTopMenu(menu, description)
        }
    }

    function fill(form, menu, entries) {
        // How many menu items each entry before the current one holds now:
        // rows come and go, and later rows blocks insert behind them.
        const sizes = []
        for (let i = 0; i < entries.length; ++i) {
            const entry = entries[i]
            const before = sizes.slice()
            const first = () => before.reduce((sum, size) => sum + size(), 0)
            switch (entry.kind) {
            case "item":
                form.appendItem(menu, form.createItem(entry))
                sizes.push(() => 1)
                break
            case "separator":
                form.appendItem(menu, form.createSeparator())
                sizes.push(() => 1)
                break
            case "menu": {
                const submenu = form.createMenu(entry)
                fill(form, submenu, entry.entries)
                form.appendMenu(menu, submenu, entry)
                sizes.push(() => 1)
                break
            }
            case "rows": {
                const rows = form.createRows(entry, menu, first)
                sizes.push(() => rows.count)
                break
            }
            default:
                console.warn("MenuSet: no menu entry of kind " + entry.kind)
            }
        }
    }
}

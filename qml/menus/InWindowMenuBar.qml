import QtQml
import QtQuick
import QtQuick.Controls
import Oscillarium

// The menus of a MenuSet as a menu bar inside the window (the window's
// menuBar), for desktops that show no menu bar of their own. Built once,
// from the set given at creation: the titles as the set builds (at once,
// unless it is deferred), each menu's items as it first opens. The menus
// themselves are made through InWindowMenuForm, whose document loads only
// then: a bar without titles is all the window's first frame needs.
//
// Every bar item and menu item can also be chosen through its accessible
// press action, as a screen reader or a test does.
MenuBar {
    id: bar

    // A MenuSet (typed loosely: the set makes its bars itself).
    property QtObject menuSet: null

    delegate: MenuBarItem {
        id: barItem

        // Not hovered while its own menu shows. The bar keeps opening menus
        // on hover when a menu closes with the pointer on its title (Esc):
        // the next title the pointer reached opened its menu, and the click
        // meant to open it closed it again.
        hoverEnabled: !(menu && menu.visible)
        // Qt 6.4 reports a title of the bar with the role "menu bar" (and
        // keeps it whatever Accessible.role says), named by its text.
        Accessible.onPressAction: barItem.triggered()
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

    Component.onCompleted: {
        if (menuSet)
            menuSet.buildBar(bar)
    }
}

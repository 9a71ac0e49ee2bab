import QtQuick
import QtQuick.Controls
import Oscillarium

// One tab's content in the main window's page stack: builds the tab's frame
// without blocking the window, and keeps an error that the session reports
// before the page exists (a file that fails to open at once) to show it
// once the page, and with it its message box, is there. An error makes the
// page of a tab not shown yet: the user is told at once, not when the tab
// is next looked at.
Loader {
    id: loader

    required property Session session
    // The row of the session in the window's list; for the window.
    required property int index

    // The last error reported before the page had loaded.
    property string errTitle
    property string errMessage
    property string errDetails
    // Within takeFocus(): the focus it moves is its own doing.
    property bool taking: false

    // The page shown holds the keyboard: the control it had when last
    // shown, else its first control. The stack only hides the pages it does
    // not show, and a hidden page kept the focus: keys went on acting on it
    // (a list's value changed on a page out of sight).
    // A popup that holds the keyboard (a message box, a menu, a dialog)
    // keeps it; the page takes it once the popup gives it back.
    function takeFocus() {
        if (taking || inPopup(Window.activeFocusItem))
            return
        taking = true
        forceActiveFocus()
        if (holdsOnlyFrame(Window.activeFocusItem)) {
            const first = nextItemInFocusChain(true)
            if (first && holds(first))
                first.forceActiveFocus()
            else if (item)
                item.forceActiveFocus() // a page without controls: read out as the page
        }
        taking = false
    }

    // Whether the item is the frame around the page or the page's root,
    // which take the focus but act on no key.
    function holdsOnlyFrame(target) {
        const page = item ? item.contentLoader : null
        return target === loader || target === item || (page !== null && (target === page || target === page.item))
    }

    function holds(target) {
        for (let up = target; up; up = up.parent) {
            if (up === loader)
                return true
        }
        return false
    }

    function inPopup(target) {
        for (let up = target; up; up = up.parent) {
            if (up === Overlay.overlay)
                return true
        }
        return false
    }

    // Whether the item lies on the page of another tab, which is hidden.
    function inOtherTab(target) {
        for (let up = target; up; up = up.parent) {
            if (up.parent === loader.parent)
                return up !== loader
        }
        return false
    }

    function pageReady() {
        return status === Loader.Ready && item.pageReady()
    }

    // A kept error needs the page, whose message box tells it.
    function makePageForError() {
        if (errTitle !== "" && status === Loader.Ready)
            item.makePage()
    }

    // The page hears the error kept for it, once.
    function passErrorOn() {
        if (errTitle === "" || !pageReady())
            return
        const title = errTitle
        errTitle = ""
        session.showError(title, errMessage, errDetails)
    }

    asynchronous: true
    // By address, so that the frame's documents are compiled when a tab
    // loads, not with the window that holds the tabs.
    Component.onCompleted: setSource("TabContainer.qml", {
                                         "session": loader.session
                                     })
    // A tab that goes while its frame's document still loads drops the load:
    // its end would make the frame in a context that no longer exists.
    Component.onDestruction: source = ""

    // A page made with the frame is there now; else an error kept meanwhile
    // makes it.
    onLoaded: {
        makePageForError()
        passErrorOn()
        if (visible)
            takeFocus()
    }

    onVisibleChanged: {
        if (visible)
            takeFocus()
    }

    // The focus given back into a hidden page (a dialog or a message box
    // closed returns it to where the window had it, a hidden page's own
    // code asked for it) comes to the page shown; given back to this
    // page's frame alone, it goes on to the page's first control.
    Connections {
        target: loader.visible ? loader.Window.window : null

        function onActiveFocusItemChanged() {
            const focused = loader.Window.activeFocusItem
            if (!loader.taking && (loader.inOtherTab(focused) || loader.holdsOnlyFrame(focused)))
                loader.takeFocus()
        }
    }

    Connections {
        target: loader.status === Loader.Ready ? loader.item.contentLoader : null

        // The page made after the frame: its first control takes the
        // keyboard the frame held.
        function onLoaded() {
            loader.passErrorOn()
            if (loader.visible && loader.holdsOnlyFrame(loader.Window.activeFocusItem))
                loader.takeFocus()
        }
    }

    Connections {
        target: loader.session

        function onShowError(title, message, details) {
            if (loader.pageReady())
                return
            loader.errTitle = title
            loader.errMessage = message
            loader.errDetails = details
            loader.makePageForError()
        }
    }
}

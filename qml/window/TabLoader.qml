import QtQuick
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
    }

    Connections {
        target: loader.status === Loader.Ready ? loader.item.contentLoader : null

        function onLoaded() {
            loader.passErrorOn()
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

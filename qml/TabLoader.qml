import QtQuick
import Oscillarium

// One tab's content in the main window's page stack: builds the tab's frame
// without blocking the window, and keeps an error that the session reports
// before the frame exists (a file that fails to open at once) to show it
// once the frame, and with it the page's message box, is there.
Loader {
    id: loader

    required property Session session
    // The row of the session in the window's list; for the window.
    required property int index

    // The last error reported before the frame had loaded.
    property string errTitle
    property string errMessage
    property string errDetails

    asynchronous: true
    // By address, so that the frame's documents are compiled when a tab
    // loads, not with the window that holds the tabs.
    Component.onCompleted: setSource("TabContainer.qml", {
                                         "session": loader.session
                                     })
    // A tab that goes while its frame's document still loads drops the load:
    // its end would make the frame in a context that no longer exists.
    Component.onDestruction: source = ""

    onLoaded: {
        // The page was made with the frame: it hears this one.
        if (errTitle !== "")
            session.showError(errTitle, errMessage, errDetails)
    }

    Connections {
        target: loader.session

        function onShowError(title, message, details) {
            if (loader.status === Loader.Ready)
                return
            loader.errTitle = title
            loader.errMessage = message
            loader.errDetails = details
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtTest
import Oscillarium
import OscillariumTest

// A session's errors reach the user in its page's message box: the tab
// loader keeps the last one reported before the page exists and shows it
// once it does; the page shows every later one itself.
Item {
    id: root

    width: 900
    height: Theme.em(40)

    Item {
        id: stage

        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "TabErrors"
        when: windowShown

        Component {
            id: loaderComponent

            TabLoader {}
        }

        SignalSpy {
            id: errorSpy

            signalName: "showError"
        }

        property var sessions: []

        property var loaders: []

        function cleanup() {
            // A frame or console still being made when the run ends would
            // outlive the engine.
            for (const loader of loaders) {
                if (!loader)
                    continue
                tryVerify(() => loader.status !== Loader.Loading, 10000, "the frame was not made")
                if (loader.item)
                    tryVerify(() => loader.item.consoleLoader.status !== Loader.Loading, 10000, "the console was not made")
            }
            loaders = []
            errorSpy.target = null
            errorSpy.clear()
            for (const session of sessions)
                session.close()
            sessions = []
        }

        // A tab loader for a new session, still building its frame; shown
        // unless the tab is one the window does not show.
        function makeLoader(shown) {
            const session = TestHelper.addSession("Errors", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            sessions.push(session)
            errorSpy.target = session
            const loader = createTemporaryObject(loaderComponent, stage, {
                                                     "session": session,
                                                     "index": 0,
                                                     "width": stage.width,
                                                     "height": stage.height,
                                                     "visible": shown !== false
                                                 })
            verify(loader !== null)
            loaders.push(loader)
            compare(loader.status, Loader.Loading)
            return loader
        }

        function waitForPage(loader) {
            tryCompare(loader, "status", Loader.Ready)
            const page = loader.item.contentLoader.item
            verify(page !== null)
            return page
        }

        // The items of the open message box, found in the window's overlay.
        function itemsBelow(item, found) {
            found = found || []
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (!child.visible)
                    continue
                found.push(child)
                itemsBelow(child, found)
            }
            return found
        }

        function shownTexts() {
            return itemsBelow(stage.Overlay.overlay).filter(item => item instanceof Text && item.text !== "").map(
                        item => item.text)
        }

        function pressOk() {
            const buttons = itemsBelow(stage.Overlay.overlay).filter(item => typeof item.clicked === "function"
                                                                     && item.text === "OK")
            compare(buttons.length, 1, "no OK button shown")
            mouseClick(buttons[0])
        }

        function compareDialog(dialog, title, text, informativeText) {
            compare(dialog.visible, true)
            compare(dialog.title, title)
            compare(dialog.text, text)
            compare(dialog.informativeText, informativeText)
        }

        function test_twoEarlyErrorsGiveOneMessageBoxWithTheLast() {
            const loader = makeLoader()
            loader.session.showError("Open Failed", "first message", "first details")
            loader.session.showError("Write Failed", "second message", "second details")
            compare(loader.errTitle, "Write Failed")
            const page = waitForPage(loader)
            // Replayed once, to the page's dialog.
            compare(errorSpy.count, 3)
            compare(Array.from(errorSpy.signalArguments[2]), ["Write Failed", "second message", "second details"])
            compareDialog(page.errorDialog, "Write Failed", "second message", "second details")
            // The texts stay kept.
            compare(loader.errMessage, "second message")
            compare(loader.errDetails, "second details")
        }

        // A tab the window does not show makes its frame, but neither its
        // page nor its console; they are made as the tab shows.
        function test_aHiddenTabMakesItsPageAsItShows() {
            const loader = makeLoader(false)
            tryCompare(loader, "status", Loader.Ready)
            const frame = loader.item
            compare(frame.contentLoader.item, null)
            compare(frame.consoleLoader.item, null)

            loader.visible = true
            const page = frame.contentLoader.item
            verify(page !== null)
            tryVerify(() => frame.consoleLoader.item !== null, 10000, "the console was not made")
            // Hidden again, the page stays.
            loader.visible = false
            compare(frame.contentLoader.item, page)
        }

        // An error in a tab not shown makes its page, whose box tells the
        // user at once.
        function test_anErrorMakesAHiddenTabsPageAndShowsItsBox() {
            const loader = makeLoader(false)
            tryCompare(loader, "status", Loader.Ready)
            const frame = loader.item
            compare(frame.contentLoader.item, null)
            loader.session.showError("Open Failed", "The file could not be opened.", "/data/run1.otdb")
            const page = frame.contentLoader.item
            verify(page !== null, "the error made no page")
            compare(loader.errTitle, "")
            compare(errorSpy.count, 2)
            compareDialog(page.errorDialog, "Open Failed", "The file could not be opened.", "/data/run1.otdb")
        }

        // A request for the page of a tab not shown makes the page.
        function test_aRequestMakesAHiddenTabsPage() {
            const loader = makeLoader(false)
            tryCompare(loader, "status", Loader.Ready)
            const frame = loader.item
            compare(frame.contentLoader.item, null)
            frame.footer.requestedTool("tools.telemetry")
            verify(frame.contentLoader.item !== null)
            compare(frame.pageReady(), true)
        }

        function test_anEarlyErrorWithoutTitleIsNotReplayed() {
            const loader = makeLoader()
            loader.session.showError("Open Failed", "first message", "first details")
            loader.session.showError("", "no title", "")
            const page = waitForPage(loader)
            compare(errorSpy.count, 2)
            compare(page.errorDialog.visible, false)
            compare(page.errorDialog.box, null)
        }

        function test_anErrorAfterLoadingIsShownOnce() {
            const loader = makeLoader()
            const page = waitForPage(loader)
            loader.session.showError("Rename Failed", "The telemetry file was not renamed.",
                                     "The selected file already exists or could not be created.")
            compare(errorSpy.count, 1)
            compare(loader.errTitle, "")
            compareDialog(page.errorDialog, "Rename Failed", "The telemetry file was not renamed.",
                          "The selected file already exists or could not be created.")
            // Nothing comes back later.
            wait(50)
            compare(errorSpy.count, 1)
        }

        function test_theMessageBox() {
            const loader = makeLoader()
            const page = waitForPage(loader)
            const dialog = page.errorDialog
            // Made at the first error only.
            compare(dialog.box, null)

            loader.session.showError("Write Failed", "The file was not written.", "")
            compareDialog(dialog, "Write Failed", "The file was not written.", "")
            // The window takes no input while it shows, and only an answer
            // closes it.
            compare(dialog.box.modal, true)
            compare(dialog.box.closePolicy, Popup.CloseOnEscape)
            const box = dialog.box
            tryVerify(() => shownTexts().indexOf("The file was not written.") >= 0, 5000, shownTexts().join(" | "))
            // The title and the message only, beside the button.
            compare(shownTexts().filter(text => text !== "OK").sort(), ["The file was not written.", "Write Failed"])

            pressOk()
            tryCompare(dialog, "visible", false)

            // The next error opens it again with its own texts.
            loader.session.showError("Open Failed", "The file could not be opened.", "/data/run1.otdb")
            compareDialog(dialog, "Open Failed", "The file could not be opened.", "/data/run1.otdb")
            tryVerify(() => shownTexts().indexOf("/data/run1.otdb") >= 0, 5000, shownTexts().join(" | "))
            compare(shownTexts().filter(text => text !== "OK").sort(),
                    ["/data/run1.otdb", "Open Failed", "The file could not be opened."])
            pressOk()
            tryCompare(dialog, "visible", false)
            // One box for all of the page's errors.
            compare(dialog.box, box)
        }

        // Two pages' boxes at once: a click beside them, or the page hidden
        // as another tab comes forward, closes neither; each goes with its
        // own answer (OK, then Enter).
        function test_boxesStayUntilAnswered() {
            const first = makeLoader()
            const firstPage = waitForPage(first)
            const second = makeLoader()
            const secondPage = waitForPage(second)
            first.session.showError("Open Failed", "first.otdb could not be opened.", "/data/first.otdb")
            second.session.showError("Open Failed", "second.otdb could not be opened.", "/data/second.otdb")
            tryVerify(() => shownTexts().indexOf("/data/second.otdb") >= 0, 5000, shownTexts().join(" | "))

            mouseClick(stage, 5, 5)
            mouseClick(stage, stage.width - 5, stage.height - 5)
            firstPage.visible = false
            secondPage.visible = false
            wait(50)
            compare(firstPage.errorDialog.visible, true)
            compare(secondPage.errorDialog.visible, true)
            verify(shownTexts().indexOf("/data/first.otdb") >= 0, shownTexts().join(" | "))

            // The later box lies on top and is answered first, by its button.
            const ok = itemsBelow(secondPage.errorDialog.box.footer).filter(item => typeof item.clicked === "function"
                                                                           && item.text === "OK")
            compare(ok.length, 1)
            mouseClick(ok[0])
            tryCompare(secondPage.errorDialog, "visible", false)
            compare(firstPage.errorDialog.visible, true)
            keyClick(Qt.Key_Return)
            tryCompare(firstPage.errorDialog, "visible", false)
            tryVerify(() => shownTexts().length === 0, 5000, shownTexts().join(" | "))
        }

        function test_aClosedTabTakesItsOpenBoxAlong() {
            const loader = makeLoader()
            waitForPage(loader)
            loader.session.showError("Write Failed", "The file was not written.", "")
            tryVerify(() => shownTexts().indexOf("Write Failed") >= 0, 5000, shownTexts().join(" | "))
            loader.destroy()
            tryVerify(() => shownTexts().length === 0, 5000, shownTexts().join(" | "))
        }
    }
}

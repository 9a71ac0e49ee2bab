import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The preferences page's frame and its "Application Folders" section: every
// keystroke stored as typed, effective folders as placeholders, missing
// folders in red, "Browse..." and its fallbacks, the log folder; the scroll
// bar and the content column of the frame.
Item {
    id: root

    width: 1001
    height: 700

    TestCase {
        id: testCase

        name: "PreferencesFolders"
        when: windowShown

        readonly property var keys: ["app.userFolder", "app.saveFolder", "app.scriptFolder", "app.tdbFolder"]
        readonly property string base: TestHelper.homeFolder + "/folders"

        property var pages: []

        function init() {
            for (var i = 0; i < keys.length; ++i)
                TestHelper.setSetting(keys[i], "")
            TestHelper.clearDesktopRecords()
        }

        function cleanup() {
            for (var p = 0; p < pages.length; ++p)
                pages[p].destroy()
            pages = []
            wait(0)
            var session = TestHelper.session(Oscillarium.app.openPreferences())
            if (session)
                session.close()
        }

        function loadPage(width, height) {
            var session = TestHelper.session(Oscillarium.app.openPreferences())
            verify(session, "no preferences session")
            compare(session.qmlSource, "TabPreferences.qml")
            var component = Qt.createComponent("qrc:/qml/tabs/TabPreferences.qml")
            compare(component.status, Component.Ready, component.errorString())
            var page = component.createObject(root, {session: session, width: width || root.width,
                                                     height: height || root.height})
            verify(page !== null)
            pages.push(page)
            // Laid out, as the user sees it, before anything is clicked.
            waitForRendering(page)
            return page
        }

        function part(page, name) {
            var found = findChild(page, name)
            verify(found !== null, "no " + name)
            return found
        }

        function inner(field) {
            return findChild(field, "field")
        }

        // Types into the field as the user does, one key at a time.
        function typeInto(field, text) {
            mouseClick(inner(field))
            verify(inner(field).activeFocus)
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function isRed(field) {
            return Qt.colorEqual(field.color, "#FF0000")
        }

        function test_keystrokesAreStoredAsTyped() {
            var page = loadPage()
            var field = part(page, "dataFolderText")
            var stored = []
            watch.target = field
            watch.stored = stored
            typeInto(field, "a/b ")
            watch.target = null
            compare(stored, ["a", "a/", "a/b", "a/b "])
            compare(TestHelper.setting("app.saveFolder"), "a/b ")
        }

        // What the store holds after each edit of the watched field.
        Connections {
            id: watch

            property var stored: []

            target: null
            ignoreUnknownSignals: true
            function onTextEdited() {
                watch.stored.push(TestHelper.setting("app.saveFolder"))
            }
        }

        function test_defaultsFollowTheDocumentsFolder() {
            var page = loadPage()
            var documents = part(page, "userFolderText")
            var lab = base + "/Lab/"
            typeInto(documents, lab)
            compare(TestHelper.setting("app.userFolder"), lab)
            compare(documents.text, lab)
            compare(part(page, "dataFolderText").placeholderText, base + "/Lab/data")
            compare(part(page, "scriptFolderText").placeholderText, base + "/Lab/scripts")
            compare(part(page, "tdbFolderText").placeholderText, base + "/Lab/db")
            // The other texts stay empty: their defaults apply.
            compare(part(page, "dataFolderText").text, "")
            compare(TestHelper.setting("app.saveFolder"), "")
        }

        function test_redWhileTheFolderIsMissing() {
            verify(TestHelper.makeFolder(base + "/here"), TestHelper.lastError)
            var page = loadPage()
            var field = part(page, "scriptFolderText")
            typeInto(field, base + "/her")
            verify(isRed(field), "a missing folder is not red")
            keyClick("e")
            verify(!isRed(field), "an existing folder is red")
            compare(field.color, page.Universal.baseHighColor)
            // A file is no folder.
            verify(TestHelper.writeTextFile(base + "/plain.txt", "x"), TestHelper.lastError)
            field.text = base + "/plain.txt"
            field.textEdited()
            verify(isRed(field))
        }

        function test_bareNetworkHostsAreRed_data() {
            return [{tag: "//host", text: "//host"}, {tag: "//host/", text: "//host/"}]
        }
        function test_bareNetworkHostsAreRed(data) {
            var page = loadPage()
            var field = part(page, "tdbFolderText")
            typeInto(field, data.text)
            compare(TestHelper.setting("app.tdbFolder"), data.text)
            verify(isRed(field))
        }

        // With its default missing, an empty field shows the placeholder in
        // its own colour: nothing red is drawn.
        function test_anEmptyFieldIsNeverRed() {
            TestHelper.setSetting("app.userFolder", base + "/nowhere")
            var page = loadPage()
            var field = part(page, "dataFolderText")
            compare(field.text, "")
            compare(field.placeholderText, base + "/nowhere/data")
            var image = grabImage(field)
            var redPixels = 0
            for (var x = 0; x < image.width; x += 1) {
                for (var y = 0; y < image.height; y += 1) {
                    var pixel = image.pixel(x, y)
                    if (pixel.r > 0.8 && pixel.g < 0.2 && pixel.b < 0.2)
                        redPixels += 1
                }
            }
            compare(redPixels, 0)
            // Typed, the same missing folder is red.
            typeInto(field, base + "/nowhere/data")
            verify(isRed(field))
        }

        function test_blanksAreAFolderText() {
            var page = loadPage()
            var field = part(page, "userFolderText")
            typeInto(field, "   ")
            compare(TestHelper.setting("app.userFolder"), "   ")
            var paths = findChild(page, "dataFolderText").paths
            compare(paths.userFolder, "   ")
            verify(part(page, "dataFolderText").placeholderText.startsWith("   "))
        }

        function test_theClearButtonStoresTheEmptyText() {
            TestHelper.setSetting("app.saveFolder", base + "/kept")
            var page = loadPage()
            var field = part(page, "dataFolderText")
            compare(field.text, base + "/kept")
            var clear = findChild(field, "clearButton")
            verify(clear.visible)
            mouseClick(clear)
            compare(TestHelper.setting("app.saveFolder"), "")
            compare(field.text, "")
            compare(field.placeholderText, field.paths.userFolder + "/data")
            // The field follows the store again.
            TestHelper.setSetting("app.saveFolder", base + "/again")
            compare(field.text, base + "/again")
        }

        function test_enterStoresTheText() {
            var page = loadPage()
            var field = part(page, "tdbFolderText")
            mouseClick(inner(field))
            field.text = base + "/entered"
            compare(TestHelper.setting("app.tdbFolder"), "")
            keyClick(Qt.Key_Return)
            compare(TestHelper.setting("app.tdbFolder"), base + "/entered")
        }

        // Where "Browse..." opens: the typed folder, else the row's
        // effective folder (its default, while the text is empty), else the
        // user folder, else Documents.
        function test_browseWalksTheFallbacks_data() {
            var user = base + "/user"
            return [
                {tag: "the typed folder", typed: "/typed", user: user, existing: ["/typed", "/user", "/user/data"],
                 opens: "/typed"},
                {tag: "the effective folder", typed: "", user: user, existing: ["/user", "/user/data"],
                 opens: "/user/data"},
                {tag: "the user folder", typed: "/gone", user: user, existing: ["/user"], opens: "/user"},
                {tag: "a bare host is passed over", typed: "//host", user: user, existing: ["/user"], opens: "/user"},
                {tag: "Documents", typed: "/gone", user: base + "/nouser", existing: [], opens: null}
            ]
        }
        function test_browseWalksTheFallbacks(data) {
            var folder = base + "/" + data.tag.replace(/ /g, "-")
            for (var i = 0; i < data.existing.length; ++i)
                verify(TestHelper.makeFolder(folder + data.existing[i]), TestHelper.lastError)
            TestHelper.setSetting("app.userFolder", data.user === base + "/nouser" ? data.user : folder + "/user")
            var page = loadPage()
            var field = part(page, "dataFolderText")
            var typed = data.typed === "" || data.typed.startsWith("//") ? data.typed : folder + data.typed
            field.text = typed
            field.textEdited()
            var dialog = part(page, "dataFolderDialog")
            mouseClick(part(page, "dataFolderBrowse"))
            var expected = data.opens === null ? field.paths.documents : folder + data.opens
            compare(dialog.currentFolder, field.paths.urlFromPath(expected))
            tryCompare(dialog, "visible", true)
            dialog.close()
        }

        function test_anAcceptedFolderIsStoredAtOnce() {
            verify(TestHelper.makeFolder(base + "/Data/Telemetry"), TestHelper.lastError)
            var page = loadPage()
            var field = part(page, "scriptFolderText")
            var dialog = part(page, "scriptFolderDialog")
            // Each dialog serves only its own row.
            var other = part(page, "dataFolderText")
            mouseClick(part(page, "scriptFolderBrowse"))
            tryCompare(dialog, "visible", true)
            dialog.selectedFolder = field.paths.urlFromPath(base + "/Data/Telemetry")
            dialog.accept()
            compare(field.text, base + "/Data/Telemetry")
            compare(TestHelper.setting("app.scriptFolder"), base + "/Data/Telemetry")
            compare(other.text, "")
            compare(TestHelper.setting("app.saveFolder"), "")
            verify(!isRed(field))
            // Cancelled, nothing changes.
            mouseClick(part(page, "scriptFolderBrowse"))
            tryCompare(dialog, "visible", true)
            dialog.reject()
            compare(TestHelper.setting("app.scriptFolder"), base + "/Data/Telemetry")
        }

        function test_viewLogsOpensTheLogFolder() {
            var page = loadPage()
            var logs = part(page, "logFolderText")
            compare(logs.readOnly, true)
            var folder = part(page, "userFolderText").paths.logFolder
            compare(logs.text, folder)
            mouseClick(part(page, "viewLogs"))
            var calls = TestHelper.fileBrowserCalls()
            compare(calls.length, 1)
            compare(calls[0].path, folder)
        }

        // ---- the frame ----

        function test_theContentColumnIs80PercentRoundedDown() {
            var page = loadPage(1001, 700)
            compare(part(page, "content").width, 800)
            compare(page.consoleEnabled, false)
        }

        function test_theScrollBarIsOnOnlyWhenTheContentExceedsTheView() {
            var page = loadPage(1001, 700)
            var flickable = part(page, "flickable")
            var exact = flickable.topMargin + flickable.contentHeight
            page.height = exact
            compare(part(page, "scrollBar").policy, ScrollBar.AlwaysOff)
            compare(part(page, "scrollBar").visible, false)
            page.height = exact - 1
            compare(part(page, "scrollBar").policy, ScrollBar.AlwaysOn)
            compare(part(page, "scrollBar").visible, true)
        }

        function test_theEdgeShadowsShowWhereMoreContentLies() {
            var page = loadPage(1001, 400)
            var flickable = part(page, "flickable")
            var top = part(page, "topShadow")
            var bottom = part(page, "bottomShadow")
            verify(flickable.atYBeginning)
            compare(top.opacity, 0)
            compare(bottom.opacity, 1)
            // Clear of the scroll bar.
            compare(top.width, page.width - part(page, "scrollBar").width)
            flickable.contentY = flickable.contentY + 1
            compare(top.opacity, 1)
            flickable.contentY = flickable.contentHeight + flickable.bottomMargin - flickable.height
            verify(flickable.atYEnd)
            compare(bottom.opacity, 0)
        }
    }
}

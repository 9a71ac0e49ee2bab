import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The preferences page's "Device Support", "Factory Preferences", "Serial
// Terminal" and "Lua Scripting" sections: the pack list, pack archives
// built at test time and installed through the page, button lists, the
// factory and communication-log defaults, and the preamble editor.
Item {
    id: root

    width: 1000
    height: 700

    PathSupport {
        id: paths
    }

    TestCase {
        id: testCase

        name: "PreferencesSections"
        when: windowShown

        readonly property string base: TestHelper.homeFolder + "/sections"
        readonly property string success: "Success. Restart Oscillarium™ software to complete installation."

        property var pages: []
        property var sessions: []

        function cleanup() {
            for (var p = 0; p < pages.length; ++p)
                pages[p].destroy()
            pages = []
            wait(0)
            var preferences = TestHelper.session(Oscillarium.app.openPreferences())
            if (preferences)
                preferences.close()
            for (var i = 0; i < sessions.length; ++i) {
                sessions[i].autoReconnect = false
                sessions[i].close()
            }
            sessions = []
        }

        function loadPage() {
            var session = TestHelper.session(Oscillarium.app.openPreferences())
            verify(session, "no preferences session")
            var component = Qt.createComponent("qrc:/qml/tabs/TabPreferences.qml")
            compare(component.status, Component.Ready, component.errorString())
            var page = component.createObject(root, {session: session, width: root.width, height: root.height})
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

        function reveal(page, item) {
            var flickable = part(page, "flickable")
            var y = item.mapToItem(flickable.contentItem, 0, 0).y
            flickable.contentY = Math.max(-flickable.topMargin, Math.min(y - 20, flickable.contentHeight - flickable.height))
        }

        // The user picks the file in the dialog.
        function pick(dialog, path) {
            dialog.selectedFile = paths.urlFromPath(path)
            dialog.accepted()
        }

        function manifest(name, version) {
            return JSON.stringify({type: "packs", name: name, version: version, description: name + " clocks"})
        }

        // ---- Device Support ----

        function test_thePackList() {
            var folder = base + "/program"
            var packs = [["alpha", "2.39.5.1"], ["beta", "2.39.5.2"]]
            for (var i = 0; i < packs.length; ++i) {
                verify(TestHelper.writeTextFile(folder + "/packs/" + packs[i][0] + "/manifest.json",
                                                manifest(packs[i][0], packs[i][1])), TestHelper.lastError)
            }
            verify(TestHelper.refreshPacks(folder), TestHelper.lastError)
            var page = loadPage()
            var list = part(page, "packList")
            compare(list.count, 2)
            compare(list.height, Theme.em(2))
            var versions = []
            for (var row = 0; row < list.count; ++row) {
                list.currentIndex = row
                versions.push(findChild(list.currentItem, "packVersion").text)
            }
            compare(versions, ["2.39.5", "2.39.5"])
            // Each column's text ends at least an em before the next one
            // begins, headings and rows alike.
            const gap = (left, right) => right.mapToItem(page, 0, 0).x - left.mapToItem(page, left.contentWidth, 0).x
            verify(gap(part(page, "versionHeading"), part(page, "pathHeading")) >= Theme.em(1),
                   "VERSION runs into PATH: " + gap(part(page, "versionHeading"), part(page, "pathHeading")))
            verify(gap(findChild(list.currentItem, "packVersion"), findChild(list.currentItem, "packPath")) >= Theme.em(1),
                   "a version runs into its path")
            page.destroy()
            pages = []
            wait(0)

            // Nothing but the built-in entry: no rows, no height.
            verify(TestHelper.refreshPacks(base + "/empty"), TestHelper.lastError)
            page = loadPage()
            compare(part(page, "packList").count, 0)
            compare(part(page, "packList").height, 0)
            verify(TestHelper.refreshPacks(""), TestHelper.lastError)
        }

        // Archives made now, each installed through the page.
        function test_installingAPack_data() {
            var good = manifest("zed", "2.39.2.0")
            return [
                {tag: "a pack", entries: [["manifest.json", good], ["db/zed.tdb", "products.name := \"Zed\"\n"]],
                 result: success, folder: "zed-v2.39.2.0"},
                {tag: "a manifest in a subfolder", entries: [["zed/manifest.json", good]],
                 result: "File is not compatible"},
                {tag: "no zip archive", text: "this is no archive\n", result: "Invalid file format"},
                {tag: "an entry that leaves the folder", entries: [["manifest.json", good], ["../evil", "escaped"]],
                 result: "Failed to extract ../evil from "}
            ]
        }
        function test_installingAPack(data) {
            TestHelper.answerPackQuestions(true)
            var archive = base + "/archives/" + data.tag.replace(/ /g, "-") + ".opz"
            if (data.text !== undefined)
                verify(TestHelper.writeTextFile(archive, data.text), TestHelper.lastError)
            else
                verify(TestHelper.makeZip(archive, data.entries), TestHelper.lastError)
            var packFolder = paths.packFolder
            var configuration = TestHelper.listFolder(paths.configFolder)
            var page = loadPage()
            var list = part(page, "packList")
            var rows = list.count
            var status = part(page, "installPackStatus")
            var dialog = part(page, "openPackDialog")
            compare(dialog.currentFolder, paths.urlFromPath(paths.documents))
            if (data.folder === undefined)
                TestHelper.expectWarnings(/not installed/)
            pick(dialog, archive)
            var expected = data.result === "Failed to extract ../evil from " ? data.result + archive : data.result
            compare(status.text, expected)
            compare(findChild(status, "message").color, data.folder !== undefined ? status.colorSuccess : status.colorError)
            compare(status.kind, data.folder !== undefined ? "success" : "error")
            // The dialog opens where this archive lay from now on.
            compare(dialog.currentFolder, paths.urlFromPath(base + "/archives"))
            // The list is the one of the start.
            compare(list.count, rows)
            var now = TestHelper.listFolder(packFolder)
            verify(!now.some(entry => entry.startsWith("__")), JSON.stringify(now))
            if (data.folder !== undefined) {
                verify(now.indexOf(data.folder + "/db/zed.tdb") >= 0, JSON.stringify(now))
                // Twice: the folder is replaced, with success again.
                status.clear()
                tryCompare(status, "opacity", 0)
                pick(dialog, archive)
                compare(status.text, success)
                compare(TestHelper.listFolder(packFolder), now)
            } else {
                // Nothing was written anywhere in the configuration folder.
                var after = TestHelper.listFolder(paths.configFolder).filter(entry => !entry.startsWith("logs/"))
                compare(after, configuration.filter(entry => !entry.startsWith("logs/")))
                compare(TestHelper.listFolder(base).filter(entry => entry.indexOf("evil") >= 0), [])
            }
        }

        // The contrast of two colours by their relative luminances, 1 to 21.
        function contrast(a, b) {
            const lin = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
            const luminance = c => 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b)
            const la = luminance(a)
            const lb = luminance(b)
            return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
        }

        // A success and an error on the page, each readable on its tint in
        // either theme; pictures of both rows are kept for review.
        function test_outcomesReadInBothThemes_data() {
            return [{tag: "light", theme: Universal.Light}, {tag: "dark", theme: Universal.Dark}]
        }
        function test_outcomesReadInBothThemes(data) {
            root.Universal.theme = data.theme
            TestHelper.answerPackQuestions(true)
            var archive = base + "/archives/themed.opz"
            verify(TestHelper.makeZip(archive, [["manifest.json", manifest("themed", "2.39.4.0")]]),
                   TestHelper.lastError)
            var page = loadPage()
            pick(part(page, "openPackDialog"), archive)
            var installed = part(page, "installPackStatus")
            compare(installed.text, success)
            TestHelper.expectWarnings(/\.kcl/)
            var file = base + "/buttons/broken.kcl"
            verify(TestHelper.writeTextFile(file, "[\"broken\",\n"), TestHelper.lastError)
            pick(part(page, "openTerminalButtonsDialog"), file)
            var loaded = part(page, "terminalButtonsStatus")
            compare(loaded.text, "Failed to load.")
            reveal(page, installed)
            tryCompare(installed, "opacity", 1)
            tryCompare(loaded, "opacity", 1)
            for (const status of [installed, loaded]) {
                const words = findChild(status, "message").color
                const ratio = contrast(words, status.color)
                verify(ratio >= 4.5, status.objectName + ": contrast " + ratio.toFixed(2))
                // The tint sits on the page's own background.
                verify(contrast(status.color, page.Universal.background) < 1.5, status.objectName + " tint")
            }
            waitForRendering(page)
            const folder = TestHelper.artifactFolder("PreferencesSections")
            for (const status of [installed, loaded]) {
                const row = status.parent
                verify(row.grabToImage(result => result.saveToFile(folder + "/" + status.objectName + "-" + data.tag
                                                                   + ".png")))
            }
            wait(100)
            root.Universal.theme = Universal.Light
        }

        function test_aDeclinedPackIsNotInstalled() {
            TestHelper.answerPackQuestions(false)
            var archive = base + "/archives/declined.opz"
            verify(TestHelper.makeZip(archive, [["manifest.json", manifest("nay", "2.39.3.0")]]), TestHelper.lastError)
            var asked = TestHelper.packQuestions().length
            var page = loadPage()
            pick(part(page, "openPackDialog"), archive)
            var questions = TestHelper.packQuestions()
            compare(questions.length, asked + 1)
            var offer = questions[questions.length - 1][0]
            compare(offer.name, "nay")
            compare(offer.version, "2.39.3.0")
            compare(offer.description, "nay clocks")
            compare(offer.source, archive)
            compare(offer.unpackedBytes, manifest("nay", "2.39.3.0").length)
            compare(part(page, "installPackStatus").text, "")
            verify(TestHelper.listFolder(paths.packFolder).every(entry => !entry.startsWith("nay")))
        }

        // ---- Serial Terminal ----

        function test_loadingAButtonsList_data() {
            return [
                {tag: "a list", text: "[{\"label\": \"Reset\", \"command\": \"*RST\"}]\n", loaded: true},
                {tag: "an empty file", text: "", loaded: false},
                {tag: "no value", text: "[\"reset\",\n", loaded: false},
                {tag: "a number", text: "5\n", loaded: false},
                {tag: "a map", text: "{\"width\": 3}\n", loaded: false}
            ]
        }
        function test_loadingAButtonsList(data) {
            TestHelper.setSetting("terminal.buttons", ["before"])
            var file = base + "/buttons/" + data.tag.replace(/ /g, "-") + ".kcl"
            verify(TestHelper.writeTextFile(file, data.text), TestHelper.lastError)
            var page = loadPage()
            var dialog = part(page, "openTerminalButtonsDialog")
            compare(dialog.currentFolder, paths.urlFromPath(paths.userFolder))
            if (!data.loaded)
                TestHelper.expectWarnings(/\.kcl/)
            pick(dialog, file)
            var status = part(page, "terminalButtonsStatus")
            compare(status.text, data.loaded ? "Loaded successfully." : "Failed to load.")
            if (data.loaded)
                compare(TestHelper.setting("terminal.buttons"), [{label: "Reset", command: "*RST"}])
            else
                compare(TestHelper.setting("terminal.buttons"), ["before"])
            compare(dialog.currentFolder, paths.urlFromPath(base + "/buttons"))
        }

        function test_eachDialogKeepsItsOwnFolder() {
            TestHelper.answerPackQuestions(false)
            var page = loadPage()
            var packs = part(page, "openPackDialog")
            var buttons = part(page, "openTerminalButtonsDialog")
            // The buttons dialog follows the user folder until a choice.
            TestHelper.setSetting("app.userFolder", base + "/user")
            compare(buttons.currentFolder, paths.urlFromPath(base + "/user"))
            verify(TestHelper.makeZip(base + "/a/x.opz", [["manifest.json", manifest("x", "2.39.0.0")]]),
                   TestHelper.lastError)
            pick(packs, base + "/a/x.opz")
            compare(packs.currentFolder, paths.urlFromPath(base + "/a"))
            compare(buttons.currentFolder, paths.urlFromPath(base + "/user"))
            verify(TestHelper.writeTextFile(base + "/b/b.kcl", "[]"), TestHelper.lastError)
            pick(buttons, base + "/b/b.kcl")
            compare(buttons.currentFolder, paths.urlFromPath(base + "/b"))
            compare(packs.currentFolder, paths.urlFromPath(base + "/a"))
            TestHelper.setSetting("app.userFolder", "")
        }

        // ---- Factory Preferences ----

        function test_theFactoryBoxFollowsTheKey() {
            TestHelper.setSetting("app.defaultFactoryMode", true)
            var page = loadPage()
            var box = part(page, "defaultFactoryMode")
            compare(box.text, "Default to factory mode for device connections")
            verify(box.checked)
            // The start page's box writes the same key.
            TestHelper.setSetting("app.defaultFactoryMode", false)
            compare(box.checked, false)
            reveal(page, box)
            mouseClick(box)
            compare(TestHelper.setting("app.defaultFactoryMode"), true)
        }

        function test_logCommsReachesSessionsOpenedAfterwards() {
            TestHelper.setSetting("app.logComms", false)
            // Ports nobody listens on.
            var address = TestHelper.startSimulator("tarn")
            var other = TestHelper.startSimulator("tarn")
            verify(address !== "" && other !== "", TestHelper.lastError)
            verify(TestHelper.stopSimulator(address))
            verify(TestHelper.stopSimulator(other))
            var before = TestHelper.deviceSession(address, 8)
            verify(before, TestHelper.lastError)
            sessions.push(before)
            before.autoReconnect = false
            var page = loadPage()
            var box = part(page, "logComms")
            compare(box.text, "Log device communication (takes effect on new tab)")
            reveal(page, box)
            mouseClick(box)
            compare(TestHelper.setting("app.logComms"), true)
            var after = TestHelper.deviceSession(other, 8)
            verify(after, TestHelper.lastError)
            sessions.push(after)
            after.autoReconnect = false
            compare(TestHelper.sessionVar(before, "connection.logComms"), false)
            compare(TestHelper.sessionVar(after, "connection.logComms"), true)
            TestHelper.setSetting("app.logComms", false)
        }

        // ---- Lua Scripting ----

        property var saveClicks: []
        Connections {
            id: saveWatch

            target: null
            function onClicked() {
                testCase.saveClicks.push({enabled: target.enabled, stored: TestHelper.setting("app.preLua")})
            }
        }

        // A save turns "Save" off one tick later. Waits for the last save's
        // tick, not just for "Save" to be off: an earlier tick may have done
        // that, and the last one would turn it off after the next key.
        function savedAndOff(page, save) {
            const tick = part(page, "luaPreambleSaveButtonDisableTimer")
            tryVerify(() => !tick.running && !save.enabled, TestHelper.waitLimit(5000), "Save stays on")
        }

        function test_thePreamble() {
            TestHelper.setSetting("app.preLua", "x = 1")
            var page = loadPage()
            var editor = part(page, "luaPreambleText")
            var save = part(page, "luaPreambleSaveButton")
            compare(editor.text, "x = 1")
            compare(save.enabled, false)
            reveal(page, editor)
            mouseClick(editor)
            editor.cursorPosition = editor.length
            keyClick("0")
            compare(save.enabled, true)
            keyClick(Qt.Key_Backspace)
            compare(save.enabled, false)
            keyClick("2")
            compare(TestHelper.setting("app.preLua"), "x = 1")

            // A click stores (the editor, losing the focus to the button,
            // has saved already); "Save" goes off only after the clicks.
            saveClicks = []
            saveWatch.target = save
            mouseClick(save)
            verify(saveClicks.length >= 1)
            verify(saveClicks.every(click => click.enabled), JSON.stringify(saveClicks))
            compare(TestHelper.setting("app.preLua"), "x = 12")
            savedAndOff(page, save)
            compare(editor.text, "x = 12")

            // Esc saves, also with "Save" off.
            mouseClick(editor)
            saveClicks = []
            keyClick(Qt.Key_Escape)
            compare(saveClicks.length, 1)
            compare(saveClicks[0].enabled, false)
            keyClick("3")
            keyClick(Qt.Key_Escape)
            compare(TestHelper.setting("app.preLua"), "x = 123")
            savedAndOff(page, save)

            // Leaving the editor saves.
            keyClick("4")
            verify(save.enabled)
            part(page, "saveFileMaskText").forceActiveFocus()
            verify(!editor.activeFocus)
            compare(TestHelper.setting("app.preLua"), "x = 1234")
            savedAndOff(page, save)
            saveWatch.target = null
        }

        function test_aLongPreambleMakesRoomForItsScrollBar() {
            TestHelper.setSetting("app.preLua", "short")
            var page = loadPage()
            var frame = part(page, "luaPreambleFlickable")
            var editor = part(page, "luaPreambleText")
            compare(frame.height, Math.round(Theme.monoFontHeight * 6))
            compare(frame.ScrollBar.vertical.visible, false)
            compare(editor.rightPadding, editor.leftPadding)
            compare(editor.rightInset, editor.leftInset)
            var lines = []
            for (var i = 0; i < 12; ++i)
                lines.push("line" + i + " = " + i)
            TestHelper.setSetting("app.preLua", lines.join("\n"))
            tryCompare(frame.ScrollBar.vertical, "visible", true)
            var bar = frame.ScrollBar.vertical.width
            verify(bar > 0)
            compare(editor.rightPadding, editor.leftPadding + bar)
            compare(editor.rightInset, editor.leftInset + bar)
        }
    }
}

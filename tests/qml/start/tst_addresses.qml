import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest
import "../controls/ToolTipChecks.js" as ToolTipChecks

// The start page's recent and saved addresses: the two lists of each
// connect mode, what openings add, saving, removing and renaming rows, the
// row menus, and the clicks that connect. Openings are real ones, on
// simulators on loopback.
Item {
    id: root

    width: 1100
    height: 900

    Item {
        id: stage

        anchors.fill: parent
    }

    StartPageCase {
        id: testCase

        name: "StartAddresses"
        stage: stage

        property string simulator

        function initTestCase() {
            simulator = TestHelper.startSimulator("nimb")
            verify(simulator !== "", TestHelper.lastError)
        }

        // A native menu of an earlier test may have left the window without
        // the keyboard.
        function prepare() {
            mouseMove(root, root.width - 1, root.height - 1)
            if (!stage.Window.active)
                stage.Window.window.requestActivate()
            tryVerify(() => stage.Window.active, 5000, "the window did not get the keyboard")
        }

        // The offscreen platform's answers to a native menu popping up.
        function expectMenuWarnings() {
            TestHelper.expectWarnings(/This plugin does not support (raise\(\)|grabbing the keyboard)/)
        }

        function saved(list) {
            return list.map(row => typeof row === "string" ? {"name": "", "address": row}
                                                           : {"name": row[0], "address": row[1]})
        }

        function recentRows(page) {
            settle(page)
            const list = child(page, "recentPortList")
            const rows = []
            for (let i = 0; i < list.count; ++i)
                rows.push(child(list.itemAtIndex(i), "recentPort").text)
            return rows
        }

        function savedRows(page) {
            settle(page)
            const list = child(page, "savedPortList")
            const rows = []
            for (let i = 0; i < list.count; ++i)
                rows.push(child(list.itemAtIndex(i), "portButton").text)
            return rows
        }

        function recentRow(page, row) {
            settle(page)
            const item = child(page, "recentPortList").itemAtIndex(row)
            verify(item !== null, "no recent row " + row)
            return item
        }

        function savedRow(page, row) {
            settle(page)
            const item = child(page, "savedPortList").itemAtIndex(row)
            verify(item !== null, "no saved row " + row)
            return item
        }

        function clickText(text, button, modifiers) {
            mouseClick(text, 5, text.height / 2, button === undefined ? Qt.LeftButton : button,
                       modifiers === undefined ? Qt.NoModifier : modifiers)
        }

        // Opens a row's menu with a right click and waits until it is up.
        function openMenu(page, menuName, text) {
            const menu = child(page, menuName)
            clickText(text, Qt.RightButton)
            tryVerify(() => menu.shown, 5000, "the menu did not open")
            return menu
        }

        // The menu closed as the user dismisses it.
        function closeMenu(menu) {
            menu.close()
            tryVerify(() => !menu.shown, 5000, "the menu stayed")
        }

        function trigger(menu, text) {
            for (let i = 0; i < menu.items.length; ++i) {
                if (menu.items[i].text === text) {
                    menu.items[i].triggered()
                    return
                }
            }
            fail("no menu item " + text)
        }

        // Closes the menu, then acts as the item would have: the menu hides
        // before the item is triggered.
        function chooseItem(menu, text) {
            closeMenu(menu)
            trigger(menu, text)
        }

        // An opening as the program makes one: a session that connects.
        function open(address, hint) {
            const id = Oscillarium.app.openDevice(address, hint === undefined ? 47 : hint, false, true)
            verify(id > 0, "nothing opened for " + address)
            return id
        }

        // ---- the lists of each connect mode ----

        function test_eachModeHasItsLists() {
            TestHelper.setSetting("app.nimb.recentPorts", ["nimb-a:1", "nimb-b:2"])
            TestHelper.setSetting("app.nimb.savedPorts", saved([["bench", "nimb-a:1"]]))
            TestHelper.setSetting("app.tarn.recentPorts", ["tarn-a:1"])
            TestHelper.setSetting("app.tarn.savedPorts", saved(["tarn-b:2", "tarn-c:3"]))
            const stored = {}
            for (const key of addressKeys)
                stored[key] = TestHelper.setting(key)
            const page = makePage()
            pickMode(page, "Nimb")
            compare(recentRows(page), ["nimb-a:1", "nimb-b:2"])
            compare(savedRows(page), ["bench - nimb-a:1"])
            pickMode(page, "Tarn")
            compare(recentRows(page), ["tarn-a:1"])
            compare(savedRows(page), ["tarn-b:2", "tarn-c:3"])
            pickMode(page, "Nimb")
            compare(recentRows(page), ["nimb-a:1", "nimb-b:2"])
            compare(savedRows(page), ["bench - nimb-a:1"])
            // Switching wrote nothing.
            for (const key of addressKeys)
                compare(TestHelper.setting(key), stored[key], key)
        }

        // No mode: empty lists, and what is added lives in the page alone.
        function test_noModeNoListsAndNothingStored() {
            TestHelper.setSetting("app.nimb.recentPorts", ["nimb-a:1"])
            const page = makePage()
            pickMode(page, "Nimb")
            const modes = child(page, "connectMode")
            modes.currentIndex = -1
            settle(page)
            compare(recentRows(page), [])
            compare(savedRows(page), [])
            verify(!child(page, "recentPortsSection").visible)
            verify(!child(page, "savedPortsSection").visible)
            open(simulator)
            compare(recentRows(page), [simulator])
            for (const key of addressKeys)
                compare(TestHelper.setting(key), key === "app.nimb.recentPorts" ? ["nimb-a:1"] : null, key)
            // The next key's list replaces it.
            pickMode(page, "Nimb")
            compare(recentRows(page), ["nimb-a:1"])
        }

        // ---- the recent list ----

        function test_threeOfTenAndAnEleventhDropsTheOldest() {
            const ten = []
            for (let i = 1; i <= 10; ++i)
                ten.push("unit" + i + ":5000")
            TestHelper.setSetting("app.nimb.recentPorts", ten)
            const page = makePage()
            pickMode(page, "Nimb")
            compare(recentRows(page), ["unit1:5000", "unit2:5000", "unit3:5000"])
            open(simulator)
            compare(openedSpy.count, 1)
            compare(recentRows(page), [simulator, "unit1:5000", "unit2:5000"])
            compare(TestHelper.setting("app.nimb.recentPorts"), [simulator].concat(ten.slice(0, 9)))
        }

        // A listed address in other letters moves up as it was stored; the
        // top one again changes nothing.
        function test_anAddressInOtherLettersMovesItsRow() {
            const port = simulator.split(":")[1]
            const listed = "localhost:" + port
            TestHelper.setSetting("app.nimb.recentPorts", ["first:1", listed, "third:3"])
            const page = makePage()
            pickMode(page, "Nimb")
            const id = open("LocalHost:" + port)
            compare(recentRows(page), [listed, "first:1", "third:3"])
            compare(TestHelper.setting("app.nimb.recentPorts"), [listed, "first:1", "third:3"])
            closeSession(TestHelper.session(id))
            tryVerify(() => TestHelper.session(id) === null, 15000, "the session stayed")
            open(listed)
            compare(openedSpy.count, 2)
            compare(TestHelper.setting("app.nimb.recentPorts"), [listed, "first:1", "third:3"])
        }

        // A range is one row, and a click opens the range again.
        function test_aRangeIsOneRow() {
            const port = simulator.split(":")[1]
            const range = "127.0.0.1:" + port + "-" + port
            const page = makePage()
            pickMode(page, "Nimb")
            const id = open(range, modeHint(page, "Nimb"))
            compare(TestHelper.session(id).title, simulator)
            compare(recentRows(page), [range])
            const text = child(recentRow(page, 0), "recentPort")
            clickText(text)
            compare(focusSpy.count, 1)
            compare(focusSpy.signalArguments[0][0], id)
            compare(child(page, "anyPort").text, range)
            compare(recentRows(page), [range])
        }

        // ---- the sections ----

        function test_sectionsShowWhileTheyHaveRows_data() {
            return [
                        {"tag": "neither", "recent": [], "saved": []},
                        {"tag": "recent only", "recent": ["a:1"], "saved": []},
                        {"tag": "saved only", "recent": [], "saved": ["b:2"]},
                        {"tag": "both", "recent": ["a:1"], "saved": ["b:2"]},
                    ]
        }

        function test_sectionsShowWhileTheyHaveRows(data) {
            TestHelper.setSetting("app.nimb.recentPorts", data.recent)
            TestHelper.setSetting("app.nimb.savedPorts", saved(data.saved))
            const page = makePage()
            pickMode(page, "Nimb")
            compare(child(page, "recentPortsSection").visible, data.recent.length > 0)
            compare(child(page, "savedPortsSection").visible, data.saved.length > 0)
            const gap = child(page, "gapAfterSaved")
            verify(gap.visible)
            compare(gap.height, Theme.em(1))
        }

        // Stored values of the wrong shape: saved entries that are no map or
        // have no address are left out; a recent value that is no list is
        // an empty list.
        function test_storedValuesOfTheWrongShape() {
            TestHelper.setSetting("app.nimb.recentPorts", "a:1")
            TestHelper.setSetting("app.nimb.savedPorts", [1, "b:2", {"name": "lab"}, {"name": "lab", "address": ""},
                                                          {"address": "c:3"}])
            const page = makePage()
            pickMode(page, "Nimb")
            compare(recentRows(page), [])
            verify(!child(page, "recentPortsSection").visible)
            compare(savedRows(page), ["c:3"])
        }

        // ---- saving and removing ----

        function test_theStarSavesOnce() {
            TestHelper.setSetting("app.nimb.recentPorts", ["a:1", "b:2"])
            const page = makePage()
            pickMode(page, "Nimb")
            const star = child(recentRow(page, 1), "saveRecentButton")
            compare(star.icon.name, "star-empty")
            fuzzyCompare(star.opacity, 0.25, 1e-6)
            mouseMove(star, star.width / 2, star.height / 2)
            compare(star.icon.name, "star-full")
            fuzzyCompare(star.opacity, 1, 1e-6)
            mouseClick(star)
            mouseClick(star)
            compare(TestHelper.setting("app.nimb.savedPorts"), saved(["b:2"]))
            compare(savedRows(page), ["b:2"])
            // Saved, it stays recent.
            compare(recentRows(page), ["a:1", "b:2"])
            mouseMove(root, root.width - 1, root.height - 1)
            compare(star.icon.name, "star-empty")
        }

        function test_theStarsTooltip() {
            TestHelper.setSetting("app.nimb.recentPorts", ["a:1"])
            const page = makePage()
            pickMode(page, "Nimb")
            const star = child(recentRow(page, 0), "saveRecentButton")
            mouseMove(star, star.width / 2, star.height / 2)
            ToolTipChecks.checkShows(testCase, testCase.ToolTip.toolTip, "Save as favorite", Date.now(), 1000, 5000)
        }

        // Saving by the menu follows the saved list's rule: one unnamed row
        // per address as written.
        function test_saveAsFavorite_data() {
            return [
                        {"tag": "new", "saved": [], "row": 0, "after": ["a:1"]},
                        {"tag": "saved unnamed", "saved": ["a:1"], "row": 0, "after": ["a:1"]},
                        {"tag": "saved under a name", "saved": [["lab", "a:1"]], "row": 0,
                            "after": [["lab", "a:1"], "a:1"]},
                        {"tag": "saved in other letters", "saved": ["HOST:2"], "row": 1,
                            "after": ["HOST:2", "host:2"]},
                    ]
        }

        function test_saveAsFavorite(data) {
            TestHelper.setSetting("app.nimb.recentPorts", ["a:1", "host:2"])
            TestHelper.setSetting("app.nimb.savedPorts", saved(data.saved))
            const page = makePage()
            pickMode(page, "Nimb")
            expectMenuWarnings()
            const menu = openMenu(page, "recentPortPopupMenu", child(recentRow(page, data.row), "recentPort"))
            chooseItem(menu, "Save as favorite")
            compare(TestHelper.setting("app.nimb.savedPorts"), saved(data.after))
        }

        // Each menu acts on the row that opened it, drawn highlighted alone
        // while the menu is up.
        function test_removeFromRecents() {
            TestHelper.setSetting("app.nimb.recentPorts", ["a:1", "b:2", "c:3", "d:4"])
            const page = makePage()
            pickMode(page, "Nimb")
            expectMenuWarnings()
            const second = child(recentRow(page, 1), "recentPort")
            const menu = openMenu(page, "recentPortPopupMenu", second)
            verify(second.highlighted)
            verify(!child(recentRow(page, 0), "recentPort").highlighted)
            verify(!child(recentRow(page, 2), "recentPort").highlighted)
            chooseItem(menu, "Remove from recents")
            compare(TestHelper.setting("app.nimb.recentPorts"), ["a:1", "c:3", "d:4"])
            compare(recentRows(page), ["a:1", "c:3", "d:4"])
            for (let i = 0; i < 3; ++i)
                verify(!child(recentRow(page, i), "recentPort").highlighted)
        }

        function test_removeFromFavorites() {
            TestHelper.setSetting("app.nimb.savedPorts", saved(["a:1", ["lab", "b:2"], "c:3"]))
            const page = makePage()
            pickMode(page, "Nimb")
            expectMenuWarnings()
            const second = child(savedRow(page, 1), "portButton")
            const menu = openMenu(page, "savedPopupMenu", second)
            verify(second.highlighted)
            verify(!child(savedRow(page, 0), "portButton").highlighted)
            chooseItem(menu, "Remove from favorites")
            compare(TestHelper.setting("app.nimb.savedPorts"), saved(["a:1", "c:3"]))
            compare(savedRows(page), ["a:1", "c:3"])
        }

        // The row's own remove button; a menu left with a row that is gone
        // removes nothing.
        function test_removeButtonsAndAStaleRow() {
            TestHelper.setSetting("app.nimb.savedPorts", saved(["a:1", "b:2"]))
            const page = makePage()
            pickMode(page, "Nimb")
            expectMenuWarnings()
            const menu = openMenu(page, "savedPopupMenu", child(savedRow(page, 1), "portButton"))
            closeMenu(menu)
            const remove = child(savedRow(page, 1), "removeSavedButton")
            fuzzyCompare(remove.opacity, 0.25, 1e-6)
            mouseMove(remove, remove.width / 2, remove.height / 2)
            fuzzyCompare(remove.opacity, 1, 1e-6)
            mouseClick(remove)
            compare(TestHelper.setting("app.nimb.savedPorts"), saved(["a:1"]))
            chooseItem(menu, "Remove from favorites")
            compare(TestHelper.setting("app.nimb.savedPorts"), saved(["a:1"]))
            compare(savedRows(page), ["a:1"])
        }

        // Dismissed, a menu takes its highlight along and changes nothing.
        function test_aDismissedMenuChangesNothing() {
            TestHelper.setSetting("app.nimb.recentPorts", ["a:1", "b:2"])
            TestHelper.setSetting("app.nimb.savedPorts", saved(["c:3"]))
            const page = makePage()
            pickMode(page, "Nimb")
            expectMenuWarnings()
            for (const [menuName, text] of [["recentPortPopupMenu", child(recentRow(page, 1), "recentPort")],
                                            ["savedPopupMenu", child(savedRow(page, 0), "portButton")]]) {
                const menu = openMenu(page, menuName, text)
                verify(text.highlighted)
                closeMenu(menu)
                verify(!text.highlighted)
            }
            compare(TestHelper.setting("app.nimb.recentPorts"), ["a:1", "b:2"])
            compare(TestHelper.setting("app.nimb.savedPorts"), saved(["c:3"]))
        }

        // ---- renaming ----

        // "Rename" chosen for a row. The menu is not popped up: on the
        // offscreen platform the window loses and regains the keyboard at
        // unforeseen times around a native menu, and each loss would end
        // the edit. (Under Xvfb the menu itself is used.)
        function startRename(page, row) {
            const menu = child(page, "savedPopupMenu")
            menu.delegateIndex = row
            trigger(menu, "Rename")
            settle(page)
            const field = child(savedRow(page, row), "renameField")
            verify(field.visible)
            tryVerify(() => field.activeFocus, 5000, "the field did not get the keyboard")
            return field
        }

        function test_renameShowsTheField() {
            TestHelper.setSetting("app.nimb.savedPorts", saved([["lab", "a:1"], "b:2"]))
            const page = makePage()
            pickMode(page, "Nimb")
            compare(child(page, "savedPopupMenu").items[0].icon.name, "text-cursor")
            let field = startRename(page, 0)
            compare(field.text, "lab")
            compare(field.placeholderText, "a:1")
            verify(!child(savedRow(page, 0), "portButton").visible)
            for (let i = 0; i < 2; ++i)
                verify(!child(savedRow(page, i), "removeSavedButton").visible)
            // The other row keeps its text; its right clicks open no menu.
            const other = child(savedRow(page, 1), "portButton")
            verify(other.visible)
            clickText(other, Qt.RightButton)
            wait(200)
            verify(!child(page, "savedPopupMenu").shown)
            keyClick(Qt.Key_Escape)
            settle(page)
            // An unnamed row: an empty field.
            field = startRename(page, 1)
            compare(field.text, "")
            compare(field.placeholderText, "b:2")
        }

        function test_renameFinishes_data() {
            return [
                        {"tag": "Enter", "typed": "scope", "finish": "enter", "stored": "scope",
                            "row": "scope - a:1"},
                        {"tag": "focus moved away", "typed": "scope", "finish": "away", "stored": "scope",
                            "row": "scope - a:1"},
                        {"tag": "Esc", "typed": "scope", "finish": "escape", "stored": "lab", "row": "lab - a:1"},
                        {"tag": "the address", "typed": "a:1", "finish": "enter", "stored": "", "row": "a:1"},
                        {"tag": "empty", "typed": "", "finish": "enter", "stored": "", "row": "a:1"},
                        {"tag": "Esc on a name equal to the address", "name": "a:1", "typed": "x",
                            "finish": "escape", "stored": "", "row": "a:1"},
                    ]
        }

        function test_renameFinishes(data) {
            TestHelper.setSetting("app.nimb.savedPorts", saved([[data.name || "lab", "a:1"], "b:2"]))
            const page = makePage()
            pickMode(page, "Nimb")
            const field = startRename(page, 0)
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (const c of data.typed)
                keyClick(c)
            compare(field.text, data.typed)
            if (data.finish === "enter")
                keyClick(Qt.Key_Return)
            else if (data.finish === "escape")
                keyClick(Qt.Key_Escape)
            else
                child(page, "anyPort").forceActiveFocus()
            settle(page)
            compare(TestHelper.setting("app.nimb.savedPorts"), saved([[data.stored, "a:1"], "b:2"]))
            compare(savedRows(page), [data.row, "b:2"])
            verify(!child(savedRow(page, 0), "renameField").visible)
            verify(child(savedRow(page, 0), "removeSavedButton").visible)
            compare(child(savedRow(page, 0), "portButton").ToolTip.text, "Connect to a:1")
        }

        // ---- clicks on a row ----

        function test_aLeftClickFillsTheFieldAndConnects_data() {
            return [{"tag": "recent", "list": "recent"}, {"tag": "saved", "list": "saved"}]
        }

        function test_aLeftClickFillsTheFieldAndConnects(data) {
            TestHelper.setSetting("app.nimb.recentPorts", [simulator])
            TestHelper.setSetting("app.nimb.savedPorts", saved([["bench", simulator]]))
            const page = makePage()
            pickMode(page, "Nimb")
            const text = data.list === "recent" ? child(recentRow(page, 0), "recentPort")
                                                : child(savedRow(page, 0), "portButton")
            clickText(text)
            compare(child(page, "anyPort").text, simulator)
            compare(focusSpy.count, 1)
            const id = focusSpy.signalArguments[0][0]
            compare(TestHelper.session(id).title, simulator)
        }

        // Without the field a click keeps its text and connects only while a
        // port enables Connect.
        function test_withTheFieldHidden_data() {
            return [{"tag": "a port", "ports": ["COM3"], "connects": true},
                    {"tag": "no port", "ports": [], "connects": false}]
        }

        function test_withTheFieldHidden(data) {
            TestHelper.setSerialPorts(data.ports)
            TestHelper.setSetting("app.terminal.recentPorts", [simulator])
            const page = makePage()
            pickMode(page, "Serial Terminal")
            const field = child(page, "anyPort")
            verify(!field.visible)
            field.text = "kept:1"
            clickText(child(recentRow(page, 0), "recentPort"))
            compare(field.text, "kept:1")
            compare(focusSpy.count, data.connects ? 1 : 0)
            if (data.connects)
                compare(TestHelper.session(focusSpy.signalArguments[0][0]).title, simulator)
            clickText(child(recentRow(page, 0), "recentPort"), Qt.MiddleButton)
            compare(highlightSpy.count, data.connects ? 1 : 0)
        }

        // The first middle click fills and focuses the field, the second
        // connects and stays.
        function test_middleClicks_data() {
            return [{"tag": "middle", "button": Qt.MiddleButton, "modifiers": Qt.NoModifier},
                    {"tag": "Ctrl+left", "button": Qt.LeftButton, "modifiers": Qt.ControlModifier}]
        }

        function test_middleClicks(data) {
            TestHelper.setSetting("app.nimb.savedPorts", saved([simulator]))
            const page = makePage()
            pickMode(page, "Nimb")
            const field = child(page, "anyPort")
            field.text = "other:1"
            child(page, "connectMode").forceActiveFocus(Qt.TabFocusReason)
            const text = child(savedRow(page, 0), "portButton")
            clickText(text, data.button, data.modifiers)
            compare(field.text, simulator)
            verify(field.activeFocus)
            compare(highlightSpy.count + focusSpy.count, 0)
            compare(sessionsOpen(), 1)
            clickText(text, data.button, data.modifiers)
            compare(highlightSpy.count, 1)
            compare(focusSpy.count, 0)
            compare(TestHelper.session(highlightSpy.signalArguments[0][0]).title, simulator)
        }

        // Rows that make way for another glide to their places.
        readonly property SignalSpy glideSpy: SignalSpy {
            signalName: "runningChanged"
        }

        function test_rowsMakingWayGlide_data() {
            return [
                        {"tag": "recent: a new address on top", "list": "recentPortList",
                            "change": page => open(simulator)},
                        {"tag": "saved: the first row removed", "list": "savedPortList",
                            "change": page => mouseClick(child(savedRow(page, 0), "removeSavedButton"))},
                    ]
        }

        function test_rowsMakingWayGlide(data) {
            TestHelper.setSetting("app.nimb.recentPorts", ["a:1", "b:2"])
            TestHelper.setSetting("app.nimb.savedPorts", saved(["a:1", "b:2", "c:3"]))
            const page = makePage()
            pickMode(page, "Nimb")
            const list = child(page, data.list)
            verify(!list.interactive)
            verify(list.move !== null)
            glideSpy.clear()
            glideSpy.target = list.displaced
            data.change(page)
            tryVerify(() => glideSpy.count > 0, 5000, "no row glided")
            glideSpy.target = null
        }
    }
}

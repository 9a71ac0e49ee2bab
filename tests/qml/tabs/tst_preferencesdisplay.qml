import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// The preferences page's "Telemetry Capture", "Visual Display" and
// "Printing" sections: the file-name mask and its symbols, the check boxes,
// the initial choices of the combo boxes for stored values of every kind,
// and the default printer.
Item {
    id: root

    width: 1000
    height: 700

    TestCase {
        id: testCase

        name: "PreferencesDisplay"
        when: windowShown

        property var pages: []

        function cleanup() {
            for (var p = 0; p < pages.length; ++p)
                pages[p].destroy()
            pages = []
            wait(0)
            var session = TestHelper.session(Oscillarium.app.openPreferences())
            if (session)
                session.close()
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

        // Brings an item of the scrolling page into view.
        function reveal(page, item) {
            var flickable = part(page, "flickable")
            var y = item.mapToItem(flickable.contentItem, 0, 0).y
            flickable.contentY = Math.max(-flickable.topMargin, Math.min(y - 20, flickable.contentHeight - flickable.height))
        }

        // ---- Telemetry Capture ----

        function test_theMaskIsStoredOnEveryEditAndOnEnter() {
            TestHelper.setSetting("app.saveFileMask", "")
            var page = loadPage()
            var mask = part(page, "saveFileMaskText")
            var field = findChild(mask, "field")
            compare(mask.font.family, Theme.monoFont.family)
            compare(mask.renderType, TextInput.NativeRendering)
            compare(part(page, "maskSuffix").text, ".otdb")
            mouseClick(field)
            keyClick("r")
            compare(TestHelper.setting("app.saveFileMask"), "r")
            keyClick("1")
            compare(TestHelper.setting("app.saveFileMask"), "r1")
            // The field follows the key.
            TestHelper.setSetting("app.saveFileMask", "{date}")
            compare(mask.text, "{date}")
            // A text set without an edit is stored by Enter.
            mask.text = "run {sn}"
            compare(TestHelper.setting("app.saveFileMask"), "{date}")
            keyClick(Qt.Key_Return)
            compare(TestHelper.setting("app.saveFileMask"), "run {sn}")
        }

        function test_symbolButtons() {
            TestHelper.setSetting("app.saveFileMask", "AB")
            var page = loadPage()
            var mask = part(page, "saveFileMaskText")
            var field = findChild(mask, "field")
            var tags = ["{date}", "{time}", "{name}", "{type}", "{sn}", "{part}", "{ver}", "{hw}", "{port}", "{app}",
                        "{platform}"]
            var tips = ["Capture date", "Capture time", "Device name", "Device type", "Serial number", "Part number",
                        "Firmware version", "Hardware version", "Capture port", "Firmware app", "Firmware platform"]
            for (var i = 0; i < tags.length; ++i) {
                var button = part(page, "symbol " + tags[i])
                compare(button.text, tags[i])
                compare(button.ToolTip.text, tips[i])
                compare(button.focusPolicy, Qt.NoFocus)
                compare(button.enabled, false, tags[i] + " enabled without the field's focus")
            }
            mouseClick(field)
            verify(mask.activeFocus)
            for (var j = 0; j < tags.length; ++j)
                verify(part(page, "symbol " + tags[j]).enabled, tags[j])
            mask.cursorPosition = 1
            mouseClick(part(page, "symbol {sn}"))
            compare(mask.text, "A{sn}B")
            compare(mask.cursorPosition, 5)
            verify(mask.activeFocus, "the click took the focus")
            compare(TestHelper.setting("app.saveFileMask"), "A{sn}B")
            mouseClick(part(page, "symbol {date}"))
            compare(mask.text, "A{sn}{date}B")
            compare(TestHelper.setting("app.saveFileMask"), "A{sn}{date}B")
            // Elsewhere, the buttons go off again.
            mouseClick(part(page, "autoSave"))
            compare(part(page, "symbol {sn}").enabled, false)
        }

        // However the symbols wrap, the row after them starts below them.
        function test_theSymbolsNeverCoverTheNextRow() {
            var page = loadPage()
            var last = part(page, "symbol {platform}")
            var store = part(page, "autoSave")
            var widths = [1000, 600, 1400, 800]
            for (var i = 0; i < widths.length; ++i) {
                page.width = widths[i]
                waitForRendering(page)
                var bottom = last.mapToItem(page, 0, last.height).y
                var next = store.mapToItem(page, 0, 0).y
                verify(bottom <= next, "at " + widths[i] + ": the symbols end at " + bottom + ", the next row starts at " + next)
            }
        }

        function test_uncheckedAndCheckedWhileUnset() {
            TestHelper.setSetting("app.autoSave", null)
            TestHelper.setSetting("app.nativeText", null)
            var page = loadPage()
            compare(part(page, "autoSave").checked, false)
            compare(part(page, "nativeText").checked, true)
            compare(part(page, "autoSave").text, "Automatically write to disk (takes effect on new connection)")
            compare(part(page, "nativeText").text, "Use Windows text rendering (takes effect on restart)")
            mouseClick(part(page, "autoSave"))
            compare(TestHelper.setting("app.autoSave"), true)
            reveal(page, part(page, "nativeText"))
            mouseClick(part(page, "nativeText"))
            compare(TestHelper.setting("app.nativeText"), false)
            // They follow the keys.
            TestHelper.setSetting("app.autoSave", false)
            compare(part(page, "autoSave").checked, false)
        }

        // ---- Visual Display ----

        function test_initialChoices_data() {
            return [
                {tag: "Y scaling 2.5", key: "app.defaultRangeModeY", stored: 2.5, combo: "rangeModeCombo", shown: "3 sigma"},
                {tag: "Y scaling 5", key: "app.defaultRangeModeY", stored: 5, combo: "rangeModeCombo", shown: "1 sigma"},
                {tag: "Y scaling -3", key: "app.defaultRangeModeY", stored: -3, combo: "rangeModeCombo", shown: "Visible"},
                {tag: "Y scaling a text", key: "app.defaultRangeModeY", stored: "wide", combo: "rangeModeCombo",
                 shown: "Visible"},
                {tag: "density 749", key: "app.chartDensity", stored: 749, combo: "densityCombo", shown: "500"},
                {tag: "density 750", key: "app.chartDensity", stored: 750, combo: "densityCombo", shown: "1000"},
                {tag: "density 2999", key: "app.chartDensity", stored: 2999, combo: "densityCombo", shown: "2000"},
                {tag: "density 3000", key: "app.chartDensity", stored: 3000, combo: "densityCombo", shown: "4000"},
                {tag: "density 10000", key: "app.chartDensity", stored: 10000, combo: "densityCombo", shown: "4000"},
                {tag: "density a text", key: "app.chartDensity", stored: "dense", combo: "densityCombo", shown: "4000"},
                {tag: "density unset", key: "app.chartDensity", stored: null, combo: "densityCombo", shown: "500"},
                {tag: "theme 7", key: "app.lightDarkTheme", stored: 7, combo: "lightDarkCombo", shown: "Auto"},
                {tag: "theme 1.9", key: "app.lightDarkTheme", stored: 1.9, combo: "lightDarkCombo", shown: "Dark"},
                {tag: "theme -1", key: "app.lightDarkTheme", stored: -1, combo: "lightDarkCombo", shown: "Light"},
                {tag: "theme a text", key: "app.lightDarkTheme", stored: "dark", combo: "lightDarkCombo", shown: "Light"}
            ]
        }
        function test_initialChoices(data) {
            TestHelper.setSetting(data.key, data.stored)
            var before = TestHelper.setting(data.key)
            var page = loadPage()
            compare(part(page, data.combo).displayText, data.shown)
            // Shown, not written.
            compare(TestHelper.setting(data.key), before)
        }

        function test_choicesAreStoredOnActivation_data() {
            return [
                {tag: "Y scaling", key: "app.defaultRangeModeY", stored: 0, combo: "rangeModeCombo", down: 2, value: 2},
                {tag: "density", key: "app.chartDensity", stored: 500, combo: "densityCombo", down: 3, value: 4000},
                {tag: "theme", key: "app.lightDarkTheme", stored: 0, combo: "lightDarkCombo", down: 1, value: 1}
            ]
        }
        function test_choicesAreStoredOnActivation(data) {
            TestHelper.setSetting(data.key, data.stored)
            var page = loadPage()
            var combo = part(page, data.combo)
            reveal(page, combo)
            combo.forceActiveFocus()
            for (var i = 0; i < data.down; ++i)
                keyClick(Qt.Key_Down)
            compare(TestHelper.setting(data.key), data.value)
        }

        function test_theThemeFollowsTheKey() {
            TestHelper.setSetting("app.lightDarkTheme", 0)
            var page = loadPage()
            var combo = part(page, "lightDarkCombo")
            compare(combo.displayText, "Light")
            TestHelper.setSetting("app.lightDarkTheme", 2)
            compare(combo.displayText, "Auto")
        }

        // ---- Printing ----

        function test_aStoredPrinterThatIsNotInstalled() {
            TestHelper.setSetting("app.defaultPrinter", "Ghost")
            var page = loadPage()
            var combo = part(page, "printerCombo")
            compare(combo.displayText, "Ghost [Not found]")
            compare(combo.currentValue, "Ghost")
            var rows = combo.count
            compare(combo.textAt(0), "Oscillarium™ Software Print to PDF")
            reveal(page, combo)
            combo.forceActiveFocus()
            // Up to the PDF writer.
            while (combo.currentIndex > 0)
                keyClick(Qt.Key_Up)
            compare(TestHelper.setting("app.defaultPrinter"), "")
            tryCompare(combo, "count", rows - 1)
            compare(combo.displayText, "Oscillarium™ Software Print to PDF")
            for (var i = 0; i < combo.count; ++i)
                verify(combo.textAt(i).indexOf("Not found") < 0, combo.textAt(i))
        }

        function test_theWriterIsSelectedWithoutAPrinter() {
            TestHelper.setSetting("app.defaultPrinter", "")
            var page = loadPage()
            compare(part(page, "printerCombo").currentIndex, 0)
            compare(part(page, "printerCombo").displayText, "Oscillarium™ Software Print to PDF")
        }
    }
}

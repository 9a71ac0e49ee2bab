import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest

// Large tiles on a file session whose telemetry the helper replaces with
// one of chosen parameters (device "nimb", serial "T-1", name "Nimb").
// Unless a test says otherwise a tile shows "Ramp": 0 to 7200 s in 10 s
// steps, y = x / 1000 with three decimals.
Item {
    id: stage

    width: 800
    height: 800

    Item {
        id: dragArea

        objectName: "dragArea"
        anchors.fill: parent
    }

    TestCase {
        id: testCase

        name: "LargeTile"
        when: windowShown

        property var session: null
        property var telemetry: null
        property var ramp: null
        property var rampParameter: null
        property int serial: 0
        property var events: []

        Component {
            id: tileComponent

            LargeTile {
                width: 600
                height: Theme.em(14)
            }
        }

        Component {
            id: stackComponent

            Column {
                property alias narrow: narrow
                property alias wide: wide
                property var session
                property var narrowSeries
                property var wideSeries

                LargeTile {
                    id: narrow

                    width: 600
                    height: Theme.em(14)
                    session: parent.session
                    series: parent.narrowSeries
                    title: "Narrow"
                }
                LargeTile {
                    id: wide

                    width: 600
                    height: Theme.em(14)
                    session: parent.session
                    series: parent.wideSeries
                    title: "Wide"
                }
            }
        }

        Component {
            id: groupComponent

            ChartGroup {}
        }

        function initTestCase() {
            session = TestHelper.openFileSession(TestHelper.fixture("telemetry/two-series.csv"))
            verify(session, TestHelper.lastError)
            tryVerify(function () { return !session.fileIsOpening && session.telemetry !== null }, 10000)
            telemetry = TestHelper.addTelemetry(session, {type: "nimb", serial: "T-1", name: "Nimb"})
            verify(telemetry, TestHelper.lastError)
            compare(session.deviceInfo.serial, "T-1")
            const points = []
            for (let x = 0; x <= 7200; x += 10)
                points.push([x, x / 1000])
            rampParameter = TestHelper.addParameter(telemetry, {name: "Ramp", units: "[V]", format: "%f.3"})
            ramp = TestHelper.addParameterSeries(rampParameter, points)
            verify(ramp, TestHelper.lastError)
        }

        function cleanup() {
            TestHelper.setSetting("app.chartDensity", null)
            TestHelper.setSetting("app.defaultRangeModeY", null)
        }

        // A series of its own for a test: values y at x = 0, 1, 2, ...
        function addSeries(format, values) {
            const parameter = TestHelper.addParameter(telemetry, {name: "S" + (++serial), format: format})
            verify(parameter, TestHelper.lastError)
            const series = TestHelper.addParameterSeries(parameter, values.map((y, x) => [x, y]))
            verify(series, TestHelper.lastError)
            return series
        }

        function makeTile(properties) {
            const settings = Object.assign({session: session, series: ramp, title: "Ramp"}, properties || {})
            const tile = createTemporaryObject(tileComponent, stage, settings)
            verify(tile)
            return tile
        }

        function part(tile, objectName) {
            const found = findChild(tile, objectName)
            verify(found, objectName)
            return found
        }

        function view(tile) {
            return [tile.chartModel.viewRangeX.x, tile.chartModel.viewRangeX.width]
        }

        // ---- pictures for review ----

        function test_pictures() {
            const folder = TestHelper.artifactFolder("qml_tiles_largetile")
            const plain = makeTile({showSnapshot: true})
            const tool = makeTile(Object.assign({showValue: true}, toolSettings))
            tool.y = plain.height + 10
            tryCompare(part(tool, "valueLoader"), "status", Loader.Ready)
            plain.forceActiveFocus()
            plain.chartModel.selectData(2000, 3000)
            // The statistics of the range come once the selection has rested.
            const average = part(plain, "avgValue")
            tryVerify(() => average.text !== "---", 5000)
            // The ramp's values in the range lie between 2 and 3.
            verify(Number(average.text) > 2 && Number(average.text) < 3, average.text)
            waitForRendering(stage)
            grabImage(stage).save(folder + "/tiles.png")
            let saved = false
            tool.captureImage(result => saved = result.saveToFile(folder + "/capture.png"))
            tryVerify(() => saved, 5000)
        }

        // ---- plot alignment ----

        function test_stackedPlotsBeginAtTenAverageCharacters() {
            const font = Qt.font({family: Theme.font.family, pointSize: 8})
            const target = Math.floor(10 * TestHelper.averageCharWidth(font))
            // Labels "0" to "8", and "-1.000" to "1.000"; DejaVu Sans, the
            // stand-in font here, draws digits 1.2 average characters wide.
            const digits = addSeries("%i", [0, 2, 4, 6, 8])
            const signed = addSeries("%f.3", [-1, -0.5, 0, 0.5, 1])
            const stack = createTemporaryObject(stackComponent, stage,
                                                {session: session, narrowSeries: digits, wideSeries: signed})
            const narrowChart = part(stack.narrow, "theChart")
            const wideChart = part(stack.wide, "theChart")
            tryCompare(narrowChart, "fixingPlotArea", false)
            tryVerify(() => Math.floor(narrowChart.plotArea.x) === target, 5000, "narrow labels")
            tryVerify(() => Math.floor(wideChart.plotArea.x) === target, 5000, "wide labels")
            compare(narrowChart.targetPlotX, target)
            verify(narrowChart.margins.left > wideChart.margins.left, "the narrow labels take more margin")
            verify(wideChart.margins.left > 0)
            compare(narrowChart.margins.right, 0)
            compare(narrowChart.margins.top, 0)
            compare(narrowChart.margins.bottom, 0)
        }

        function test_widerLabelsLeaveTheMarginAtZero() {
            const font = Qt.font({family: Theme.font.family, pointSize: 8})
            const target = Math.floor(10 * TestHelper.averageCharWidth(font))
            // Ten characters: "-1.0000000".
            const tile = makeTile({series: addSeries("%f.7", [-1, 0, 1])})
            const chart = part(tile, "theChart")
            tryVerify(() => Math.floor(chart.plotArea.x) > target, 5000)
            compare(chart.margins.left, 0)
            // The interaction area lies on the plot area, the summary strip
            // 4 pixels above it.
            compare(tile.interactionArea.x, chart.x + Math.round(chart.plotArea.x))
            compare(tile.interactionArea.width, Math.round(chart.plotArea.width))
            const bar = part(tile, "summaryBar")
            compare(bar.y + bar.height + 4, tile.interactionArea.y)
        }

        function test_yTicksAndLabelFormat_data() {
            return [
                {tag: "number", format: "%f.3", ticks: 5, label: "%.3f"},
                {tag: "boolean", format: "%b", ticks: 3, label: "%i"},
                {tag: "units dropped", format: "%f.2[V]", ticks: 5, label: "%.2f"},
            ]
        }

        function test_yTicksAndLabelFormat(data) {
            const tile = makeTile({series: addSeries(data.format, [0, 1])})
            compare(tile.chartAxis0.tickCountY, data.ticks)
            compare(tile.chartAxis0.labelFormatY, data.label)
            tile.series = null
            compare(tile.chartAxis0.tickCountY, 5)
            compare(tile.chartAxis0.labelFormatY, "")
        }

        // ---- keys ----

        function test_keys_data() {
            // The view starts at 3000..3200 s of the 7200 s ramp.
            const rows = [
                {key: Qt.Key_Equal, count: 1, x: 3050, w: 100},
                {key: Qt.Key_Equal, count: 5, x: 3095, w: 10},
                {key: Qt.Key_Equal, count: 6, x: 3095, w: 10},
                {key: Qt.Key_Minus, count: 1, x: 2900, w: 400},
                {key: Qt.Key_Minus, count: 8, x: 0, w: 7200},
                {key: Qt.Key_0, count: 1, x: 0, w: 7200},
                {key: Qt.Key_Home, count: 1, x: 0, w: 200},
                {key: Qt.Key_End, count: 1, x: 7000, w: 200},
                {key: Qt.Key_Left, count: 1, x: 2975, w: 200},
                {key: Qt.Key_Right, count: 2, x: 3050, w: 200},
                {key: Qt.Key_Left, count: 200, x: 0, w: 200},
            ]
            const table = []
            for (const allow of [true, false]) {
                for (const row of rows) {
                    table.push(Object.assign({}, row, {
                        tag: "key " + row.key + " x" + row.count + (allow ? "" : " without zoom and pan"),
                        allow: allow,
                        x: allow ? row.x : 3000,
                        w: allow ? row.w : 200,
                    }))
                }
            }
            return table
        }

        function test_keys(data) {
            const tile = makeTile({allowZoomAndPan: data.allow})
            tile.chartModel.viewRangeX = Qt.rect(3000, 0, 200, 1)
            compare(view(tile), [3000, 200])
            tile.forceActiveFocus()
            verify(tile.interactionArea.activeFocus)
            for (let i = 0; i < data.count; ++i)
                keyClick(data.key)
            fuzzyCompare(tile.chartModel.viewRangeX.x, data.x, 1e-6)
            fuzzyCompare(tile.chartModel.viewRangeX.width, data.w, 1e-6)
        }

        function test_deleteAsksToClose_data() {
            return [
                {tag: "closable", closable: true, snapshot: false, closes: 1},
                {tag: "not closable", closable: false, snapshot: false, closes: 0},
                {tag: "in snapshot view", closable: true, snapshot: true, closes: 0},
            ]
        }

        function test_deleteAsksToClose(data) {
            const tile = makeTile({closable: data.closable})
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'close' }", testCase)
            spy.target = tile
            tile.snapshotView = data.snapshot
            tile.forceActiveFocus()
            keyClick(Qt.Key_Delete)
            compare(spy.count, data.closes)
            tile.requestClose()
            compare(spy.count, 2 * data.closes)
        }

        function test_printAndRefreshKeysDoNothing() {
            const tile = makeTile({showSnapshot: true})
            const requests = TestHelper.printRequests().length
            tile.forceActiveFocus()
            keyClick(Qt.Key_P, Qt.ControlModifier)
            keyClick(Qt.Key_F5)
            compare(tile.snapshotView, false, "no capture started")
            compare(TestHelper.printRequests().length, requests)
        }

        // ---- clipboard ----

        // The x and y columns of the CSV text: the seconds and the value.
        function csvPoints(text) {
            const lines = text.split(/\r?\n/).filter(line => line !== "")
            verify(lines.length > 1, text)
            const header = lines[0].split(",")
            const xAt = header.indexOf("Seconds")
            verify(xAt >= 0, lines[0])
            return lines.slice(1).map(line => {
                const fields = line.split(",")
                return [Number(fields[xAt]), Number(fields[fields.length - 1])]
            })
        }

        function rampPoints(from, to) {
            const points = []
            for (let x = from; x <= to; x += 10)
                points.push([x, x / 1000])
            return points
        }

        function test_copyData_data() {
            return [
                {tag: "range", select: [1000, 1100], points: rampPoints(1000, 1100)},
                {tag: "cursor", select: [1000, 1000], points: rampPoints(0, 7200)},
                {tag: "no selection", select: null, points: rampPoints(0, 7200)},
            ]
        }

        function test_copyData(data) {
            const tile = makeTile()
            if (data.select)
                tile.chartModel.selectData(data.select[0], data.select[1])
            else
                tile.chartModel.clearSelection()
            TestHelper.clearClipboard()
            tile.forceActiveFocus()
            keyClick(Qt.Key_C, Qt.ControlModifier)
            tryVerify(() => TestHelper.clipboardText() !== "", 10000)
            compare(csvPoints(TestHelper.clipboardText()), data.points)
            tryCompare(session, "fileIsWriting", false, 10000)
        }

        function test_copyImage() {
            const tile = makeTile()
            TestHelper.clearClipboard()
            tile.forceActiveFocus()
            keyClick(Qt.Key_C, Qt.ControlModifier | Qt.ShiftModifier)
            tryVerify(() => TestHelper.clipboardImageSize().width > 0, 5000)
            compare(TestHelper.clipboardImageSize(), Qt.size(tile.width, tile.height))
            compare(tile.snapshotView, false)
        }

        function test_noSeriesNoCopy() {
            const tile = makeTile({series: null, title: "Nothing"})
            tile.forceActiveFocus()
            tile.chartModel.clearSelection()
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(session.fileIsWriting, false, "no export was started")
            tile.saveDataToClipboard(0, 10)
            compare(session.fileIsWriting, false)
            compare(tile.parameter, null)
            compare(part(tile, "tileName").text, "Nothing")
            verify(!part(tile, "summaryBar").visible)
        }

        // ---- capture ----

        function test_aSecondCaptureWaitsForNothing() {
            const tile = makeTile()
            let calls = []
            tile.captureImage(result => calls.push(["first", tile.snapshotView, result.image !== null]))
            verify(tile.snapshotView)
            tile.captureImage(result => calls.push(["second"]))
            tryCompare(tile, "snapshotView", false)
            compare(calls, [["first", false, true]])
        }

        function test_snapshotViewHidesTheSummaryBarAndShowsTheFocusFrame() {
            const tile = makeTile()
            tile.forceActiveFocus()
            const bar = part(tile, "summaryBar")
            verify(bar.visible)
            tile.snapshotView = true
            verify(!bar.visible)
            verify(part(tile.interactionArea, "focusFrame").visible)
            compare(tile.draggable, false)
        }

        function test_aTileInNoWindowCapturesNothing() {
            const tile = createTemporaryObject(tileComponent, null, {session: session, series: ramp, title: "Away"})
            verify(tile)
            let called = false
            tile.captureImage(() => called = true)
            tile.saveImageToClipboard()
            tile.saveImage(TestHelper.homeFolder + "/away.png")
            compare(tile.snapshotView, false)
            compare(called, false)
        }

        // ---- files ----

        function test_saveImageWritesAPngOfTheTilesSize() {
            const folder = TestHelper.homeFolder + "/shots"
            verify(TestHelper.makeFolder(folder))
            const tile = makeTile()
            tile.saveImage(folder + "/tile.png")
            tryCompare(tile, "snapshotView", false)
            tile.saveImage(folder + "/name")
            tryVerify(() => TestHelper.fileExists(folder + "/name.png"), 5000)
            for (const file of ["/tile.png", "/name.png"]) {
                const run = TestHelper.runProgram("identify", ["-format", "%m %w %h", folder + file])
                compare(run.exitCode, 0, run.output)
                compare(run.output, "PNG " + tile.width + " " + tile.height)
            }
        }

        function test_aFileThatCannotBeWrittenIsLogged() {
            const tile = makeTile()
            const path = TestHelper.homeFolder + "/missing/folder/tile.png"
            const rows = TestHelper.sessionLogRows(session).length
            ignoreWarning(new RegExp("Log: Failed to write " + path + "$"))
            tile.saveImage(path)
            tryVerify(() => TestHelper.sessionLogRows(session).length > rows, 5000)
            const row = TestHelper.sessionLogRows(session)[rows]
            compare(row.text, "Failed to write " + path)
            verify(row.error)
        }

        function test_suggestedFilename_data() {
            return [
                {tag: "title with a slash", title: "T/1", ext: "png", part: "T_1"},
                {tag: "separators", title: "a\\b:c*d?e\"f<g>h|i", ext: "pdf", part: "a_b_c_d_e_f_g_h_i"},
                {tag: "blanks stay", title: "Freq Error", ext: "png", part: "Freq Error"},
            ]
        }

        function test_suggestedFilename(data) {
            const tile = makeTile()
            const before = Math.floor(Date.now() / 1000) * 1000
            const name = tile.suggestedFilename(data.title, data.ext)
            const after = Date.now()
            const pattern = /^nimb T-1 (.*) (\d{4})-(\d\d)-(\d\d) (\d\d)\.(\d\d)\.(\d\d)\.(\w+)$/
            const m = pattern.exec(name)
            verify(m, name)
            compare(m[1], data.part)
            compare(m[8], data.ext)
            const at = new Date(Number(m[2]), Number(m[3]) - 1, Number(m[4]), Number(m[5]), Number(m[6]),
                                Number(m[7])).getTime()
            verify(at >= before && at <= after, name)
        }

        function test_saveDialogKeepsItsOwnFolder() {
            const first = makeTile()
            const second = makeTile({title: "Second"})
            const paths = createTemporaryQmlObject("import Oscillarium; PathSupport {}", testCase)
            const dataFolder = paths.urlFromPath(paths.dataFolder)
            compare(first.saveImageDialog.status, Loader.Null, "no dialog before the first save")
            verify(TestHelper.makeFolder(paths.dataFolder))
            first.forceActiveFocus()
            keyClick(Qt.Key_S, Qt.ControlModifier | Qt.ShiftModifier)
            tryCompare(first.saveImageDialog, "status", Loader.Ready)
            const dialog = first.saveImageDialog.item
            compare(dialog.title, "Save as image...")
            compare(dialog.nameFilters, ["PNG (*.png)", "All Files (*)"])
            compare(dialog.defaultSuffix, "png")
            compare(dialog.currentFolder, dataFolder)
            const shown = TestHelper.shownSaveDialog()
            compare(shown.folder, paths.dataFolder)
            verify(shown.name.indexOf("nimb T-1 Ramp ") === 0, shown.name)
            verify(shown.name.endsWith(".png"), shown.name)
            const folder = TestHelper.homeFolder + "/saved"
            verify(TestHelper.makeFolder(folder))
            // The user's answer, typed into the dialog.
            verify(TestHelper.typeIntoSaveDialog(folder + "/chosen.png"), TestHelper.lastError)
            tryVerify(() => TestHelper.fileExists(folder + "/chosen.png"), 5000)
            compare(dialog.currentFolder, paths.urlFromPath(folder))
            second.saveImageDialog.open("other.png")
            tryCompare(second.saveImageDialog, "status", Loader.Ready)
            compare(second.saveImageDialog.item.currentFolder, dataFolder)
            compare(TestHelper.shownSaveDialog().folder, paths.dataFolder)
            verify(TestHelper.cancelSaveDialog(), TestHelper.lastError)
            // The same dialog again, in the folder of the last save.
            first.saveImageDialog.open("again.png")
            compare(first.saveImageDialog.item, dialog)
            compare(dialog.currentFolder, paths.urlFromPath(folder))
            compare(TestHelper.shownSaveDialog().folder, folder)
            compare(TestHelper.shownSaveDialog().name, "again.png")
            verify(TestHelper.cancelSaveDialog(), TestHelper.lastError)
        }

        // ---- title bar ----

        // The objects of the title bar's row that show, from the left.
        function shownParts(tile) {
            const row = part(tile, "tileHeader").children[0]
            const names = []
            for (let i = 0; i < row.children.length; ++i) {
                if (row.children[i].visible)
                    names.push(row.children[i].objectName)
            }
            return names
        }

        readonly property var toolSettings: ({
            closable: false, showValue: true, alignYRangeMode: Qt.AlignRight, showXScaling: true,
            showZoomWidth: true, showTracking: true
        })

        function test_titleBar_data() {
            return [
                {tag: "default", settings: {}, snapshot: false,
                    shown: ["closeButton", "yRangeModeLeft", "leftDivider", "dragHandle"]},
                {tag: "default in snapshot view", settings: {}, snapshot: true,
                    shown: ["dragHandle", "xUnitsLabel"]},
                {tag: "with snapshot buttons", settings: {showSnapshot: true}, snapshot: false,
                    shown: ["closeButton", "snapshotButton", "printButton", "yRangeModeLeft", "leftDivider",
                        "dragHandle"]},
                {tag: "only the print buttons", settings: {closable: false, showYRangeMode: false, showSnapshot: true},
                    snapshot: false, shown: ["snapshotButton", "printButton", "leftDivider", "dragHandle"]},
                {tag: "nothing but the title", settings: {closable: false, showYRangeMode: false}, snapshot: false,
                    shown: ["dragHandle"]},
                {tag: "centred range button", settings: {alignYRangeMode: Qt.AlignHCenter}, snapshot: false,
                    shown: ["closeButton", "leftDivider", "dragHandle"]},
                {tag: "tool page", settings: toolSettings, snapshot: false,
                    shown: ["dragHandle", "valueLoader", "rightDivider", "yRangeModeRight", "xAxisScaling",
                        "zoomWidthLoader", "trackingButton"]},
                {tag: "tool page in snapshot view", settings: toolSettings, snapshot: true,
                    shown: ["dragHandle", "valueLoader", "rightDivider", "xUnitsLabel", "zoomWidthLoader"]},
                {tag: "only the tracking button", settings: {closable: false, showYRangeMode: false, showTracking: true},
                    snapshot: false, shown: ["dragHandle", "rightDivider", "trackingButton"]},
            ]
        }

        function test_titleBar(data) {
            const tile = makeTile(data.settings)
            tile.snapshotView = data.snapshot
            compare(shownParts(tile), data.shown)
            compare(part(tile, "xUnitsLabel").text, "X: Seconds")
            compare(part(tile, "xAxisScaling").displayText, "X: Seconds")
            compare(part(tile, "tileName").text, "Ramp " + ramp.units)
            compare(ramp.units, "[V]")
            compare(part(tile, "tileHeader").height, Theme.em(2) - 1)
        }

        function test_buttonsHaveTheirTexts() {
            const tile = makeTile({showSnapshot: true, showTracking: true})
            const texts = {closeButton: "Close chart", snapshotButton: "Save as image...", printButton: "Print chart",
                trackingButton: "To end"}
            for (const name in texts) {
                const button = part(tile, name)
                compare(button.text, texts[name])
                compare(button.Accessible.name, texts[name])
                compare(button.focusPolicy, Qt.NoFocus)
                compare(button.flat, true)
            }
            compare(part(tile, "closeButton").icon.name, "x-small")
            compare(part(tile, "snapshotButton").icon.name, "snapshot")
            compare(part(tile, "printButton").icon.name, "print")
            compare(part(tile, "trackingButton").icon.name, "forward-track")
        }

        function test_closeButtonAsksToClose() {
            const tile = makeTile()
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'close' }", testCase)
            spy.target = tile
            mouseClick(part(tile, "closeButton"))
            compare(spy.count, 1)
        }

        function test_rangeModeMenu() {
            const tile = makeTile()
            const button = part(tile, "yRangeButton")
            compare(button.icon.name, "range-y-mode0")
            const texts = ["Visible", "Visible [+]", "6 sigma", "3 sigma", "1 sigma", "Logarithmic"]
            for (const mode of [3, 5, 1, 0]) {
                const item = part(button, "rangeModeY" + mode)
                compare(item.text, texts[mode])
                compare(item.icon.name, "range-y-mode" + mode)
                item.triggered()
                compare(tile.chartAxis0.rangeModeY, mode)
                compare(button.icon.name, "range-y-mode" + mode)
            }
            // The axis changed elsewhere.
            tile.chartAxis0.rangeModeY = 4
            compare(button.icon.name, "range-y-mode4")
        }

        function test_rangeModeSettingIsTakenOnce() {
            TestHelper.setSetting("app.defaultRangeModeY", 2)
            const tile = makeTile()
            compare(tile.chartAxis0.rangeModeY, 2)
            TestHelper.setSetting("app.defaultRangeModeY", 3)
            compare(tile.defaultRangeModeY, 3)
            compare(tile.chartAxis0.rangeModeY, 2, "an existing tile keeps its mode")
            compare(makeTile().chartAxis0.rangeModeY, 3)
            TestHelper.setSetting("app.defaultRangeModeY", 7)
            compare(makeTile().chartAxis0.rangeModeY, 0, "the axis ignores a mode it does not have")
        }

        function test_pointLimitFollowsTheDensity_data() {
            return [
                {tag: "unset", value: null, limit: 1000},
                {tag: "500", value: 500, limit: 500},
                {tag: "zero", value: 0, limit: 0},
                {tag: "negative", value: -20, limit: -1},
            ]
        }

        function test_pointLimitFollowsTheDensity(data) {
            const tile = makeTile()
            const plot = part(tile, "seriesPlot")
            TestHelper.setSetting("app.chartDensity", data.value)
            compare(plot.pointLimit, data.limit)
            waitForRendering(tile)
        }

        function test_xUnitsCombo() {
            const tile = makeTile({showXScaling: true})
            const combo = part(tile, "xAxisScaling")
            compare(combo.focusPolicy, Qt.NoFocus)
            compare(combo.flat, true)
            const names = ["Seconds", "Minutes", "Hours", "Days", "MJD"]
            for (const mode of [2, 4, 0]) {
                combo.currentIndex = mode
                combo.activated(mode)
                compare(tile.chartModel.scalingModeX, mode)
                compare(combo.displayText, "X: " + names[mode])
            }
            // A mode without an entry, then one set elsewhere.
            tile.chartModel.scalingModeX = 6
            compare(combo.currentIndex, -1)
            compare(combo.displayText, "X: ")
            tile.chartModel.scalingModeX = 1
            compare(combo.currentIndex, 1)
            compare(combo.displayText, "X: Minutes")
        }

        function test_zoomWidthCombo_data() {
            return [
                {tag: "one hour", value: 3600, view: [1000, 3600], tracking: 3600, text: "1 Hour"},
                {tag: "show all", value: 0, view: [0, 7200], tracking: 0, text: "Show All"},
                {tag: "zoom to", value: -1, view: [1000, 100], tracking: -1, text: "Zoom to..."},
            ]
        }

        function test_zoomWidthCombo(data) {
            const tile = makeTile({showZoomWidth: true})
            const combo = part(tile, "zoomWidthCombo")
            compare(combo.currentText, "1 Minute", "a new combo shows the tracking width")
            verify(combo.font.underline)
            tile.chartModel.viewRangeX = Qt.rect(1000, 0, 100, 1)
            tile.chartModel.trackingWidth = 60
            events = []
            const model = tile.chartModel
            const log = () => events.push(["view", model.viewRangeX.width])
            const logWidth = () => events.push(["tracking", model.trackingWidth])
            model.viewRangeXChanged.connect(log)
            model.trackingWidthChanged.connect(logWidth)
            combo.currentIndex = combo.indexOfValue(data.value)
            combo.activated(combo.currentIndex)
            model.viewRangeXChanged.disconnect(log)
            model.trackingWidthChanged.disconnect(logWidth)
            compare(view(tile), data.view)
            compare(model.trackingWidth, data.tracking)
            compare(events[events.length - 1], ["tracking", data.tracking], "the tracking width comes last")
            compare(combo.currentText, data.text)
            compare(combo.font.underline, data.value !== -1)
        }

        function test_zoomWidthComboFollowsTheTrackingWidth() {
            const tile = makeTile({showZoomWidth: true})
            const combo = part(tile, "zoomWidthCombo")
            tile.chartModel.trackingWidth = 120
            compare(combo.currentText, "Zoom to...")
            verify(!combo.font.underline)
            tile.chartModel.trackingWidth = 900
            compare(combo.currentText, "15 Minutes")
            tile.chartModel.trackingWidth = -1
            compare(combo.currentIndex, 0)
            // Made anew when shown again, on the present width.
            tile.showZoomWidth = false
            tile.chartModel.trackingWidth = 86400
            tile.showZoomWidth = true
            compare(part(tile, "zoomWidthCombo").currentText, "1 Day")
        }

        function test_trackingButtonFollowsTheConnection() {
            const device = TestHelper.scriptedSession({record: "named"})
            verify(device, TestHelper.lastError)
            tryCompare(device.device, "isConnected", true, 10000)
            const tile = makeTile({session: device, showTracking: true})
            const button = part(tile, "trackingButton")
            compare(button.text, "Track live data stream")
            compare(button.ToolTip.text, "Track live data stream")
            device.autoReconnect = false
            verify(device.device.disconnectPort())
            tryCompare(device.device, "isConnected", false, 10000)
            compare(button.text, "To end")
            compare(button.ToolTip.text, "To end")
            tile.destroy()
            device.close()
        }

        function test_trackingButtonReturnsToTheEnd() {
            const tile = makeTile({showTracking: true})
            const button = part(tile, "trackingButton")
            tile.chartModel.viewRangeX = Qt.rect(7000, 0, 200, 1)
            verify(tile.chartModel.tracking)
            verify(!button.enabled)
            tile.chartModel.viewRangeX = Qt.rect(1000, 0, 200, 1)
            verify(!tile.chartModel.tracking)
            verify(button.enabled)
            mouseClick(button)
            verify(tile.chartModel.tracking)
            compare(tile.chartModel.viewRangeX.x + tile.chartModel.viewRangeX.width, 7200)
        }

        function test_valueEditorIsMadeOnce() {
            const tile = makeTile()
            const loader = part(tile, "valueLoader")
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'loaded' }", testCase)
            spy.target = loader
            compare(loader.status, Loader.Null)
            tile.showValue = true
            tryCompare(loader, "status", Loader.Ready)
            const editor = loader.item
            compare(editor.parameter, rampParameter)
            compare(editor.session, session)
            compare(editor.focusOnHideEditor, tile.interactionArea)
            verify(editor.visible)
            tile.showValue = false
            verify(!loader.visible)
            tile.showValue = true
            verify(loader.visible)
            compare(loader.item, editor)
            compare(spy.count, 1)
            tile.snapshotView = true
            verify(!editor.visible, "hidden in snapshot view")
            verify(loader.visible, "its place stays")
        }

        function test_aSeriesWithoutParameterKeepsTheValuePlace() {
            const tile = makeTile({series: TestHelper.addRampSeries(10, 0, 1, 0, 1), showValue: true})
            const loader = part(tile, "valueLoader")
            tryCompare(loader, "status", Loader.Ready)
            compare(tile.parameter, null)
            verify(loader.visible)
            verify(!loader.item.visible)
            compare(loader.width, Theme.em(8))
        }

        // ---- drag ----

        // Presses the tile's drag handle and moves the pointer down by
        // distance, in the stage's coordinates (the handle moves with the
        // frame); gives the release point.
        function dragHandleDown(tile, distance) {
            const handle = part(tile, "dragHandle")
            const start = handle.mapToItem(stage, 20, handle.height / 2)
            mousePress(stage, start.x, start.y)
            for (let dy = 5; dy <= distance; dy += 5) {
                mouseMove(stage, start.x, start.y + dy, -1, Qt.LeftButton)
                wait(0)
            }
            return Qt.point(start.x, start.y + distance)
        }

        function test_dragMovesTheFrameIntoTheContainer() {
            const tile = makeTile({dragKeys: ["LargeTile"], dragContainer: dragArea})
            const frame = part(tile, "tileIcon")
            const header = part(tile, "tileHeader")
            const normalColor = String(header.color)
            tile.interactionArea.focus = false
            verify(tile.draggable)
            verify(part(tile, "dragIcon").visible)
            const end = dragHandleDown(tile, 40)
            verify(frame.Drag.active)
            verify(frame.y > 20, "the frame follows the pointer down, in the container: " + frame.y)
            compare(frame.x, 0, "and only down")
            compare(frame.parent, dragArea)
            compare(frame.Drag.source, tile)
            compare(frame.Drag.keys, ["LargeTile"])
            compare(header.color, header.draggingColor)
            verify(String(header.draggingColor) !== normalColor)
            verify(part(tile, "tileName").font.underline)
            mouseRelease(stage, end.x, end.y)
            compare(frame.parent, tile)
            compare(frame.y, 0, "anchored again")
            compare(String(header.color), normalColor)
            verify(tile.interactionArea.focus)
        }

        function test_withoutKeysNothingDrags() {
            const tile = makeTile({dragContainer: dragArea})
            const frame = part(tile, "tileIcon")
            verify(!tile.draggable)
            verify(!part(tile, "dragIcon").visible)
            const end = dragHandleDown(tile, 40)
            verify(!frame.Drag.active)
            compare(frame.parent, tile)
            verify(!part(tile, "tileName").font.underline)
            compare(part(tile, "dragHandle").cursorShape, Qt.ArrowCursor)
            mouseRelease(stage, end.x, end.y)
        }

        // ---- print ----

        function test_printWritesOneLandscapePage() {
            const folder = TestHelper.homeFolder + "/printed"
            verify(TestHelper.makeFolder(folder))
            const pdf = folder + "/tile.pdf"
            verify(TestHelper.answerPrintDialogs(pdf), TestHelper.lastError)
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'jobCompleted' }", testCase)
            spy.target = Oscillarium.printManager
            const tile = makeTile({showSnapshot: true})
            mouseClick(part(tile, "printButton"))
            spy.wait(30000)
            compare(spy.signalArguments[0][0], pdf)
            const request = TestHelper.printRequests()[TestHelper.printRequests().length - 1]
            compare(request.title, "Save as PDF...")
            verify(/nimb T-1 Ramp \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.pdf$/.test(request.path), request.path)
            const info = TestHelper.runProgram("pdfinfo", [pdf])
            compare(info.exitCode, 0, info.output)
            verify(/Pages:\s+1\n/.test(info.output), info.output)
            const size = /Page size:\s+([\d.]+) x ([\d.]+)/.exec(info.output)
            verify(size && Number(size[1]) > Number(size[2]), "landscape: " + info.output)
            const text = TestHelper.runProgram("pdftotext", [pdf, "-"])
            compare(text.exitCode, 0, text.output)
            const lines = text.output.split("\n").map(line => line.trim())
            verify(lines.indexOf("Nimb - T-1") >= 0, text.output)
            verify(lines.some(line => line.indexOf("Captured " + ramp.startDate.toLocaleString()) === 0),
                   text.output)
        }

        // ---- telemetry change ----

        function test_telemetryChangeResetsALoneTilesView_data() {
            return [
                // The model's rule for a new view width then sets the
                // tracking width back to -1.
                {tag: "alone", grouped: false, events: [["tracking", 60], ["tracking", -1], ["view", 10]]},
                {tag: "in a group", grouped: true, events: []},
            ]
        }

        function test_telemetryChangeResetsALoneTilesView(data) {
            const page = TestHelper.addSession("Tiles", "TestTabPlain.qml")
            verify(page, TestHelper.lastError)
            const own = TestHelper.addTelemetry(page, {})
            const parameter = TestHelper.addParameter(own, {name: "Own"})
            const series = TestHelper.addParameterSeries(parameter, [[0, 1], [100, 2], [200, 3]])
            const group = data.grouped ? createTemporaryObject(groupComponent, testCase) : null
            const tile = makeTile({session: page, series: series, chartGroup: group})
            const model = tile.chartModel
            model.trackingWidth = 5
            events = []
            const log = () => events.push(["view", model.viewRangeX.width])
            const logWidth = () => events.push(["tracking", model.trackingWidth])
            model.viewRangeXChanged.connect(log)
            model.trackingWidthChanged.connect(logWidth)
            TestHelper.addTelemetry(page, {})
            model.viewRangeXChanged.disconnect(log)
            model.trackingWidthChanged.disconnect(logWidth)
            compare(events, data.events)
            compare(tile.series, null, "the old telemetry's series went with it")
            tile.destroy()
            page.close()
        }
    }
}

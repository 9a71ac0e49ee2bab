import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The telemetry tool on a file session whose telemetry the helper replaces
// with 30 parameters in three groups ("C01".."C10", "P01".."P10",
// "T01".."T10"; device "nimb", serial "ABC12", application "Ws-2.0 ü"):
// C01..C05 and P01..P05 have series of ten points, y = 10 k + x at x = 0..9
// for the k-th of them, the T parameters none. The stored layout gives the
// groups "Clock" (open), "Power" (closed) and an unnamed one (open).
Item {
    id: stage

    width: 1200
    height: 800

    // The window's ground, for the pictures.
    Rectangle {
        anchors.fill: parent
        color: Universal.background
    }

    TestCase {
        id: testCase

        name: "TelemetryTool"
        when: windowShown

        property var session: null
        property var telemetry: null
        property var tool: null
        property string layoutKey: ""
        property string chartsKey: ""
        readonly property var seriesNames: ["C01", "C02", "C03", "C04", "C05", "P01", "P02", "P03", "P04", "P05"]
        readonly property var storedLayout: [{name: "Clock", glob: "C*", expanded: true},
            {name: "Power", glob: "P*", expanded: false}, {name: "", glob: "T*", expanded: true}]

        Component {
            id: toolComponent

            DeviceTelemetryTool {
                width: 1000
                height: 700
                activeTool: true
                focus: true
            }
        }

        SignalSpy {
            id: filterSpy

            signalName: "nameFilterChanged"
        }

        SignalSpy {
            id: dataSpy

            signalName: "dataChanged"
        }

        // The keys as the reference script makes them from the key rule.
        function referenceKey(stem) {
            const run = TestHelper.runProgram("python3", [Qt.resolvedUrl("layout_key.py").toString().replace(
                                                              /^file:\/\//, ""), stem, "ABC12", "Ws-2.0 ü"])
            compare(run.exitCode, 0, run.errors)
            return run.output
        }

        function name(prefix, i) {
            return prefix + (i < 9 ? "0" : "") + (i + 1)
        }

        function initTestCase() {
            layoutKey = referenceKey("telemetry.layout")
            chartsKey = referenceKey("telemetry.largeTiles")
            compare(layoutKey, "telemetry.layout.sn_ABC12.a_Ws_2_0___")
            TestHelper.setSetting(layoutKey, storedLayout)
            TestHelper.setSetting(chartsKey, [])
            session = TestHelper.openFileSession(TestHelper.fixture("telemetry/two-series.csv"))
            verify(session, TestHelper.lastError)
            tryVerify(() => !session.fileIsOpening && session.telemetry !== null, 10000)
            telemetry = TestHelper.addTelemetry(session, {type: "nimb", serial: "ABC12", app: "Ws-2.0 ü",
                                                    name: "Nimb"})
            let k = 0
            for (const prefix of ["C", "P", "T"]) {
                for (let i = 0; i < 10; ++i) {
                    const parameter = TestHelper.addParameter(telemetry, {name: name(prefix, i), format: "%f.1"})
                    verify(parameter, TestHelper.lastError)
                    if (prefix !== "T" && i < 5) {
                        const points = []
                        for (let x = 0; x < 10; ++x)
                            points.push([x, 10 * k + x])
                        verify(TestHelper.addParameterSeries(parameter, points), TestHelper.lastError)
                        ++k
                    }
                }
            }
        }

        function init() {
            TestHelper.setSetting(layoutKey, storedLayout)
            TestHelper.setSetting(chartsKey, [])
            tool = createTemporaryObject(toolComponent, stage, {session: session})
            verify(tool)
            tool.forceActiveFocus()
            tryVerify(() => tool.layoutModel.rowCount() === 3, 5000)
        }

        function cleanup() {
            // Its deletion is deferred: a hidden tool's Ctrl+[ stays out of
            // the next test's way.
            if (tool)
                tool.visible = false
            TestHelper.releaseAnimations()
            filterSpy.clear()
            dataSpy.clear()
        }

        function part(item, objectName) {
            const found = findChild(item, objectName)
            verify(found, objectName)
            return found
        }

        function group(row) {
            const list = part(tool, "groupList")
            tryVerify(() => list.itemAtIndex(row) !== null, 5000, "group row " + row)
            return list.itemAtIndex(row)
        }

        // The parameter row of the group's tile list with that name, loaded.
        function row(groupRow, parameterName) {
            const tiles = part(group(groupRow), "groupTiles")
            verify(TestHelper.finishIncubation())
            for (let i = 0; i < tiles.count; ++i) {
                const delegate = tiles.itemAtIndex(i)
                if (delegate && delegate.parameter.name === parameterName)
                    return delegate
            }
            fail("no row " + parameterName)
        }

        function showChartButton(groupRow, parameterName) {
            const delegate = row(groupRow, parameterName)
            tryVerify(() => findChild(delegate, "showChartButton") !== null, 5000)
            return findChild(delegate, "showChartButton")
        }

        function chartNames() {
            const names = []
            for (let i = 0; i < tool.largeTilesModel.rowCount(); ++i)
                names.push(tool.largeTilesModel.data(tool.largeTilesModel.index(i, 0), 256).name)
            return names
        }

        function groupNames(model) {
            const names = []
            for (let i = 0; i < model.rowCount(); ++i)
                names.push(model.data(model.index(i, 0), 256))
            return names
        }

        function storedExpanded(groupName) {
            const stored = TestHelper.setting(layoutKey)
            for (const entry of stored) {
                if (entry.name === groupName)
                    return entry.expanded
            }
            return undefined
        }

        // Every tile loaded, in the list's order.
        function tiles() {
            verify(TestHelper.finishIncubation())
            const list = tool.largeTilesList
            const result = []
            for (let i = 0; i < list.count; ++i) {
                tryVerify(() => list.itemAtIndex(i) && list.itemAtIndex(i).tileLoaded, 5000)
                result.push(list.itemAtIndex(i).tile)
            }
            return result
        }

        // ---- groups ----

        function test_groupsCollapseSaveAndCount() {
            compare(groupNames(tool.layoutModel), ["Clock", "Power", ""])
            compare(part(group(2), "groupTitle").text, "Parameters")
            const clockCount = part(group(0), "groupCount")
            const powerCount = part(group(1), "groupCount")
            verify(!clockCount.visible)
            verify(powerCount.visible)
            compare(powerCount.text, "[10]")
            compare(part(group(1), "groupTiles").height, 0)

            mouseClick(part(group(0), "groupExpand"))
            tryCompare(part(group(0), "groupTiles"), "height", 0)
            verify(clockCount.visible)
            compare(clockCount.text, "[10]")
            compare(storedExpanded("Clock"), false)
            compare(storedExpanded("Power"), false)

            mouseClick(part(group(1), "groupExpand"))
            tryCompare(part(group(1), "groupTiles"), "height", 10 * Theme.em(2))
            verify(!powerCount.visible)
            compare(storedExpanded("Power"), true)
        }

        function test_groupDoubleClickTogglesTwice() {
            dataSpy.target = tool.layoutModel
            const button = part(group(1), "groupExpand")
            mouseDoubleClickSequence(button)
            compare(dataSpy.count, 2)
            compare(tool.layoutModel.data(tool.layoutModel.index(1, 0), 257), false)
            compare(storedExpanded("Power"), false)
            verify(part(group(1), "groupCount").visible)
        }

        // ---- search ----

        function test_searchAppliesOnceAfterTheLastKey() {
            filterSpy.target = tool.layoutModel
            const field = part(tool, "nameSearch")
            field.forceActiveFocus()
            keyClick(Qt.Key_C)
            keyClick(Qt.Key_0)
            keyClick(Qt.Key_5)
            compare(filterSpy.count, 0)
            tryCompare(filterSpy, "count", 1, 5000)
            compare(tool.layoutModel.nameFilter, "c05")
            wait(600)
            compare(filterSpy.count, 1)

            // Every group open, its button disabled, no count.
            for (let i = 0; i < tool.layoutModel.rowCount(); ++i) {
                verify(!part(group(i), "groupExpand").enabled, i)
                verify(!part(group(i), "groupCount").visible, i)
            }
            tryCompare(part(group(1), "groupTiles"), "height", part(group(1), "groupTiles").implicitHeight)

            // Clearing applies at once, and the stored states return.
            field.text = ""
            compare(tool.layoutModel.nameFilter, "")
            compare(filterSpy.count, 2)
            tryVerify(() => part(group(1), "groupExpand").enabled)
            tryVerify(() => part(group(1), "groupCount").visible)
            compare(part(group(1), "groupCount").text, "[10]")

            // Return applies at once.
            keyClick(Qt.Key_T)
            keyClick(Qt.Key_Return)
            compare(tool.layoutModel.nameFilter, "t")
        }

        // ---- charts ----

        function test_showChartAddsAtTheTopAndFocuses() {
            mouseClick(showChartButton(0, "C01"))
            compare(chartNames(), ["C01"])
            mouseClick(showChartButton(0, "C02"))
            compare(chartNames(), ["C02", "C01"])
            tryVerify(() => tiles()[0].activeFocus)
            compare(TestHelper.setting(chartsKey), ["C02", "C01"])

            // Shown already: only scrolled to and focused.
            mouseClick(showChartButton(0, "C01"))
            compare(chartNames(), ["C02", "C01"])
            tryVerify(() => tiles()[1].activeFocus)
            compare(tool.largeTilesList.currentIndex, 1)

            // A parameter without a series has no button.
            const none = showChartButton(2, "T01")
            verify(!none.enabled)
            compare(none.opacity, 0)
            compare(showChartButton(0, "C03").opacity, 0.2)
        }

        function test_ninthChartDoesNothingAndCloseMoveSave() {
            for (let i = 0; i < 8; ++i)
                verify(tool.largeTilesModel.include(seriesNames[i]) >= 0)
            compare(tool.largeTilesList.count, 8)
            tool.largeTilesList.showChart("P04")
            compare(tool.largeTilesList.count, 8)
            verify(chartNames().indexOf("P04") < 0)

            tool.largeTilesList.closeChart("P03")
            compare(tool.largeTilesList.count, 7)
            compare(TestHelper.setting(chartsKey), chartNames())
            verify(chartNames().indexOf("P03") < 0)
            tool.largeTilesList.showChart("P04")
            compare(chartNames()[0], "P04")

            const before = chartNames()
            tool.largeTilesList.moveChart(0, 2)
            const after = chartNames()
            compare(after[2], before[0])
            compare(after.length, before.length)
            compare(TestHelper.setting(chartsKey), after)
        }

        // ---- commands ----

        function test_commands() {
            tool.largeTilesList.showChart("C02")
            tool.largeTilesList.showChart("P01")
            const charts = tiles()
            compare(charts.length, 2)

            tool.toolCommand("selectData", [5, 2])
            verify(tool.theChartGroup.selectionActive)
            compare(tool.theChartGroup.selectedData.x, 2)
            compare(tool.theChartGroup.selectedData.width, 3)
            for (const chart of charts) {
                verify(chart.chartModel.selectionActive)
                compare(chart.chartModel.selectedData.x, 2)
                compare(chart.chartModel.selectedData.width, 3)
            }
            verify(!tool.showParameterValues, "a range is no cursor")

            // A cursor: the rows show the values at x = 3.
            tool.toolCommand("selectData", [3, 3])
            compare(tool.theChartGroup.selectedData.x, 3)
            verify(tool.showParameterValues)
            const values = {"C01": 3, "C05": 43, "P01": 53}
            for (const parameterName in values) {
                const groupRow = parameterName[0] === "C" ? 0 : 1
                compare(TestHelper.parameter(telemetry, parameterName).currentValue, values[parameterName])
                if (groupRow === 0) {
                    const text = findChild(row(groupRow, parameterName), "valueText")
                    verify(text && text.visible, parameterName)
                    compare(parseFloat(text.text), values[parameterName], text.text)
                }
            }

            // Ignored: other argument counts, text, unknown commands.
            for (const c of [["selectData", [1]], ["selectData", [1, 2, 3]], ["selectData", ["a", "b"]],
                             ["selectData", undefined], ["zoom", [1, 2]]]) {
                tool.toolCommand(c[0], c[1])
                compare(tool.theChartGroup.selectedData.x, 3, c[0])
                compare(tool.theChartGroup.selectedData.width, 0, c[0])
            }

            tool.toolCommand("clearSelection", [7])
            verify(!tool.theChartGroup.selectionActive)
            for (const chart of charts)
                verify(!chart.chartModel.selectionActive)
            verify(!tool.showParameterValues)
            for (let k = 0; k < seriesNames.length; ++k)
                compare(TestHelper.parameter(telemetry, seriesNames[k]).currentValue, 10 * k + 9, seriesNames[k])
        }

        // A picture of the page with two charts and a cursor, for review.
        function test_pictureForReview() {
            tool.largeTilesList.showChart("P01")
            tool.largeTilesList.showChart("C02")
            tiles()
            tool.toolCommand("selectData", [4, 4])
            waitForRendering(tool)
            const path = TestHelper.artifactsFolder + "/telemetrytool.png"
            let saved = false
            verify(stage.grabToImage(result => saved = result.saveToFile(path), Qt.size(tool.width, tool.height)))
            tryVerify(() => saved, 5000)
        }

        // ---- layouts ----

        function test_layoutFiles() {
            tool.largeTilesList.showChart("C01")
            const folder = TestHelper.homeFolder + "/layouts"
            verify(TestHelper.makeFolder(folder))
            const good = folder + "/good.kcl"
            verify(TestHelper.writeTextFile(good, '{"layout": [{"name": "All", "glob": "*"}, '
                                                  + '{"name": "Empty", "glob": "X*"}], '
                                                  + '"charts": ["P02", "c03", "Nothing"]}'))
            session.openLayoutFile("file://" + good)
            compare(groupNames(tool.layoutModel), ["All"])
            compare(chartNames(), ["P02", "C03"])
            compare(TestHelper.setting(chartsKey), ["C01"], "a layout from a file is not saved")

            // Files of the wrong shape change nothing.
            const bad = [["empty.kcl", ""], ["list.kcl", "[1, 2]"], ["names.kcl", '{"charts": [1, {"a": 2}]}'],
                         ["syntax.kcl", '{"layout": [{"name" "X"}]']]
            TestHelper.expectWarnings(/\.kcl/)
            for (const c of bad) {
                verify(TestHelper.writeTextFile(folder + "/" + c[0], c[1]))
                session.openLayoutFile("file://" + folder + "/" + c[0])
                compare(groupNames(tool.layoutModel), ["All"], c[0])
                compare(chartNames(), ["P02", "C03"], c[0])
            }

            // Reset: the default groups, no charts.
            session.resetLayout()
            const reference = createTemporaryQmlObject(
                                "import Oscillarium; ParameterLayoutModel { storageName: 'telemetry.layout'; "
                                + "usePreferences: false }", testCase)
            reference.telemetry = telemetry
            compare(groupNames(tool.layoutModel), groupNames(reference))
            compare(tool.largeTilesList.count, 0)
        }

        // ---- tool bar ----

        // Charts that join follow the data's end as the group does: the
        // group's tracking stays on and so does every chart's.
        function test_joiningChartsKeepTheGroupTracking() {
            verify(tool.theChartGroup.tracking)
            for (const seriesName of ["C01", "P05", "C03"]) {
                tool.largeTilesList.showChart(seriesName)
                verify(tool.theChartGroup.tracking, "after " + seriesName)
                for (const chart of tiles())
                    verify(chart.chartModel.tracking, "after " + seriesName)
            }
        }

        function test_unitsAndZoomActOnEveryChart() {
            tool.largeTilesList.showChart("C01")
            tool.largeTilesList.showChart("P05")
            const charts = tiles()
            const units = part(tool, "xAxisUnits")
            units.activated(4)
            compare(tool.theChartGroup.scalingModeX, 4)
            compare(units.displayText, "X: MJD")
            for (const chart of charts)
                compare(chart.chartModel.scalingModeX, 4)
            tool.theChartGroup.scalingModeX = 1
            compare(units.displayText, "X: Minutes")

            const zoom = part(tool, "zoomToCombo")
            zoom.activated(3)
            compare(tool.theChartGroup.trackingWidth, 3600)
            compare(zoom.currentIndex, 3)
            verify(zoom.font.underline)
            for (const chart of charts)
                compare(chart.chartModel.trackingWidth, 3600)
            zoom.activated(6)
            compare(tool.theChartGroup.trackingWidth, 0)
            compare(zoom.currentText, "Show All")
            for (const chart of charts) {
                compare(chart.chartModel.viewRangeX.x, 0)
                compare(chart.chartModel.viewRangeX.width, 9)
            }

            // A key zoom in one chart: back to "Zoom to...".
            charts[1].forceActiveFocus()
            keyClick(Qt.Key_Equal)
            tryCompare(zoom, "currentIndex", 0)
            verify(!zoom.font.underline)
            compare(tool.theChartGroup.trackingWidth, -1)
        }

        function test_saveWritesAllChartsAndReportsFailures() {
            for (const seriesName of ["C01", "C02", "C03"])
                tool.largeTilesList.showChart(seriesName)
            tiles()
            const folder = TestHelper.homeFolder + "/images"
            verify(TestHelper.makeFolder(folder))
            const suggested = tool.suggestedFilename("png")
            verify(/^nimb ABC12 telemetry \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.png$/.test(suggested), suggested)

            tool.saveImage(folder + "/charts")
            // A second save while the first captures is dropped and reported.
            TestHelper.expectWarnings(/Log: Failed to write .*\/second\.png$/)
            const rowsBefore = TestHelper.sessionLogRows(session).length
            tool.saveImage(folder + "/second.png")
            const logged = TestHelper.sessionLogRows(session).slice(rowsBefore)
            verify(logged.some(r => String(r.text).indexOf("Failed to write " + folder + "/second.png") === 0),
                   JSON.stringify(logged))
            tryVerify(() => TestHelper.fileExists(folder + "/charts.png"), 10000)
            verify(!TestHelper.fileExists(folder + "/second.png"))
            const image = createTemporaryQmlObject("import QtQuick; Image { cache: false }", testCase)
            image.source = "file://" + folder + "/charts.png"
            tryCompare(image, "status", Image.Ready)
            compare(image.implicitHeight, 3 * (Theme.em(14) + 1))
        }

        function test_saveDialogStartsInTheUserFolderThenKeepsTheLast() {
            const snapshot = part(tool, "snapshotButton")
            verify(!snapshot.enabled, "nothing to save")
            tool.largeTilesList.showChart("C04")
            tiles()
            verify(snapshot.enabled)
            const paths = createTemporaryQmlObject("import Oscillarium; PathSupport {}", testCase)
            const userFolder = paths.urlFromPath(paths.userFolder)
            compare(tool.saveImageDialog.status, Loader.Null, "no dialog before the first save")
            verify(TestHelper.makeFolder(paths.userFolder))
            mouseClick(snapshot)
            tryCompare(tool.saveImageDialog, "status", Loader.Ready)
            const dialog = tool.saveImageDialog.item
            compare(dialog.title, "Save as image...")
            compare(dialog.nameFilters, ["PNG (*.png)", "All Files (*)"])
            compare(dialog.currentFolder, userFolder)
            let shown = TestHelper.shownSaveDialog()
            compare(shown.folder, paths.userFolder)
            verify(shown.name.indexOf("nimb ABC12 telemetry ") === 0, shown.name)
            verify(shown.name.endsWith(".png"), shown.name)
            compare(shown.accept, "Save")
            const folder = TestHelper.homeFolder + "/chosen"
            verify(TestHelper.makeFolder(folder))
            // The user's answer, typed; the suffix comes with the filter.
            verify(TestHelper.typeIntoSaveDialog(folder + "/picked"), TestHelper.lastError)
            tryVerify(() => TestHelper.fileExists(folder + "/picked.png"), 10000)
            compare(dialog.currentFolder, paths.urlFromPath(folder))
            mouseClick(snapshot)
            compare(tool.saveImageDialog.item, dialog)
            shown = TestHelper.shownSaveDialog()
            compare(shown.folder, folder)
            verify(shown.name.indexOf("nimb ABC12 telemetry ") === 0, shown.name)
            verify(TestHelper.cancelSaveDialog(), TestHelper.lastError)
            compare(dialog.visible, false)
        }

        function test_printGivesOnePageWithTheCaptureTime() {
            tool.largeTilesList.showChart("P02")
            tiles()
            const folder = TestHelper.homeFolder + "/printed"
            verify(TestHelper.makeFolder(folder))
            const pdf = folder + "/charts.pdf"
            verify(TestHelper.answerPrintDialogs(pdf), TestHelper.lastError)
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'jobCompleted' }", testCase)
            spy.target = Oscillarium.printManager
            mouseClick(part(tool, "printButton"))
            spy.wait(30000)
            compare(spy.signalArguments[0][0], pdf)
            const request = TestHelper.printRequests()[TestHelper.printRequests().length - 1]
            verify(/nimb ABC12 telemetry \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.pdf$/.test(request.path), request.path)
            const info = TestHelper.runProgram("pdfinfo", [pdf])
            compare(info.exitCode, 0, info.output)
            verify(/Pages:\s+1\n/.test(info.output), info.output)
            const text = TestHelper.runProgram("pdftotext", [pdf, "-"])
            compare(text.exitCode, 0, text.output)
            verify(text.output.indexOf("Nimb - ABC12") >= 0, text.output)
            verify(text.output.indexOf("Captured ") >= 0, text.output)
        }

        function test_shortcutClosesAndOpensThePane() {
            const pane = part(tool, "smallTilesColumn")
            const button = part(tool, "leftSideButton")
            verify(button.text.indexOf("Hide parameters (") === 0, button.text)
            keyClick(Qt.Key_BracketLeft, Qt.ControlModifier)
            tryCompare(pane, "openAmount", 0, 3000)
            tryCompare(pane, "width", 0)
            tryVerify(() => !pane.visible, 3000, "the closed pane is hidden")
            verify(button.text.indexOf("Show parameters (") === 0, button.text)
            compare(button.icon.name, "tray-right")
            keyClick(Qt.Key_BracketLeft, Qt.ControlModifier)
            tryVerify(() => pane.width >= Theme.em(18) && pane.openAmount === 1, 3000)
            compare(button.icon.name, "tray-left")
        }

        function test_narrowingKeepsTheChartPaneWide() {
            const pane = part(tool, "smallTilesColumn")
            const charts = part(tool, "largeTilesColumn")
            // Both panes at their minimum, with the handle and the margin.
            const fitting = Theme.em(27) + Theme.em(18) + 4 + 2
            for (const width of [1000, 800, fitting + 40, fitting + 10, fitting, Theme.em(30)]) {
                tool.width = width
                waitForRendering(tool)
                verify(charts.width >= Theme.em(27), width + ": " + charts.width)
                verify(pane.width >= Theme.em(18), width + ": " + pane.width)
                if (width >= fitting) {
                    const right = charts.mapToItem(tool, charts.width, 0).x
                    verify(right <= width + 0.5, width + ": " + right)
                }
            }
        }
    }
}

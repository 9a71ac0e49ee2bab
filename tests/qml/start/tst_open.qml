import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium
import OscillariumTest
import "../controls/ToolTipChecks.js" as ToolTipChecks

// The start page's open section (the telemetry dialog request, the three
// most recent existing files with their row menu), its reference column
// (links and product tiles) and the shadows at its edges.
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

        name: "StartOpen"
        stage: stage

        readonly property string folder: TestHelper.homeFolder + "/recent"

        readonly property Component asyncLoader: Component {
            Loader {
                asynchronous: true
                active: false
                sourceComponent: TabStart {
                    session: TestHelper.startSession()
                }
            }
        }

        readonly property SignalSpy errorSpy: SignalSpy {
            signalName: "showError"
        }
        readonly property SignalSpy telemetrySpy: SignalSpy {
            target: Oscillarium.app
            signalName: "openTelemetry"
        }
        readonly property SignalSpy guideSpy: SignalSpy {
            target: Oscillarium.app
            signalName: "showUserGuide"
        }

        // The offscreen platform's answers to a native menu popping up.
        function expectMenuWarnings() {
            TestHelper.expectWarnings(/This plugin does not support (raise\(\)|grabbing the keyboard)/)
        }

        function shownToolTip() {
            return testCase.ToolTip.toolTip
        }

        // Telemetry files of the test's own, named as asked; the paths.
        function makeFiles(names) {
            const paths = []
            for (const name of names) {
                const path = folder + "/" + name
                verify(TestHelper.copyFile(TestHelper.fixture("telemetry/two-series.csv"), path), TestHelper.lastError)
                paths.push(path)
            }
            return paths
        }

        function recentList(page) {
            return child(page, "recentFileList")
        }

        // The rows as drawn: the view follows its model when laid out.
        function rowTexts(page) {
            settle(page)
            const list = recentList(page)
            const texts = []
            for (let i = 0; i < list.count; ++i)
                texts.push(child(list.itemAtIndex(i), "recentFile").text)
            return texts
        }

        function rowButton(page, row) {
            const item = recentList(page).itemAtIndex(row)
            verify(item !== null, "no row " + row)
            return child(item, "recentFile")
        }

        function menu(page) {
            return child(page, "recentFilePopupMenu")
        }

        // The menu closed as a user dismisses it or picks an item.
        function closeMenu(page) {
            menu(page).close()
            tryVerify(() => !menu(page).shown, 5000, "the menu stayed")
        }

        function prepare() {
            TestHelper.removeFile(folder + "/a.csv")
            TestHelper.removeFile(folder + "/b.csv")
            TestHelper.removeFile(folder + "/c.csv")
            TestHelper.removeFile(folder + "/d.csv")
            errorSpy.target = null
            errorSpy.clear()
            telemetrySpy.clear()
            guideSpy.clear()
            mouseMove(root, root.width - 1, root.height - 1)
        }

        // ---- recent files ----

        function test_noRecentFilesNoSection_data() {
            return [{"tag": "none stored", "stored": []}, {"tag": "none that exists", "stored": ["/no/such.csv"]}]
        }

        function test_noRecentFilesNoSection(data) {
            TestHelper.setSetting("app.recentFiles", data.stored)
            const page = makePage()
            compare(recentList(page).count, 0)
            verify(!child(page, "recentFilesSection").visible)
        }

        // Three of five, newest first; the missing ones leave the key.
        function test_theThreeNewestExistingFiles() {
            const paths = makeFiles(["a.csv", "b.csv", "c.csv", "d.csv"])
            const missing = [folder + "/gone1.csv", folder + "/gone2.csv"]
            TestHelper.setSetting("app.recentFiles", [paths[0], missing[0], paths[1], missing[1], paths[2]])
            const page = makePage()
            verify(child(page, "recentFilesSection").visible)
            compare(rowTexts(page), ["a.csv", "b.csv", "c.csv"])
            compare(TestHelper.setting("app.recentFiles"), [paths[0], paths[1], paths[2]])
            compare(rowButton(page, 1).ToolTip.text, "Open " + paths[1])
        }

        function test_clicksOpenTheFile_data() {
            return [
                        {"tag": "left", "button": Qt.LeftButton, "modifiers": Qt.NoModifier, "focus": true},
                        {"tag": "middle", "button": Qt.MiddleButton, "modifiers": Qt.NoModifier, "focus": false},
                        {"tag": "Ctrl+left", "button": Qt.LeftButton, "modifiers": Qt.ControlModifier,
                            "focus": false},
                    ]
        }

        function test_clicksOpenTheFile(data) {
            const paths = makeFiles(["a.csv", "b.csv"])
            TestHelper.setSetting("app.recentFiles", paths)
            const page = makePage()
            const button = rowButton(page, 1)
            mouseClick(button, 5, button.height / 2, data.button, data.modifiers)
            const spy = data.focus ? focusSpy : highlightSpy
            compare(spy.count, 1)
            compare((data.focus ? highlightSpy : focusSpy).count, 0)
            const session = TestHelper.session(spy.signalArguments[0][0])
            verify(session !== null)
            compare(session.title, "b.csv")
            compare(session.qmlSource, "TabFile.qml")
            // Again: the same session.
            mouseClick(button, 5, button.height / 2, data.button, data.modifiers)
            compare(spy.signalArguments[1][0], session.sessionId)
        }

        // A file deleted after the list was read still opens a session,
        // which reports the failure itself.
        function test_aFileDeletedAfterLoadingFailsInItsTab() {
            const paths = makeFiles(["a.csv"])
            TestHelper.setSetting("app.recentFiles", paths)
            const page = makePage()
            verify(TestHelper.removeFile(paths[0]), TestHelper.lastError)
            const button = rowButton(page, 0)
            TestHelper.expectWarnings(/Failed to (load|open) .*a\.csv/)
            mouseClick(button, 5, button.height / 2)
            const session = TestHelper.session(focusSpy.signalArguments[0][0])
            verify(session !== null)
            errorSpy.target = session
            tryVerify(() => errorSpy.count > 0, 15000, "no error reported")
            compare(errorSpy.signalArguments[0][0], "Open Failed")
        }


        // With 50 files open the click changes no tab and the log says why.
        function test_theOpenFileLimit() {
            const names = []
            for (let i = 0; i < 51; ++i)
                names.push("limit" + i + ".csv")
            const paths = makeFiles(names)
            for (let i = 0; i < 50; ++i)
                verify(TestHelper.openFileSession(paths[i]), TestHelper.lastError)
            TestHelper.setSetting("app.recentFiles", [paths[50]])
            const page = makePage()
            const mark = TestHelper.appLogMark()
            ignoreWarning("Open file limit reached: Skipping limit50.csv")
            const button = rowButton(page, 0)
            mouseClick(button, 5, button.height / 2)
            compare(focusSpy.count, 1)
            compare(focusSpy.signalArguments[0][0], 0)
            const lines = TestHelper.appLogLinesSince(mark)
            verify(lines.some(line => line.indexOf("Open file limit reached: Skipping limit50.csv") >= 0), lines.join("\n"))
            for (const path of paths)
                TestHelper.removeFile(path)
        }

        // The menu highlights its row alone while it is up, and its items
        // act on that row.
        function test_theRowMenu() {
            const paths = makeFiles(["a.csv", "b.csv", "c.csv", "d.csv"])
            TestHelper.setSetting("app.recentFiles", paths)
            const page = makePage()
            expectMenuWarnings()
            const popup = menu(page)
            const second = rowButton(page, 1)
            mouseClick(second, 5, second.height / 2, Qt.RightButton)
            tryVerify(() => popup.shown, 5000, "the menu did not open")
            compare(popup.delegateIndex, 1)
            compare(popup.delegatePath, paths[1])
            verify(!rowButton(page, 0).highlighted)
            verify(second.highlighted)
            verify(!rowButton(page, 2).highlighted)
            // Dismissed: the highlight goes, nothing changes.
            closeMenu(page)
            verify(!second.highlighted)
            compare(TestHelper.setting("app.recentFiles"), paths)

            // "Open file location..."
            mouseClick(second, 5, second.height / 2, Qt.RightButton)
            tryVerify(() => popup.shown, 5000, "the menu did not open")
            closeMenu(page)
            compare(popup.items[0].text, "Open file location...")
            popup.items[0].triggered()
            const calls = TestHelper.fileBrowserCalls()
            compare(calls.length, 1)
            compare(calls[0].path, paths[1])
            compare(calls[0].selectItem, true)

            // "Remove from recents": the fourth file moves up.
            compare(popup.items[1].text, "Remove from recents")
            popup.items[1].triggered()
            compare(TestHelper.setting("app.recentFiles"), [paths[0], paths[2], paths[3]])
            compare(rowTexts(page), ["a.csv", "c.csv", "d.csv"])
        }

        // ---- the buttons and links ----

        function test_openTelemetryAsksTheWindow() {
            const page = makePage()
            const spy = telemetrySpy
            const text = child(child(page, "openTelemetryButton"), "text")
            compare(text.text, "Open Telemetry...")
            compare(text.cursorShape, Qt.ArrowCursor)
            mouseClick(text, 5, text.height / 2, Qt.MiddleButton)
            mouseClick(text, 5, text.height / 2, Qt.LeftButton, Qt.ControlModifier)
            compare(spy.count, 0)
            mouseClick(text, 5, text.height / 2)
            compare(spy.count, 1)
        }

        function test_theLinks_data() {
            return [
                        {"tag": "home", "name": "homeLink", "text": "Oscillarium™ Software Tool Homepage",
                            "url": "https://example.com/oscillarium", "tip": "https://example.com/oscillarium"},
                        {"tag": "support", "name": "supportLink", "text": "Quellstar Support",
                            "url": "https://example.com/oscillarium/support",
                            "tip": "https://example.com/oscillarium/support"},
                        {"tag": "guide", "name": "guideLink", "text": "Open User's Guide", "tip": ""},
                    ]
        }

        // A left click opens; middle and Ctrl+left clicks do nothing.
        function test_theLinks(data) {
            const page = makePage()
            const link = child(page, data.name)
            const text = child(link, "text")
            compare(text.text, data.text)
            compare(text.cursorShape, Qt.PointingHandCursor)
            compare(link.tooltipText, data.tip)
            const spy = guideSpy
            mouseClick(text, 5, text.height / 2, Qt.MiddleButton)
            mouseClick(text, 5, text.height / 2, Qt.LeftButton, Qt.ControlModifier)
            compare(TestHelper.openedUrls(), [])
            compare(spy.count, 0)
            mouseClick(text, 5, text.height / 2)
            if (data.url) {
                compare(TestHelper.openedUrls(), [data.url])
                compare(spy.count, 0)
            } else {
                compare(TestHelper.openedUrls(), [])
                compare(spy.count, 1)
            }
        }

        // ---- the product tiles ----

        function tile(page, type) {
            return child(page, "product-" + type)
        }

        // Also in a page loaded in the background, as the tab frame loads it.
        function test_theTilesInOrder_data() {
            return [{"tag": "made at once"}, {"tag": "loaded in the background", "async": true}]
        }

        function test_theTilesInOrder(data) {
            let page
            if (data.async) {
                const loader = createTemporaryObject(asyncLoader, stage, {"width": stage.width, "height": stage.height})
                loader.active = true
                tryVerify(() => loader.status === Loader.Ready, 15000, "the page did not load")
                page = loader.item
                settle(page)
            } else {
                page = makePage()
            }
            const types = ["nimb", "nimbln", "nimbb", "nimbbln", "orle", "tarn"]
            for (let i = 0; i < types.length; ++i) {
                const item = tile(page, types[i])
                compare(child(item, "productButton").icon.name, "device-" + types[i])
                if (i > 0) {
                    const before = tile(page, types[i - 1])
                    // Two a row, filled row by row.
                    if (i % 2 === 1) {
                        compare(item.y, before.y)
                        verify(item.x > before.x)
                    } else {
                        verify(item.y > before.y)
                    }
                }
            }
            compare(child(tile(page, "nimb"), "productName").text, "Devtest Nimb")
            verify(tile(page, "nimb").width > 0)
            compare(tile(page, "nimb").height, tile(page, "nimb").width)
        }

        function test_aTileOpensItsPage() {
            const page = makePage()
            const button = child(tile(page, "nimb"), "productButton")
            mouseClick(button)
            compare(TestHelper.openedUrls(), ["https://example.com/devtest/nimb"])
        }

        // A local file named as a product page opens nothing.
        function test_aFileUrlOpensNothing() {
            const page = makePage()
            const button = child(tile(page, "orle"), "productButton")
            ignoreWarning("ProductInfo: Refused to open file:///etc/hostname")
            mouseClick(button)
            compare(TestHelper.openedUrls(), [])
        }

        // An unknown type: the name, the frame at once, the tooltip after
        // 200 ms and gone after 5000 ms.
        function test_anUnknownProductsTile() {
            const page = makePage()
            const item = tile(page, "nimbln")
            compare(child(item, "productName").text, "Unknown Product")
            const frame = child(item, "hoverFrame")
            verify(!frame.visible)
            mouseMove(item, item.width / 2, item.height / 2)
            const hoveredAt = Date.now()
            verify(frame.visible)
            ToolTipChecks.checkShows(testCase, shownToolTip(), "Open Unknown Product product URL", hoveredAt, 200,
                                     5000)
            verify(frame.visible)
            mouseMove(root, root.width - 1, root.height - 1)
            verify(!frame.visible)
        }

        // ---- the edge shadows ----

        function test_theShadows() {
            const page = makePage()
            const flickable = child(page, "flickable")
            const top = child(page, "topShadow")
            const bottom = child(page, "bottomShadow")
            compare(top.status, Image.Ready)
            compare(bottom.status, Image.Ready)
            // Fits: none.
            compare(top.opacity, 0)
            compare(bottom.opacity, 0)

            page.height = flickable.contentHeight / 2
            verify(flickable.contentHeight + flickable.topMargin > flickable.height)
            compare(top.opacity, 0)
            compare(bottom.opacity, 1)
            // Along the edges, short of the scroll bar.
            compare(top.y, 0)
            compare(bottom.y + bottom.height, page.height)
            const bar = child(page, "scrollBar")
            verify(bar.width > 0)
            compare(top.width, page.width - bar.width)

            flickable.contentY = -flickable.topMargin + flickable.contentHeight / 4
            compare(top.opacity, 1)
            compare(bottom.opacity, 1)

            flickable.contentY = flickable.contentHeight + flickable.bottomMargin - flickable.height
            verify(flickable.atYEnd)
            compare(top.opacity, 1)
            compare(bottom.opacity, 0)
        }
    }
}

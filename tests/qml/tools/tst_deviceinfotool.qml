import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The device information page on test sessions with chosen device records,
// served by a pack made at test time: the labels and values, the picture
// and its fallback, the device-support text, the product links and what
// they may open, and the telemetry file.
Item {
    id: root

    width: 1000
    height: 800

    Rectangle {
        id: stage

        anchors.fill: parent
        color: Universal.background
        Universal.theme: Universal.Light
    }

    PathSupport {
        id: paths
    }

    TestCase {
        id: testCase

        name: "DeviceInfoTool"
        when: windowShown

        readonly property string program: TestHelper.homeFolder + "/infoprogram"
        readonly property string pack: program + "/packs/infopack"
        property var sessions: []

        readonly property Component toolComponent: Component {
            DeviceInfoTool {
                anchors.fill: parent
            }
        }

        // A pack of version 2.39.3.4 serving "infodev" (every link, a
        // picture, documents in its docs folder), "infobare" (nothing but
        // its name) and "infobad" (links that must not open).
        function initTestCase() {
            const manifest = {
                "type": "packs",
                "name": "infopack",
                "version": "2.39.3.4",
                "description": "Information page test pack",
                "device": "|infodev|infobare|infobad|"
            }
            verify(TestHelper.writeTextFile(pack + "/manifest.json", JSON.stringify(manifest)), TestHelper.lastError)
            const db = ['products.name {"dev": "infodev"} := "Info Device"',
                        'products.urlHome {"dev": "infodev"} := "https://example.com/infodev"',
                        'products.urlSupport {"dev": "infodev"} := "https://example.com/infodev/support"',
                        'products.emailSupport {"dev": "infodev"} := "help@example.com"',
                        'products.urlUserGuide {"dev": "infodev"} := "https://example.com/infodev/guide.pdf"',
                        'products.fileUserGuide {"dev": "infodev"} := "guide.pdf"',
                        'products.urlDatasheet {"dev": "infodev"} := "http://example.com/infodev/sheet.pdf"',
                        'products.fileDatasheet {"dev": "infodev"} := "sheet.pdf"',
                        'products.name {"dev": "infobare"} := "Bare Device"',
                        'products.urlHome {"dev": "infobad"} := "file:///etc/hostname"',
                        'products.urlSupport {"dev": "infobad"} := "javascript:alert(1)"',
                        'products.emailSupport {"dev": "infobad"} := "bad@example.com?attach=/etc/passwd"',
                        'products.fileUserGuide {"dev": "infobad"} := "../manifest.json"',
                        'products.fileDatasheet {"dev": "infobad"} := "tool.exe"']
            verify(TestHelper.writeTextFile(pack + "/db/products.tdb", db.join("\n") + "\n"), TestHelper.lastError)
            verify(TestHelper.writeTextFile(pack + "/docs/guide.pdf", "%PDF guide"), TestHelper.lastError)
            verify(TestHelper.writeTextFile(pack + "/docs/sheet.pdf", "%PDF sheet"), TestHelper.lastError)
            verify(TestHelper.makeFolder(pack + "/images"), TestHelper.lastError)
            waitForRendering(stage)
            grabImage(stage).save(pack + "/images/device-infodev-256.png")
            // A pack whose version has three parts, serving "infothree".
            const three = {
                "type": "packs",
                "name": "threepack",
                "version": "2.39.5",
                "description": "Information page test pack of three-part version",
                "device": "|infothree|"
            }
            verify(TestHelper.writeTextFile(program + "/packs/threepack/manifest.json", JSON.stringify(three)),
                   TestHelper.lastError)
            verify(TestHelper.refreshPacks(program), TestHelper.lastError)
        }

        function cleanupTestCase() {
            verify(TestHelper.refreshPacks(""), TestHelper.lastError)
            TestHelper.setOnline(null)
        }

        function init() {
            TestHelper.clearDesktopRecords()
        }

        function cleanup() {
            for (const session of sessions)
                session.close()
            sessions = []
            TestHelper.setOnline(null)
        }

        function infoSession(record) {
            const session = TestHelper.addSession("Info", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            sessions.push(session)
            verify(TestHelper.addTelemetry(session, record), TestHelper.lastError)
            return session
        }

        function makeTool(session) {
            // A pack without a picture for the type: the image's load fails.
            TestHelper.expectWarnings(/Cannot open: file:\/\/.*\/images\/device-/)
            const tool = createTemporaryObject(toolComponent, stage, {"session": session, "activeTool": true})
            verify(tool !== null, "the information page was not made")
            return tool
        }

        function part(tool, name) {
            const found = findChild(tool, name)
            verify(found !== null, "no " + name)
            return found
        }

        function clickLink(tool, name) {
            const link = findChild(part(tool, name), "text")
            verify(link !== null && link.visible, name + " is not shown")
            mouseClick(link)
        }

        function keepPicture(name) {
            const pictures = TestHelper.artifactsFolder
            verify(pictures !== "", "no artifacts folder (OSC_TEST_ARTIFACTS)")
            waitForRendering(stage)
            grabImage(stage).save(pictures + "/" + name + ".png")
        }

        // ---- the details ----

        function test_theDetails_data() {
            const full = {
                "type": "infodev", "name": "Info Device", "serial": "S-1", "part": "P-2", "hwRev": "H-3",
                "authMode": "user", "swRev": "4.5", "app": "clock"
            }
            return [
                {"tag": "every value", "record": full, "serialLabel": "Serial:", "partShown": 1, "authShown": 1},
                {"tag": "no part, no auth mode", "record": {"type": "infodev", "name": "Info Device", "serial": "S-1"},
                 "serialLabel": "Serial:", "partShown": 0, "authShown": 0},
                {"tag": "a Tarn", "record": {"type": "TarnB", "serial": "T-9", "part": "P"},
                 "serialLabel": "Tube Serial:", "partShown": 1, "authShown": 0},
                {"tag": "Tarn in the middle", "record": {"type": "xTarny"}, "serialLabel": "Tube Serial:",
                 "partShown": 0, "authShown": 0},
                {"tag": "lower-case tarn", "record": {"type": "tarn"}, "serialLabel": "Serial:", "partShown": 0,
                 "authShown": 0}
            ]
        }

        function test_theDetails(data) {
            const tool = makeTool(infoSession(data.record))
            const record = data.record
            compare(part(tool, "deviceNameText").text, record.name || "")
            compare(part(tool, "serialLabel").text, data.serialLabel)
            compare(part(tool, "partLabel").opacity, data.partShown)
            compare(part(tool, "authModeLabel").opacity, data.authShown)
            for (const label of ["serialLabel", "hardwareLabel", "firmwareLabel", "applicationLabel", "supportLabel"])
                compare(part(tool, label).opacity, 1, label)
            // A transparent label keeps its place.
            verify(part(tool, "partLabel").width > 0)
            compare(part(tool, "serialValue").text, record.serial || "")
            compare(part(tool, "partValue").text, record.part || "")
            compare(part(tool, "hardwareValue").text, record.hwRev || "")
            compare(part(tool, "authModeValue").text, record.authMode || "")
            compare(part(tool, "firmwareValue").text, record.swRev || "")
            compare(part(tool, "applicationValue").text, record.app || "")
            if (data.tag === "every value")
                keepPicture("device-information")
        }

        function test_theDeviceSupportText_data() {
            return [
                {"tag": "four-part version", "type": "infodev", "text": "infopack V2.39.3"},
                {"tag": "three-part version", "type": "infothree", "text": "threepack V2.39.5"},
                {"tag": "no pack", "type": "nopackdev", "text": "Unsupported"}
            ]
        }

        function test_theDeviceSupportText(data) {
            const tool = makeTool(infoSession({"type": data.type}))
            compare(part(tool, "supportValue").text, data.text)
        }

        // ---- the picture ----

        function test_thePicture_data() {
            return [
                {"tag": "the pack's", "type": "infodev", "fromPack": true},
                {"tag": "none in the pack", "type": "infobare", "fromPack": false},
                {"tag": "no pack", "type": "nopackdev", "fromPack": false},
                {"tag": "a type with a slash", "type": "images/../../x", "fromPack": false},
                {"tag": "a type with dots", "type": "..", "fromPack": false},
                {"tag": "no type", "type": "", "fromPack": false}
            ]
        }

        function test_thePicture(data) {
            const tool = makeTool(infoSession({"type": data.type}))
            const picture = part(tool, "devicePicture")
            const builtIn = "qrc:/images/devices/device-unknown-256.png"
            const fromPack = paths.urlFromPath(pack + "/images/device-" + data.type + "-256.png").toString()
            if (data.fromPack) {
                compare(picture.source.toString(), fromPack)
            } else if (data.tag !== "none in the pack") {
                // Nothing is looked for: the built-in picture at once.
                compare(picture.source.toString(), builtIn)
            }
            tryCompare(picture, "status", Image.Ready)
            compare(picture.source.toString(), data.fromPack ? fromPack : builtIn)
            compare(picture.sourceSize.width, data.fromPack ? stage.width : 256)
            // Drawn in its box, which follows the picture's shape.
            tryVerify(() => picture.paintedWidth > 0 && picture.paintedHeight > 0,
                      5000, picture.width + "x" + picture.height)
            if (data.tag === "none in the pack")
                keepPicture("fallen-back-picture")
        }

        function test_aPictureFallenBackStays() {
            const session = infoSession({"type": "infobare"})
            const tool = makeTool(session)
            const picture = part(tool, "devicePicture")
            tryCompare(picture, "status", Image.Ready)
            compare(picture.source.toString(), "qrc:/images/devices/device-unknown-256.png")
            verify(TestHelper.addTelemetry(session, {"type": "infodev"}), TestHelper.lastError)
            compare(part(tool, "supportValue").text, "infopack V2.39.3")
            compare(picture.source.toString(), "qrc:/images/devices/device-unknown-256.png")
        }

        // ---- the links ----

        function test_theLinksShown_data() {
            return [
                {"tag": "every link", "type": "infodev", "guide": true, "sheet": true},
                {"tag": "no documents", "type": "infobare", "guide": false, "sheet": false}
            ]
        }

        function test_theLinksShown(data) {
            const tool = makeTool(infoSession({"type": data.type}))
            const product = part(tool, "productLink")
            verify(product.visible)
            compare(part(tool, "userGuideLink").visible, data.guide)
            compare(part(tool, "datasheetLink").visible, data.sheet)
            verify(part(tool, "supportUrlLink").text.startsWith("http"), part(tool, "supportUrlLink").text)
            verify(part(tool, "supportEmailLink").text.indexOf("@") > 0, part(tool, "supportEmailLink").text)
            compare(part(tool, "supportUrlLink").tooltipText, part(tool, "supportUrlLink").text)
            compare(part(tool, "supportEmailLink").tooltipText, part(tool, "supportEmailLink").text)
            if (data.guide) {
                compare(part(tool, "supportUrlLink").text, "https://example.com/infodev/support")
                compare(part(tool, "supportEmailLink").text, "help@example.com")
                compare(product.tooltipText, "https://example.com/infodev")
                verify(part(tool, "userGuideLink").y > product.y)
                verify(part(tool, "datasheetLink").y > part(tool, "userGuideLink").y)
                verify(part(tool, "supportUrlLink").y >= part(tool, "datasheetLink").y + Theme.em(3))
                // The links stand at the row's right end, each aligned right.
                const column = part(tool, "linksColumn")
                const right = column.mapToItem(tool, column.width, 0).x
                const rule = part(tool, "detailsGrid")
                compare(right, rule.mapToItem(tool, rule.width, 0).x)
                for (const link of ["productLink", "userGuideLink", "datasheetLink", "supportUrlLink",
                                    "supportEmailLink"])
                    compare(part(tool, link).x + part(tool, link).width, column.width, link)
            } else {
                // Hidden links take no room.
                verify(part(tool, "supportUrlLink").y >= product.y + product.height + Theme.em(3))
            }
        }

        function test_clicksOpenWhatTheDatabaseNames_data() {
            return [
                {"tag": "online", "online": true, "opened": ["https://example.com/infodev",
                        "https://example.com/infodev/guide.pdf", "http://example.com/infodev/sheet.pdf",
                        "https://example.com/infodev/support", "mailto:help@example.com"]},
                {"tag": "offline", "online": false, "opened": ["https://example.com/infodev",
                        "file://@PACK@/docs/guide.pdf", "file://@PACK@/docs/sheet.pdf",
                        "https://example.com/infodev/support", "mailto:help@example.com"]}
            ]
        }

        function test_clicksOpenWhatTheDatabaseNames(data) {
            TestHelper.setOnline(data.online)
            const tool = makeTool(infoSession({"type": "infodev"}))
            for (const link of ["productLink", "userGuideLink", "datasheetLink", "supportUrlLink",
                                "supportEmailLink"])
                clickLink(tool, link)
            compare(TestHelper.openedUrls(), data.opened.map(url => url.replace("@PACK@", pack)))
            compare(TestHelper.fileBrowserCalls(), [])
        }

        function test_linksOutsideTheRulesOpenNothing() {
            TestHelper.setOnline(false)
            TestHelper.expectWarnings(/ProductInfo: Refused to open/)
            const tool = makeTool(infoSession({"type": "infobad"}))
            verify(part(tool, "userGuideLink").visible)
            verify(part(tool, "datasheetLink").visible)
            // The support address with a query would attach a file to the mail.
            for (const link of ["productLink", "userGuideLink", "datasheetLink", "supportUrlLink", "supportEmailLink"])
                clickLink(tool, link)
            compare(TestHelper.openedUrls(), [])
            compare(TestHelper.fileBrowserCalls(), [])
        }

        function test_middleAndCtrlClicksOpenNothing() {
            const tool = makeTool(infoSession({"type": "infodev"}))
            const link = findChild(part(tool, "productLink"), "text")
            mouseClick(link, link.width / 2, link.height / 2, Qt.MiddleButton)
            mouseClick(link, link.width / 2, link.height / 2, Qt.LeftButton, Qt.ControlModifier)
            compare(TestHelper.openedUrls(), [])
        }

        // ---- the telemetry file ----

        function test_theTelemetryFile() {
            const session = infoSession({"type": "infodev"})
            const tool = makeTool(session)
            compare(part(tool, "pathRow").visible, false)
            compare(part(tool, "locationButton").visible, false)
            verify(TestHelper.setTelemetryFile(session.telemetry, "", "no start"), TestHelper.lastError)
            compare(part(tool, "createdValue").text, "")

            const start = new Date(2026, 2, 14, 9, 30, 5)
            const path = TestHelper.homeFolder + "/telemetry/a rather long folder name/of a capture/" +
                       "with more folders below it/capture-2026-03-14.otdb"
            verify(TestHelper.setTelemetryFile(session.telemetry, path, start), TestHelper.lastError)
            tryCompare(part(tool, "pathRow"), "visible", true)
            verify(part(tool, "locationButton").visible)
            compare(part(tool, "pathValue").text, path)
            tryCompare(part(tool, "pathValue"), "height", Theme.em(4))
            compare(part(tool, "createdValue").text, start.toLocaleString(Qt.locale(), Locale.LongFormat))
            keepPicture("telemetry-file")

            // The button's own signal: a synthetic mouse click on it is now
            // and then lost in the sanitizer build.
            part(tool, "locationButton").clicked()
            const calls = TestHelper.fileBrowserCalls()
            compare(calls.length, 1)
            compare(calls[0].path, path)
            compare(calls[0].selectItem, true)
            compare(TestHelper.openedUrls(), [])

            // A new telemetry not yet in a file, with no start yet.
            verify(TestHelper.addTelemetry(session, {"type": "infodev"}), TestHelper.lastError)
            tryCompare(part(tool, "pathRow"), "visible", false)
            verify(TestHelper.setTelemetryFile(session.telemetry, "", "no start"), TestHelper.lastError)
            compare(part(tool, "createdValue").text, "")
        }

        function test_noTelemetry() {
            const session = infoSession({"type": "infodev", "name": "Info Device"})
            const tool = makeTool(session)
            TestHelper.deleteTelemetry(session)
            compare(part(tool, "pathRow").visible, false)
            compare(part(tool, "createdValue").text, "")
        }
    }
}

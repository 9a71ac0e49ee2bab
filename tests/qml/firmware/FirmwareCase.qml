import QtQuick
import QtTest
import Oscillarium
import OscillariumTest

// What the firmware page's tests share: image files made at test time in a
// folder of the run's home, the page on a stage, its parts by name, drags
// from outside, and the sessions closed after each test.
TestCase {
    id: testCase

    // Where the pages go; set by the test file.
    property Item stage
    property var sessions: []
    readonly property string folder: TestHelper.homeFolder + "/firmware"
    // A trailer the test pack's device database describes, with its text.
    readonly property string clockTrailer: "?platform=plat-clock,target=tgt-clock,app=clock,v=2.1.0"
    readonly property string clockDescription: "Clock firmware 2.1.0"
    // What the simulated clock takes.
    readonly property string nimbTrailer: "?platform=nimb,target=nimb-clock,v=9.1"
    readonly property string nimbDescription: "Nimb clock firmware 9.1"

    readonly property Component toolComponent: Component {
        FirmwareTool {
            anchors.fill: parent
        }
    }

    when: windowShown

    // What a test file adds to the end of each test, before the sessions go.
    function finish() {}

    function cleanup() {
        finish()
        for (const session of sessions) {
            const address = session.device.address
            session.autoReconnect = false
            session.close()
            if (address !== "")
                TestHelper.stopSimulator(address)
        }
        sessions = []
    }

    // Bytes of an image: printable, so that a text file holds them and what
    // a device stores can be read back as text.
    function imageBody(size) {
        let body = ""
        while (body.length < size)
            body += "FIRMWARE-" + body.length + ";"
        return body.substring(0, size)
    }

    // The image files of the tests, made once a run: name -> path.
    function images() {
        const made = {
            "clock": folder + "/clock_2.1.cfw",
            "upper": folder + "/CLOCK_UPPER.CFW",
            "unmatched": folder + "/strange.cfw",
            "plain": folder + "/plain.cfw",
            "large": folder + "/large.cfw",
            "folder": folder + "/x.cfw",
            "missing": folder + "/missing.cfw",
            "bin": folder + "/clock.bin",
            "nimb": folder + "/clockfw_9.1.cfw"
        }
        verify(TestHelper.writeTextFile(made.clock, imageBody(3000) + clockTrailer), TestHelper.lastError)
        verify(TestHelper.writeTextFile(made.upper, imageBody(300) + clockTrailer), TestHelper.lastError)
        verify(TestHelper.writeTextFile(made.unmatched, imageBody(300) + "?platform=plat-z,target=t,app=a,v=1"),
               TestHelper.lastError)
        verify(TestHelper.writeTextFile(made.plain, imageBody(300)), TestHelper.lastError)
        verify(TestHelper.writeTextFile(made.bin, imageBody(300) + clockTrailer), TestHelper.lastError)
        verify(TestHelper.writeTextFile(made.nimb, imageBody(2500) + nimbTrailer), TestHelper.lastError)
        // 21 MiB, a hole but for its length.
        verify(TestHelper.resizeFile(made.large, 21 * 1024 * 1024), TestHelper.lastError)
        verify(TestHelper.makeFolder(made.folder), TestHelper.lastError)
        return made
    }

    // A picture of the stage for review.
    function keepPicture(name) {
        const pictures = TestHelper.artifactsFolder
        verify(pictures !== "", "no artifacts folder (OSC_TEST_ARTIFACTS)")
        waitForRendering(stage)
        grabImage(stage).save(pictures + "/" + name + ".png")
    }

    function makeTool(session, properties) {
        const tool = createTemporaryObject(toolComponent, stage, Object.assign({
                                                                                   "session": session,
                                                                                   "activeTool": true
                                                                               }, properties || {}))
        verify(tool !== null, "the firmware page was not made")
        return tool
    }

    // A device session on the scripted interface, connected.
    function scriptedSession() {
        const session = TestHelper.scriptedSession()
        verify(session, TestHelper.lastError)
        sessions.push(session)
        tryCompare(session.device, "isConnected", true, 20000)
        return session
    }

    function part(tool, name) {
        const found = findChild(tool, name)
        verify(found !== null, "no " + name)
        return found
    }

    function dialog(tool) {
        return part(tool, "firmwareConfirmDialog")
    }

    function dialogPart(tool, name) {
        const found = findChild(dialog(tool).contentItem, name)
        verify(found !== null, "no " + name + " in the confirmation")
        return found
    }

    function url(path) {
        return "file://" + path
    }

    // One drag event at the middle of the page.
    function drag(tool, type, urls) {
        const answer = TestHelper.sendDrag(tool, type, tool.width / 2, tool.height / 2, urls || [])
        verify(answer.accepted !== undefined, TestHelper.lastError)
        return answer
    }

    // The path typed and confirmed with Return, as a user names a file.
    function typePath(tool, path) {
        const field = part(tool, "filePath")
        field.forceActiveFocus()
        field.text = path
        keyClick(Qt.Key_Return)
    }

    function clickUpgrade(tool) {
        const button = part(tool, "upgradeButton")
        verify(button.enabled, "Upgrade is disabled")
        mouseClick(button)
    }

    function statusText(tool) {
        return part(tool, "statusMsg").text
    }

    function statusIsError(tool) {
        const status = part(tool, "statusMsg")
        return Qt.colorEqual(findChild(status, "message").color, status.colorError)
    }
}

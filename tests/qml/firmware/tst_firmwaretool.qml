import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtTest
import Oscillarium
import OscillariumTest

// The firmware page on a device of the scripted interface: what the type
// label says of each kind of file and when it asks, drags from outside
// (taken, refused, left, dropped), the question before an upgrade, the
// files that never reach the port, a busy port, and upgrades someone else
// started. Images are made at test time.
Item {
    id: root

    width: 1000
    height: 700

    Rectangle {
        id: stage

        anchors.fill: parent
        color: Universal.background
        Universal.theme: Universal.Light
    }

    Component {
        id: plainButton

        Button {
            text: "Upgrade"
        }
    }

    FirmwareCase {
        id: testCase

        name: "FirmwareTool"
        stage: stage

        function uploadsSoFar() {
            return TestHelper.scriptCalls().filter(call => call === "upload").length
        }

        // ---- the type label ----

        function test_theTypeLabelNamesTheFile_data() {
            return [
                {"tag": "described", "image": "clock", "label": clockDescription},
                {"tag": "described, upper-case name", "image": "upper", "label": clockDescription},
                {"tag": "another trailer", "image": "unmatched", "label": "Unrecognized"},
                {"tag": "no trailer", "image": "plain", "label": "Unrecognized"},
                {"tag": "21 MiB", "image": "large", "label": "Unrecognized"},
                {"tag": "missing", "image": "missing", "label": ""},
                {"tag": "a folder named like an image", "image": "folder", "label": ""}
            ]
        }

        function test_theTypeLabelNamesTheFile(data) {
            const files = images()
            const tool = makeTool(scriptedSession())
            const label = part(tool, "deviceType")
            // Something else first, so that every case changes the label.
            typePath(tool, data.label === clockDescription ? files.plain : files.clock)
            const before = label.text
            verify(before !== data.label)
            // Typing alone asks nothing.
            part(tool, "filePath").text = files[data.image]
            compare(label.text, before)
            keyClick(Qt.Key_Return)
            compare(label.text, data.label)
        }

        function test_thePageShownAgainLooksAtTheFileAgain() {
            const path = folder + "/changing.cfw"
            verify(TestHelper.writeTextFile(path, imageBody(100) + clockTrailer), TestHelper.lastError)
            const tool = makeTool(scriptedSession())
            typePath(tool, path)
            compare(part(tool, "deviceType").text, clockDescription)
            tool.visible = false
            verify(TestHelper.writeTextFile(path, imageBody(100)), TestHelper.lastError)
            compare(part(tool, "deviceType").text, clockDescription)
            tool.visible = true
            compare(part(tool, "deviceType").text, "Unrecognized")
        }

        // ---- drags from outside ----

        function test_aFirmwareFileDraggedInIsTakenAndLeavingEmptiesTheField() {
            const files = images()
            const tool = makeTool(scriptedSession())
            const field = part(tool, "filePath")
            const overlay = part(tool, "dropOverlay")
            typePath(tool, files.plain)
            compare(overlay.visible, false)

            compare(drag(tool, "enter", [url(files.upper)]).accepted, true)
            compare(overlay.visible, true)
            compare(field.text, files.upper)
            compare(part(tool, "deviceType").text, clockDescription)
            // The file is referred to, not copied or moved. (Qt Quick hands
            // the window the action of a drag's enter only with its moves.)
            const moved = drag(tool, "move")
            compare(moved.accepted, true)
            compare(moved.action, Qt.LinkAction)
            compare(overlay.visible, true)
            keepPicture("drag-over")

            // What the field held before the drag does not come back.
            drag(tool, "leave")
            compare(overlay.visible, false)
            compare(field.text, "")
            compare(part(tool, "deviceType").text, "")
            compare(dialog(tool).visible, false)
        }

        function test_otherDragsAreRefusedAndChangeNothing_data() {
            return [
                {"tag": "a .bin file", "urls": ["clock.bin"]},
                {"tag": "two images", "urls": ["clock_2.1.cfw", "CLOCK_UPPER.CFW"]},
                {"tag": "a web address", "urls": ["https://example.com/clock_2.1.cfw"]},
                {"tag": "no URL", "urls": []}
            ]
        }

        function test_otherDragsAreRefusedAndChangeNothing(data) {
            const files = images()
            const tool = makeTool(scriptedSession())
            typePath(tool, files.clock)
            const urls = data.urls.map(name => name.startsWith("https:") ? name : url(folder + "/" + name))
            for (const step of ["enter", "move", "drop", "leave"]) {
                if (step === "enter")
                    compare(drag(tool, step, urls).accepted, false, step)
                else
                    drag(tool, step)
                compare(part(tool, "dropOverlay").visible, false, step)
                compare(part(tool, "filePath").text, files.clock, step)
                compare(part(tool, "deviceType").text, clockDescription, step)
                compare(dialog(tool).visible, false, step)
            }
        }

        function test_aDropAsksBeforeAnything() {
            const files = images()
            const session = scriptedSession()
            const tool = makeTool(session)
            const uploads = uploadsSoFar()
            drag(tool, "enter", [url(files.clock)])
            const dropped = drag(tool, "drop")
            compare(dropped.accepted, true)
            compare(dropped.action, Qt.LinkAction)
            // A drop is no leaving: the path stays.
            compare(part(tool, "filePath").text, files.clock)
            compare(part(tool, "dropOverlay").visible, false)
            tryCompare(dialog(tool), "opened", true)
            compare(dialogPart(tool, "confirmFile").text, "clock_2.1.cfw")
            compare(dialogPart(tool, "confirmType").text, clockDescription)
            verify(dialogPart(tool, "confirmDevice").text.indexOf(session.deviceInfo.name) >= 0,
                   dialogPart(tool, "confirmDevice").text)
            // The scripted device reports neither.
            compare(session.deviceInfo.app + session.deviceInfo.firmware, "")
            compare(dialogPart(tool, "confirmRunning").text, "(not reported)")
            compare(dialogPart(tool, "confirmWarning").visible, false)
            compare(dialogPart(tool, "confirmButton").enabled, true)
            keepPicture("confirmation")

            mouseClick(dialogPart(tool, "cancelButton"))
            tryCompare(dialog(tool), "visible", false)
            compare(uploadsSoFar(), uploads)
            compare(session.device.isConnected, true)
            compare(session.device.operation, "")
        }

        // ---- the question ----

        function test_anUnrecognizedImageNeedsATick() {
            const files = images()
            const tool = makeTool(scriptedSession())
            for (const round of [1, 2]) {
                typePath(tool, files.plain)
                clickUpgrade(tool)
                tryCompare(dialog(tool), "opened", true)
                compare(dialogPart(tool, "confirmType").text, "Unrecognized")
                compare(dialogPart(tool, "confirmWarning").visible, true)
                const tick = dialogPart(tool, "confirmAcknowledge")
                // Every question starts without the tick.
                compare(tick.checked, false, "round " + round)
                compare(dialogPart(tool, "confirmButton").enabled, false)
                if (round === 1)
                    keepPicture("confirmation-unrecognized")
                mouseClick(tick)
                compare(dialogPart(tool, "confirmButton").enabled, true)
                mouseClick(dialogPart(tool, "cancelButton"))
                tryCompare(dialog(tool), "visible", false)
            }
        }

        function test_anotherToolSelectedDropsTheQuestionAndTheMessage() {
            const files = images()
            const session = scriptedSession()
            const tool = makeTool(session)
            const uploads = uploadsSoFar()
            typePath(tool, files.missing)
            clickUpgrade(tool)
            compare(statusText(tool), "File not found")
            typePath(tool, files.clock)
            clickUpgrade(tool)
            tryCompare(dialog(tool), "opened", true)
            tool.activeTool = false
            tryCompare(dialog(tool), "visible", false)
            compare(uploadsSoFar(), uploads)
            tool.activeTool = true
            clickUpgrade(tool)
            tryCompare(dialog(tool), "opened", true)
            part(tool, "statusMsg").setError("shown")
            tool.activeTool = false
            compare(statusText(tool), "")
            compare(uploadsSoFar(), uploads)
        }

        // ---- files that never reach the port ----

        function test_aFileThatCannotBeAnImageIsNamedAndGoesNowhere_data() {
            return [
                {"tag": "missing", "image": "missing", "suffix": "", "failure": "File not found"},
                {"tag": "a folder", "image": "folder", "suffix": "", "failure": "Not a regular file"},
                {"tag": "21 MiB", "image": "large", "suffix": "", "failure": "File is too large"},
                {"tag": "trailing blanks", "image": "clock", "suffix": "  ", "failure": "File not found"}
            ]
        }

        function test_aFileThatCannotBeAnImageIsNamedAndGoesNowhere(data) {
            const files = images()
            const session = scriptedSession()
            session.autoReconnect = true
            const tool = makeTool(session)
            const uploads = uploadsSoFar()
            const rows = TestHelper.sessionLogRows(session).length
            typePath(tool, files[data.image] + data.suffix)
            clickUpgrade(tool)
            compare(statusText(tool), data.failure)
            verify(statusIsError(tool))
            if (data.tag === "missing") {
                tryCompare(part(tool, "statusMsg"), "opacity", 1)
                keepPicture("file-not-found")
            }
            compare(dialog(tool).visible, false)
            compare(session.device.isConnected, true)
            compare(session.autoReconnect, true)
            compare(session.device.operation, "")
            compare(uploadsSoFar(), uploads)
            // The page asked before it called: no refusal to log.
            compare(TestHelper.sessionLogRows(session).length, rows)
        }

        // ---- the Upgrade button ----

        // Disabled, it shows its text as any disabled button does; the
        // white it has on the accent vanished on the grey.
        function test_aDisabledUpgradeButtonShowsItsText() {
            const tool = makeTool(scriptedSession())
            const upgrade = part(tool, "upgradeButton")
            compare(upgrade.enabled, false)
            const plain = createTemporaryObject(plainButton, stage, {"enabled": false})
            verify(plain)
            compare(upgrade.contentItem.color, plain.contentItem.color)
            typePath(tool, images().clock)
            tryCompare(upgrade, "enabled", true)
            compare(upgrade.contentItem.color, Qt.color("white"))
        }

        // ---- a busy port ----

        function test_aTerminalFileTransferDisablesTheUpgrade() {
            const files = images()
            const session = scriptedSession()
            const tool = makeTool(session)
            typePath(tool, files.clock)
            const reconnecting = session.autoReconnect
            verify(part(tool, "upgradeButton").enabled)
            verify(TestHelper.startScriptedOperation(session, "sendFile", false, [0.3, 0.6], true),
                   TestHelper.lastError)
            tryCompare(session.device, "busy", true)
            compare(session.device.blocked, false)
            compare(tool.busy, true)
            compare(part(tool, "upgradeButton").enabled, false)
            compare(part(tool, "browseButton").enabled, false)
            // Not an upgrade: no bar.
            compare(part(tool, "progress").opacity, 0)

            // A drop now is refused aloud.
            compare(drag(tool, "enter", [url(files.upper)]).accepted, true)
            drag(tool, "drop")
            compare(statusText(tool), "Device busy")
            verify(statusIsError(tool))
            compare(dialog(tool).visible, false)

            TestHelper.releaseScript()
            tryCompare(session.device, "busy", false)
            compare(statusText(tool), "Device busy")
            compare(session.autoReconnect, reconnecting)
            compare(part(tool, "upgradeButton").enabled, true)
        }

        function test_anUpgradeStartedElsewhereIsFollowedUnseen() {
            const session = scriptedSession()
            session.autoReconnect = true
            const tool = makeTool(session, {"activeTool": false})
            verify(TestHelper.startScriptedOperation(session, "uploadFirmware", true, [0.25, 0.5], false),
                   TestHelper.lastError)
            tryCompare(session.device, "blocked", true)
            compare(tool.busy, true)
            compare(part(tool, "progress").opacity, 1)
            tryCompare(part(tool, "progress"), "value", 0.5)
            compare(part(tool, "browseButton").enabled, false)
            compare(part(tool, "deviceType").enabled, false)
            TestHelper.releaseScript()
            tryCompare(tool, "busy", false)
            compare(part(tool, "progress").opacity, 0)
            compare(statusText(tool), "Scripted failure")
            verify(statusIsError(tool))
            compare(session.autoReconnect, false)
            // Selected again: the message is gone.
            tool.activeTool = true
            compare(statusText(tool), "")
        }

        function test_browseOpensInTheFoldersItWasShown() {
            const files = images()
            const tool = makeTool(scriptedSession())
            const chooser = part(tool, "openFirmwareDialog")
            const userFolder = Qt.resolvedUrl(chooser.currentFolder).toString()
            verify(userFolder.startsWith("file://"), userFolder)
            // A path whose folder does not exist leaves the folder.
            typePath(tool, "/no/such/folder/image.cfw")
            mouseClick(part(tool, "browseButton"))
            compare(chooser.currentFolder.toString(), userFolder)
            chooser.reject()
            typePath(tool, files.clock)
            mouseClick(part(tool, "browseButton"))
            compare(chooser.currentFolder.toString(), url(folder))
            chooser.reject()
        }
    }
}

import QtQuick
import QtTest
import Oscillarium
import OscillariumTest

// What the cesium standard's tools ask of their device-support pack: every
// call as the tools make it (task name, chunk, arguments), on a simulated
// unit whose type the device test pack serves with recording modules. Each
// call must reach its module function with its arguments in order and of
// their kind (texts quoted in the record, numbers not).
TestCase {
    name: "TarnPackContract"
    when: windowShown

    property var unit: null

    ScriptTask {
        id: task
    }

    function initTestCase() {
        unit = TestHelper.simulatorSession("tarn")
        verify(unit, TestHelper.lastError)
        tryCompare(unit.device, "isConnected", true, 20000)
        compare(unit.deviceInfo.type, "Tarn")
        task.session = unit
    }

    function cleanupTestCase() {
        const address = unit.device.address
        task.session = null
        unit.autoReconnect = false
        unit.close()
        TestHelper.stopSimulator(address)
    }

    function init() {
        for (const name of ["standin.calls", "standin.fail", "standin.delayMs", "device.eventLog"])
            TestHelper.setSessionVar(unit, name, null)
    }

    function calls() {
        const text = TestHelper.sessionVar(unit, "standin.calls")
        return text ? text.split("\n") : []
    }

    function exportPath() {
        return TestHelper.homeFolder + "/tarn event log.txt"
    }

    function test_everyCall_data() {
        const path = exportPath()
        return [
            {tag: "setSerial", task: "tools.config.setSerial", code: "require('tools.config').setSerial(...)",
             args: [2400, 7, "ODD", 2], call: "tools.config.setSerial(2400, 7, \"ODD\", 2)"},
            {tag: "storeConfig", task: "tools.config.storeConfig", code: "require('tools.config').storeConfig()",
             args: [], call: "tools.config.storeConfig()"},
            {tag: "refreshEventLog", task: "tools.eventlog.refresh",
             code: "require('tools.eventlog').refreshEventLog()", args: [], call: "tools.eventlog.refreshEventLog()"},
            {tag: "clearEventLog", task: "tools.eventlog.clear", code: "require('tools.eventlog').clearEventLog()",
             args: [], call: "tools.eventlog.clearEventLog()"},
            {tag: "saveEventLog", task: "tools.eventlog.save", code: "require('tools.eventlog').saveEventLog()",
             args: [], call: "tools.eventlog.saveEventLog()"},
            {tag: "exportEventLog", task: "tools.eventlog.export",
             code: "require('tools.eventlog').exportEventLog(...)", args: [path],
             call: "tools.eventlog.exportEventLog(" + JSON.stringify(path) + ")"},
            {tag: "setTimeOfDay", task: "tools.tod.setTimeOfDay", code: "require('tools.tod').setTimeOfDay(...)",
             args: [0, 59, 7, 999999], call: "tools.tod.setTimeOfDay(0, 59, 7, 999999)"},
            {tag: "setLeap", task: "tools.tod.setLeap", code: "require('tools.tod').setLeap(...)", args: [60400, 59],
             call: "tools.tod.setLeap(60400, 59)"},
            {tag: "syncFront", task: "tools.tod.syncFront", code: "require('tools.tod').syncFront()", args: [],
             call: "tools.tod.syncFront()"},
            {tag: "syncRear", task: "tools.tod.syncRear", code: "require('tools.tod').syncRear()", args: [],
             call: "tools.tod.syncRear()"},
            {tag: "slew", task: "tools.tod.slew", code: "require('tools.tod').slew(...)", args: [-500000000],
             call: "tools.tod.slew(-500000000)"}
        ]
    }

    function test_everyCall(data) {
        verify(task.ready)
        const rows = TestHelper.sessionLogRows(unit).length
        verify(task.runScript.apply(task, [data.task, data.code].concat(data.args)), "not started: " + data.task)
        tryCompare(task, "ready", true, 20000)
        compare(calls(), [data.call])
        const logged = TestHelper.sessionLogRows(unit).slice(rows)
        verify(!logged.some(row => row.error), JSON.stringify(logged))
    }

    // What the tools rely on beyond the call itself.
    function test_eventLogEffects() {
        verify(task.runScript("tools.eventlog.refresh", "require('tools.eventlog').refreshEventLog()"))
        tryCompare(task, "ready", true, 20000)
        const log = TestHelper.sessionVar(unit, "device.eventLog")
        verify(typeof log === "string" && log.length > 0, String(log))
        verify(task.runScript("tools.eventlog.export", "require('tools.eventlog').exportEventLog(...)", exportPath()))
        tryCompare(task, "ready", true, 20000)
        compare(TestHelper.readTextFile(exportPath()), log)
    }
}

import QtQuick
import QtTest
import Oscillarium
import OscillariumTest

// The device test pack's stand-ins for the tool modules of a real pack, on a
// simulated clock, called as the pages call them: one ScriptTask task per
// call, with the pages' task names, code and arguments. Each call records
// itself in the session variable "standin.calls"; "standin.fail" makes one
// raise, "standin.delayMs" makes each take its time; on a device type that
// no pack serves, require finds no module.
TestCase {
    name: "StandIn"
    when: windowShown

    property var clock: null

    ScriptTask {
        id: task
    }

    function initTestCase() {
        clock = TestHelper.simulatorSession("nimb", ["--serial", "STANDIN-1"])
        verify(clock, TestHelper.lastError)
        tryCompare(clock.device, "isConnected", true, 20000)
        compare(clock.deviceInfo.type, "nimb")
        task.session = clock
    }

    function init() {
        for (var name of ["standin.calls", "standin.fail", "standin.delayMs"])
            TestHelper.setSessionVar(clock, name, null)
    }

    function calls(session) {
        var text = TestHelper.sessionVar(session, "standin.calls")
        return text ? text.split("\n") : []
    }

    // Runs one task as a page runs it and waits for its end.
    function run(taskName, code, args) {
        verify(task.ready, "the previous task has not ended")
        var started = task.runScript.apply(task, [taskName, code].concat(args))
        verify(started, "not started: " + taskName)
        waitUntilReady()
    }

    // The tasks take milliseconds: looked at more often than tryCompare does.
    function waitUntilReady() {
        var deadline = Date.now() + 20000
        while (!task.ready && Date.now() < deadline)
            wait(5)
        verify(task.ready, "the task did not end")
    }

    function test_everyCallOfThePages_data() {
        return [
            // The status bar and the terminal.
            {tag: "statusbar", task: "tools.statusbar.resetContinuous", code: "require('tools.statusbar').resetContinuous()", args: [], call: "tools.statusbar.resetContinuous()"},
            {tag: "terminal serial", task: "terminal.setSerial", code: "require('terminal').new():setSerial(...)", args: [9600, 8, "NONE", 1], call: "terminal.setSerial(9600, 8, \"NONE\", 1)", fails: "Invalid meta command"},
            {tag: "terminal file", task: "SendFile('/no/such/file.bin')", code: "require('terminal').new():sendFile(...)", args: ["/no/such/file.bin", "XMODEM1K"], call: "terminal.sendFile(\"/no/such/file.bin\", \"XMODEM1K\")", fails: "Invalid meta command"},
            {tag: "alarms", task: "tessel3.resetAlarms", code: "require('tessel3').new():resetAlarms()", args: [], call: "tessel3.resetAlarms()"},
            // The disciplining tool.
            {tag: "auto sync", task: "ParameterCheckBox", code: "require('tools.disciplining').enableAutoSync(...)", args: [true], call: "tools.disciplining.enableAutoSync(true)"},
            {tag: "pulse width", task: "ParameterTextField", code: "require('tools.disciplining').setPpsWidthNanos(...)", args: [100], call: "tools.disciplining.setPpsWidthNanos(100)"},
            {tag: "sync now", task: "tools.disciplining.syncNow", code: "require('tools.disciplining').syncNow()", args: [], call: "tools.disciplining.syncNow()"},
            {tag: "tau0", task: "ParameterTextField", code: "require('tools.disciplining').setPpsTau0(...)", args: [300], call: "tools.disciplining.setPpsTau0(300)"},
            {tag: "threshold", task: "ParameterTextField", code: "require('tools.disciplining').setDiscThreshold0(...)", args: [50], call: "tools.disciplining.setDiscThreshold0(50)"},
            {tag: "cable delay", task: "ParameterTextField", code: "require('tools.disciplining').setCableDelayNanos(...)", args: [-12.5], call: "tools.disciplining.setCableDelayNanos(-12.5)"},
            {tag: "mode", task: "ParameterComboBox", code: "require('tools.disciplining').setDisciplineMode(...)", args: [2], call: "tools.disciplining.setDisciplineMode(2)"},
            // The power tool.
            {tag: "ulp", task: "ParameterCheckBox", code: "require('tools.power').enableULP(...)", args: [false], call: "tools.power.enableULP(false)"},
            // The frequency adjustment tool.
            {tag: "relative tune", task: "tools.frequency.addSteer", code: "require('tools.frequency').addSteerPP15(...)", args: [-250], call: "tools.frequency.addSteerPP15(-250)"},
            {tag: "absolute tune", task: "tools.frequency.setSteer", code: "require('tools.frequency').setSteerPP15(...)", args: [1000], call: "tools.frequency.setSteerPP15(1000)"},
            {tag: "latch", task: "tools.frequency.latch", code: "require('tools.frequency').latch()", args: [], call: "tools.frequency.latch()"},
            {tag: "analog tuning", task: "ParameterCheckBox", code: "require('tools.frequency').enableAnalogTuning(...)", args: [true], call: "tools.frequency.enableAnalogTuning(true)"},
            // The time-of-day tool: seconds and the clock parameter's name.
            {tag: "set time", task: "tools.tod.setTimeOfDay", code: "require('tools.tod').setTimeOfDay(...)", args: [1700000000.5, "TOD"], call: "tools.tod.setTimeOfDay(1700000000.5, \"TOD\")"},
            {tag: "add time", task: "tools.tod.addTimeOfDay", code: "require('tools.tod').addTimeOfDay(...)", args: [-3600, ""], call: "tools.tod.addTimeOfDay(-3600, \"\")"},
            // The Tarn tools: the time as hour, minute, second and MJD.
            {tag: "tarn time", task: "tools.tod.setTimeOfDay", code: "require('tools.tod').setTimeOfDay(...)", args: [23, 59, 30, 60310], call: "tools.tod.setTimeOfDay(23, 59, 30, 60310)"},
            {tag: "leap", task: "tools.tod.setLeap", code: "require('tools.tod').setLeap(...)", args: [60500, 61], call: "tools.tod.setLeap(60500, 61)"},
            {tag: "sync front", task: "tools.tod.syncFront", code: "require('tools.tod').syncFront()", args: [], call: "tools.tod.syncFront()"},
            {tag: "sync rear", task: "tools.tod.syncRear", code: "require('tools.tod').syncRear()", args: [], call: "tools.tod.syncRear()"},
            {tag: "slew", task: "tools.tod.slew", code: "require('tools.tod').slew(...)", args: [-1500], call: "tools.tod.slew(-1500)"},
            {tag: "tarn serial", task: "tools.config.setSerial", code: "require('tools.config').setSerial(...)", args: [4800, 7, "EVEN", 2], call: "tools.config.setSerial(4800, 7, \"EVEN\", 2)"},
            {tag: "store", task: "tools.config.storeConfig", code: "require('tools.config').storeConfig()", args: [], call: "tools.config.storeConfig()"},
            {tag: "log clear", task: "tools.eventlog.clear", code: "require('tools.eventlog').clearEventLog()", args: [], call: "tools.eventlog.clearEventLog()"},
            {tag: "log save", task: "tools.eventlog.save", code: "require('tools.eventlog').saveEventLog()", args: [], call: "tools.eventlog.saveEventLog()"},
            {tag: "log clock", task: "tools.eventlog.setDateAndTime", code: "require('tools.eventlog').setDateAndTime()", args: [], call: "tools.eventlog.setDateAndTime()"},
        ]
    }

    function test_everyCallOfThePages(data) {
        // The terminal's calls pass on to meta commands the clock lacks: the
        // task ends failed with the reason.
        if (data.fails)
            TestHelper.expectWarnings(new RegExp("Log: (" + data.fails + "|stack traceback:|\\s)"))
        run(data.task, data.code, data.args)
        compare(calls(clock), [data.call])
        // The same text on the console, as the module printed it.
        var rows = TestHelper.sessionLogRows(clock)
        verify(rows.some(function (row) { return row.text === "standin: " + data.call }), "no print line")
        if (data.fails)
            verify(rows.some(function (row) { return row.text === data.fails }), "no failure line")
    }

    function test_callsAreAppendedInOrder() {
        run("tools.tod.syncFront", "require('tools.tod').syncFront()", [])
        run("tools.tod.syncRear", "require('tools.tod').syncRear()", [])
        compare(calls(clock), ["tools.tod.syncFront()", "tools.tod.syncRear()"])
    }

    function test_theEventLogEffects() {
        run("tools.eventlog.refresh", "require('tools.eventlog').refreshEventLog()", [])
        var log = TestHelper.sessionVar(clock, "device.eventLog")
        verify(log.indexOf("Power on") >= 0, log)
        var path = TestHelper.homeFolder + "/exported event log.txt"
        run("tools.eventlog.export", "require('tools.eventlog').exportEventLog(...)", [path])
        compare(calls(clock), ["tools.eventlog.refreshEventLog()", "tools.eventlog.exportEventLog(" + JSON.stringify(path) + ")"])
        compare(TestHelper.readTextFile(path), log)
    }

    function test_aFailureAskedForIsAnErrorLine_data() {
        return [{tag: "by name", fail: "setLeap"}, {tag: "by module and name", fail: "tools.tod.setLeap"}]
    }

    function test_aFailureAskedForIsAnErrorLine(data) {
        // The session log echoes its error lines into the application log:
        // the error, then the lines of its traceback.
        ignoreWarning(/standin: tools\.tod\.setLeap failed as asked/)
        TestHelper.expectWarnings(/Log: (stack traceback:|\s)/)
        TestHelper.setSessionVar(clock, "standin.fail", data.fail)
        run("tools.tod.setLeap", "require('tools.tod').setLeap(...)", [60500, 60])
        compare(calls(clock), ["tools.tod.setLeap(60500, 60)"])
        var rows = TestHelper.sessionLogRows(clock)
        verify(rows.some(function (row) { return row.error && row.text.indexOf("tools.tod.setLeap failed as asked") >= 0 }),
               JSON.stringify(rows.slice(-3)))
        // Other functions go on working.
        run("tools.tod.syncFront", "require('tools.tod').syncFront()", [])
        compare(calls(clock).length, 2)
    }

    function test_aDelaySleepsFirst() {
        TestHelper.setSessionVar(clock, "standin.delayMs", 2000)
        verify(task.runScript("tools.tod.slew", "require('tools.tod').slew(...)", 25))
        compare(task.ready, false)
        // Asleep: nothing is recorded before the delay has passed.
        compare(calls(clock), [])
        waitUntilReady()
        compare(calls(clock), ["tools.tod.slew(25)"])
    }

    function test_aTypeNoPackServesHasNoModules() {
        ignoreWarning(/Module not found: tools\.tod/)
        TestHelper.expectWarnings(/Log: (stack traceback:|\s)/)
        // A clock that tells its type itself: "nimbb", which no pack serves.
        var other = TestHelper.simulatorSession("nimb", ["--preset", "v5"])
        verify(other, TestHelper.lastError)
        tryCompare(other.device, "isConnected", true, 20000)
        compare(other.deviceInfo.type, "nimbb")
        task.session = other
        run("tools.tod.syncFront", "require('tools.tod').syncFront()", [])
        task.session = clock
        var rows = TestHelper.sessionLogRows(other)
        verify(rows.some(function (row) { return row.error && row.text.indexOf("Module not found: tools.tod") >= 0 }),
               JSON.stringify(rows.slice(-3)))
        compare(calls(other), [])
        other.autoReconnect = false
        other.close()
    }
}

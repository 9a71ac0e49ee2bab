import QtQuick
import QtTest
import Oscillarium

// ProgressEstimator at a tick of 10 ms. What each tick left is recorded
// right after the tick (a handler connected after the estimator's own), so
// the checks hold for every tick, whatever the speed of the machine.
TestCase {
    id: testCase

    name: "ProgressEstimator"
    when: windowShown

    Component {
        id: estimator
        ProgressEstimator {
            running: false
            progress: 0
            interval: 10
        }
    }

    // An estimator started at that progress, and the list of its ticks.
    function start(progress, properties) {
        var p = properties || {}
        p.progress = progress
        var item = createTemporaryObject(estimator, testCase, p)
        verify(item, "the component was not created")
        var ticker = findChild(item, "ticker")
        verify(ticker)
        var ticks = []
        ticker.triggered.connect(function () {
            ticks.push({elapsed: item.elapsed, total: item.total, remaining: item.remaining, valid: item.valid,
                        text: item.text, fields: [item.hours, item.minutes, item.seconds]})
        })
        item.running = true
        return {item: item, ticks: ticks}
    }

    function runUntil(run, elapsed) {
        tryVerify(function () { return run.ticks.length > 0 && run.ticks[run.ticks.length - 1].elapsed >= elapsed },
                  20000, "stuck at " + run.item.elapsed)
    }

    function test_estimates_data() {
        return [
            {tag: "progress 0", progress: 0, ticks: 20, total: function (e) { return 100 * e }, validAt: -1},
            {tag: "held at 0.5", progress: 0.5, ticks: 20, total: function (e) { return 2 * e }, validAt: 15},
            {tag: "held at 0.02", progress: 0.02, ticks: 40, total: function (e) { return 50 * e }, validAt: -1},
            {tag: "above 1", progress: 1.5, ticks: 10, total: function (e) { return e }, validAt: -1},
            {tag: "below 0", progress: -0.5, ticks: 10, total: function (e) { return 100 * e }, validAt: -1},
            {tag: "not a number", progress: NaN, ticks: 10, total: function (e) { return 0 }, validAt: -1}
        ]
    }

    function test_estimates(data) {
        var run = start(data.progress)
        runUntil(run, data.ticks)
        compare(run.ticks[0].elapsed, 0)
        var firstValid = -1
        for (var i = 0; i < run.ticks.length; ++i) {
            var tick = run.ticks[i]
            compare(tick.elapsed, i, "ticks were missed")
            compare(tick.total, data.total(tick.elapsed), "total at elapsed " + tick.elapsed)
            compare(tick.remaining, tick.total - tick.elapsed)
            if (tick.valid && firstValid < 0)
                firstValid = tick.elapsed
        }
        compare(firstValid, data.validAt)
    }

    function test_validStays() {
        var run = start(0.5)
        tryVerify(function () { return run.item.valid }, 20000)
        var from = run.ticks.length
        run.item.progress = 0.01
        runUntil(run, run.item.elapsed + 5)
        verify(run.ticks.length >= from + 5)
        for (var i = from; i < run.ticks.length; ++i)
            verify(run.ticks[i].valid, "valid lost at elapsed " + run.ticks[i].elapsed)
    }

    function test_stopAndStart() {
        var run = start(0.5)
        var item = run.item
        tryVerify(function () { return item.valid }, 20000)
        item.running = false
        var total = item.total
        verify(total > 0)
        compare(item.valid, false)
        compare(item.elapsed, -1)
        compare(item.remaining, total + 1)
        run.ticks.length = 0
        item.running = true
        compare(item.valid, false)
        runUntil(run, 0)
        compare(run.ticks[0].elapsed, 0)
        compare(run.ticks[0].total, 0)
    }

    // The thresholds come from the properties.
    function test_ownThresholds() {
        var run = start(0.5, {minValidElapsed: 2, minValidTotal: 4})
        runUntil(run, 3)
        compare(run.ticks.slice(0, 4).map(function (t) { return t.valid }), [false, false, true, true])
    }

    function test_idle() {
        var item = createTemporaryObject(estimator, testCase)
        compare(item.elapsed, 0)
        compare(item.total, 0)
        compare(item.remaining, 0)
        compare(item.valid, false)
        compare(item.text, "00s")
    }

    // Each remaining time is made at elapsed 40 by a progress that gives
    // exactly that total (a quotient just above it, truncated).
    function test_text_data() {
        return [
            {tag: "3723", remaining: 3723, text: "1h 02m 03s", fields: [1, 2, 3]},
            {tag: "123", remaining: 123, text: "2m 03s", fields: [0, 2, 3]},
            {tag: "60", remaining: 60, text: "1m 00s", fields: [0, 1, 0]},
            {tag: "3", remaining: 3, text: "03s", fields: [0, 0, 3]},
            {tag: "0", remaining: 0, text: "00s", fields: [0, 0, 0]}
        ]
    }

    function test_text(data) {
        var elapsed = 40
        var run = start(elapsed / (data.remaining + elapsed + 0.5))
        runUntil(run, elapsed)
        var tick = run.ticks[elapsed]
        compare(tick.remaining, data.remaining)
        compare(tick.text, data.text)
        compare(tick.fields, data.fields)
    }

    function test_requiredProperties_data() {
        return [
            {tag: "without running", qml: "ProgressEstimator { progress: 0 }", property: "running"},
            {tag: "without progress", qml: "ProgressEstimator { running: false }", property: "progress"}
        ]
    }

    function test_requiredProperties(data) {
        var errors = ""
        try {
            Qt.createQmlObject("import Oscillarium; " + data.qml, testCase, "required")
        } catch (e) {
            errors = e.qmlErrors.map(function (x) { return x.message }).join("; ")
        }
        verify(errors.indexOf("Required property " + data.property + " was not initialized") >= 0, errors)
    }
}

.pragma library

// Checks of the tooltip conventions, shared by the control tests. The shared
// tooltip is the one instance a window shows for every attached ToolTip.
// Only lower bounds are put on the times (a timer never fires early by more
// than its coarse slack), so a loaded machine cannot fail them.

// Hovering has just begun at hoveredAt: the tooltip must not be up yet, must
// come with the text after the delay, and then go after timeoutMs (or stay
// for stayMs when timeoutMs is 0).
function checkShows(testCase, toolTip, text, hoveredAt, delayMs, timeoutMs, stayMs) {
    testCase.verify(!toolTip.visible, "the tooltip showed at once")
    testCase.tryVerify(function () { return toolTip.visible }, delayMs + 5000, "the tooltip never showed")
    var shownAt = Date.now()
    testCase.verify(shownAt - hoveredAt >= delayMs * 0.9, "shown after " + (shownAt - hoveredAt) + " ms")
    testCase.compare(toolTip.text, text)
    if (timeoutMs > 0) {
        testCase.tryVerify(function () { return !toolTip.visible }, timeoutMs + 15000, "the tooltip never went")
        var goneAfter = Date.now() - shownAt
        testCase.verify(goneAfter >= timeoutMs * 0.9, "gone after " + goneAfter + " ms")
    } else {
        testCase.wait(stayMs)
        testCase.verify(toolTip.visible, "the tooltip went")
    }
}

// However long the hover, no tooltip comes.
function checkNeverShows(testCase, toolTip, delayMs) {
    testCase.wait(delayMs + 300)
    testCase.verify(!toolTip.visible, "a tooltip showed: " + toolTip.text)
}

import QtQuick
import QtTest
import Oscillarium

// The recall list of the terminal's line input on its own: what a fresh
// list gives, lines walked both ways, Escape, repeated lines, empty lines.
TestCase {
    id: testCase

    name: "InputHistory"
    when: windowShown

    Component {
        id: historyComponent

        TextFieldHistory {}
    }

    function lines(history) {
        const out = []
        for (let i = 0; i < history.count; ++i)
            out.push(history.get(i).txt)
        return out
    }

    // Runs the steps on a fresh list from the field's text: "+x" submits x
    // (the field then shows what addLine gives), "up", "down", "esc", "=x"
    // types x into the field; the field's text after each step is compared.
    function walk(steps) {
        const history = createTemporaryObject(historyComponent, testCase)
        let field = "typed"
        const seen = []
        for (const step of steps) {
            if (step.startsWith("+"))
                field = history.addLine(step.substring(1))
            else if (step.startsWith("="))
                field = step.substring(1)
            else if (step === "up")
                field = history.back(field)
            else if (step === "down")
                field = history.forward(field)
            else if (step === "esc")
                field = history.last()
            seen.push(field)
        }
        return {"history": history, "seen": seen}
    }

    function test_freshList() {
        const history = createTemporaryObject(historyComponent, testCase)
        compare(history.count, 1)
        compare(history.get(0).txt, "")
        compare(history.index, 1)
    }

    function test_walks_data() {
        return [
            {"tag": "fresh: Up empties, Up keeps, Down does nothing", "steps": ["up", "up", "down"],
                "seen": ["", "", ""], "lines": [""], "index": 0},
            {"tag": "fresh: Down first keeps the typed text", "steps": ["down"], "seen": ["typed"], "lines": [""],
                "index": 1},
            {"tag": "a and b walked both ways",
                "steps": ["+a", "+b", "up", "up", "up", "up", "down", "down", "down"],
                "seen": ["", "", "b", "a", "", "", "a", "b", "b"], "lines": ["", "a", "b"], "index": 2},
            {"tag": "Escape goes past the newest", "steps": ["+a", "+b", "up", "up", "esc", "up"],
                "seen": ["", "", "b", "a", "", "b"], "lines": ["", "a", "b"], "index": 2},
            {"tag": "Down after Escape keeps the field", "steps": ["+a", "esc", "=x", "down"],
                "seen": ["", "", "x", "x"], "lines": ["", "a"], "index": 2},
            {"tag": "Down after a submitted line keeps the field", "steps": ["+a", "=x", "down"],
                "seen": ["", "x", "x"], "lines": ["", "a"], "index": 2},
            {"tag": "b twice gives one row", "steps": ["+b", "+b"], "seen": ["", ""], "lines": ["", "b"], "index": 2},
            {"tag": "a, b, a gives three rows", "steps": ["+a", "+b", "+a"], "seen": ["", "", ""],
                "lines": ["", "a", "b", "a"], "index": 4},
            {"tag": "the comparison is exact", "steps": ["+a", "+A", "+A "], "seen": ["", "", ""],
                "lines": ["", "a", "A", "A "], "index": 4},
            {"tag": "an empty line after a is recorded", "steps": ["+a", "+", "up", "up"],
                "seen": ["", "", "", "a"], "lines": ["", "a", ""], "index": 1},
            {"tag": "an empty line first is dropped", "steps": ["+"], "seen": [""], "lines": [""], "index": 1},
            {"tag": "an edited recall is a new line, and Up goes on from the cursor",
                "steps": ["+a", "+b", "up", "=bx", "up", "+bx"], "seen": ["", "", "b", "bx", "a", ""],
                "lines": ["", "a", "b", "bx"], "index": 4},
            {"tag": "typed text is not kept", "steps": ["+a", "=half", "up", "down"],
                "seen": ["", "half", "a", "a"], "lines": ["", "a"], "index": 1}
        ]
    }

    function test_walks(data) {
        const run = walk(data.steps)
        compare(run.seen, data.seen)
        compare(lines(run.history), data.lines)
        compare(run.history.index, data.index)
    }
}

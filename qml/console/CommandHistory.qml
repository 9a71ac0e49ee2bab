import QtQuick

// The lines a command line has run, oldest first, in the role txt, behind
// one empty row; and the position a recall has reached. A position equal to
// count is past the newest row: a new line. Kept in memory for the life of
// the command line, without a limit.
ListModel {
    id: history

    // The row whose text the command line was given last, or count.
    property int index: 1

    ListElement {
        txt: ""
    }

    // Appends the line unless it equals the newest row; the position stays.
    function addCommand(str) {
        if (count === 0 || get(count - 1).txt !== str)
            append({"txt": str})
    }

    // One row back, and its text; null (nothing to do) at the oldest row.
    function historyBack() {
        if (index <= 0)
            return null
        index -= 1
        return get(index).txt
    }

    // One row on, and its text; null at the newest row.
    function historyForward() {
        if (index >= count - 1)
            return null
        index += 1
        return get(index).txt
    }

    // Past the newest row, with an empty line.
    function historyLast() {
        index = count
        return ""
    }
}

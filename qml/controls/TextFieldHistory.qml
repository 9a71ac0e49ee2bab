import QtQuick

// The lines submitted in a one-line input, oldest first, for Up and Down to
// recall. index is the recall cursor: count means past the newest line.
// Each function returns the text the input is to show.
ListModel {
    id: root

    property int index: 1

    // Records the line unless it repeats the newest one, then goes past it.
    function addLine(line) {
        if (count === 0 || get(count - 1).txt !== line)
            append({"txt": line})
        return last()
    }

    function back(text) {
        if (index > 0) {
            --index
            return get(index).txt
        }
        return text
    }

    function forward(text) {
        if (index < count - 1) {
            ++index
            return get(index).txt
        }
        return text
    }

    function last() {
        index = count
        return ""
    }

    ListElement {
        txt: ""
    }
}

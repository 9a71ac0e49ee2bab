import QtQuick
import QtTest
import Oscillarium

// The list models as the pages use them: created in QML, bound by property,
// called by name with QML's own values.
TestCase {
    name: "ListModels"
    when: windowShown

    ListModel {
        id: rows
        ListElement { text: "a" }
        ListElement { text: "b" }
        ListElement { text: "c" }
        ListElement { text: "d" }
    }

    ListSelectionModel {
        id: selection
        sourceModel: rows
    }

    LimitedRowsModel {
        id: firstRows
        sourceModel: rows
        rowsLimit: 3
    }

    // Created before start-up has published the settings: they keep their
    // lists to themselves.
    RecentFilesModel {
        id: recent
        prefName: "app.recentFiles"
        maxLength: 2
    }

    SavedPortsModel {
        id: saved
        prefName: "app.tarn.savedPorts"
    }

    SessionLogProxyModel {
        id: logProxy
    }

    SessionVar {
        id: variable
        name: "connection.pollInterval"
        defaultValue: 15
    }

    Repeater {
        id: shown
        model: selection
        delegate: Item {
            property bool selected: rowSelected
        }
    }

    Repeater {
        id: firstShown
        model: firstRows
        delegate: Item {
            property string label: text
        }
    }

    function test_selectionFromQml() {
        selection.select(1)
        selection.addSelection(3, true)
        compare(selection.selectedRows(), [1, 2, 3])
        compare(selection.selectionFirstRow(), 1)
        compare(selection.selectionLastRow(), 3)
        verify(selection.anyRowsSelected)
        verify(!selection.allRowsSelected)
        compare(shown.itemAt(2).selected, true)
        compare(shown.itemAt(0).selected, false)
        selection.selectAll()
        verify(selection.allRowsSelected)
        selection.clearSelection()
        verify(!selection.anyRowsSelected)
        compare(shown.itemAt(2).selected, false)
    }

    function test_firstRowsFromQml() {
        compare(firstShown.count, 3)
        rows.insert(0, { text: "new" })
        compare(firstShown.count, 3)
        compare(firstShown.itemAt(0).label, "new")
        compare(firstShown.itemAt(2).label, "b")
        rows.remove(0)
        compare(firstShown.itemAt(2).label, "c")
    }

    function test_recentFilesFromQml() {
        recent.addRecentItem("COM1")
        recent.addRecentItem("COM2")
        recent.addRecentItem("com1")
        compare(recent.length, 2)
        recent.addRecentItem("COM3")
        compare(recent.length, 2)
        recent.clear()
        compare(recent.length, 0)
    }

    function test_savedPortsFromQml() {
        saved.addPort("COM4")
        saved.addPort("COM4")
        compare(saved.rowCount(), 1)
        verify(saved.setData(saved.index(0, 0), "bench", 256))
        compare(saved.data(saved.index(0, 0), 257), "COM4")
        saved.remove(0)
        compare(saved.rowCount(), 0)
    }

    function test_sessionVarWithoutASession() {
        compare(variable.value, 15)
        variable.value = 99
        compare(variable.value, 15)
        compare(variable.session, null)
    }

    function test_logProxyWithoutALog() {
        compare(logProxy.verbosity, 2)
        compare(logProxy.indexOfTimestamp(new Date()), 0)
        logProxy.copyRows([0, 1], true)
        logProxy.verbosity = 3
        compare(logProxy.verbosity, 3)
    }
}

import QtQuick
import QtTest
import Oscillarium

TestCase {
    name: "PrintingTypes"
    when: windowShown

    PrintersModel {
        id: printers
        defaultName: "Ghost"
    }

    SerialPortsModel {
        id: ports
    }

    function test_printersModelFromQml() {
        // The PDF writer and the missing default; the test machines have no printers.
        verify(printers.rowCount() >= 2)
        compare(printers.defaultName, "Ghost")
        printers.defaultName = ""
        verify(printers.rowCount() >= 1)
    }

    function test_serialPortsModelFromQml() {
        compare(ports.headerData(0, Qt.Horizontal), "Port")
    }

    function test_printManagerIsNotCreatable() {
        var errors = ""
        try {
            Qt.createQmlObject("import Oscillarium; PrintManager {}", this, "printManagerInstance")
        } catch (e) {
            errors = e.qmlErrors.map(function (x) { return x.message }).join("; ")
        }
        verify(errors.indexOf("Cannot be created by QML") >= 0, "creating PrintManager gave: \"" + errors + "\"")
    }
}

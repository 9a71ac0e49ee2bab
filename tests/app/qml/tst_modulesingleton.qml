import QtQuick
import QtTest
import Oscillarium

TestCase {
    name: "ModuleSingleton"
    when: windowShown

    function test_theApplicationsServices() {
        verify(Oscillarium.app !== null, "app")
        verify(Oscillarium.docManager !== null, "docManager")
        verify(Oscillarium.printManager !== null, "printManager")
        // The objects themselves, with what pages call on them.
        verify(/^\d+\.\d+\.\d+$/.test(Oscillarium.app.versionBare), Oscillarium.app.versionBare)
        compare(typeof Oscillarium.app.openFile, "function")
        compare(typeof Oscillarium.docManager.getLuaDocIndexPath, "function")
        compare(typeof Oscillarium.printManager.print, "function")
        // The same objects at every reading.
        verify(Oscillarium.app === Oscillarium.app)
        verify(Oscillarium.docManager === Oscillarium.docManager)
        verify(Oscillarium.printManager === Oscillarium.printManager)
    }

    function test_theSingletonIsNotCreatable() {
        var errors = ""
        try {
            Qt.createQmlObject("import Oscillarium; Oscillarium {}", this, "singletonInstance")
        } catch (e) {
            errors = e.qmlErrors.map(function (x) { return x.message }).join("; ")
        }
        verify(errors !== "", "an Oscillarium could be created")
    }
}

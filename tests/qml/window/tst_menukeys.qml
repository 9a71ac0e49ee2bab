import QtQuick
import QtTest
import Oscillarium

// Alt as the window's own menu bar hears it: held while it is down, and a
// tap (which hands the keyboard to the bar) only when it went down and up
// alone. Alt with a letter opens a menu through its mnemonic; a tap after it
// would close that menu again at once.
Item {
    id: root

    width: 200
    height: 100

    MenuKeys {
        id: keys

        window: root.Window.window
    }
    SignalSpy {
        id: taps

        target: keys
        signalName: "altTapped"
    }
    // A mnemonic's shortcut, which takes Alt+F before any item hears it.
    Shortcut {
        id: mnemonic

        property int activations: 0

        sequence: "Alt+F"
        onActivated: ++activations
    }
    MouseArea {
        anchors.fill: parent
    }

    TestCase {
        name: "MenuKeys"
        when: windowShown

        function init() {
            taps.clear()
            mnemonic.activations = 0
        }

        function test_altAloneIsATap() {
            keyPress(Qt.Key_Alt)
            verify(keys.altHeld)
            keyRelease(Qt.Key_Alt)
            verify(!keys.altHeld)
            compare(taps.count, 1)
        }

        // Whatever comes between the press and the release of Alt.
        function test_altWithSomethingElseIsNoTap_data() {
            return [{"tag": "a letter", "between": () => keyClick(Qt.Key_X, Qt.AltModifier)},
                    {"tag": "a mnemonic's shortcut", "between": () => keyClick(Qt.Key_F, Qt.AltModifier)},
                    {"tag": "a click", "between": () => mouseClick(root, 50, 50)}]
        }
        function test_altWithSomethingElseIsNoTap(data) {
            keyPress(Qt.Key_Alt)
            data.between()
            keyRelease(Qt.Key_Alt)
            verify(!keys.altHeld)
            compare(taps.count, 0)
        }

        function test_theMnemonicStillActs() {
            keyPress(Qt.Key_Alt)
            keyClick(Qt.Key_F, Qt.AltModifier)
            keyRelease(Qt.Key_Alt)
            compare(mnemonic.activations, 1)
        }
    }
}

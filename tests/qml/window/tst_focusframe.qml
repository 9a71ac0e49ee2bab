import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium

// The style's keyboard focus frame around a text area as tall as its text:
// hidden there, it must take no size (its picture is allocated at its size
// even while hidden); around a button reached with Tab it shows at the
// button's size. Without the fit it takes the text area's full height.
Item {
    id: root

    width: 400
    height: 300

    Component {
        id: windowComponent

        ApplicationWindow {
            id: window

            property alias editor: editor
            property alias button: button
            property bool fitted: true

            width: 400
            height: 300
            visible: true

            FocusFrameFit {
                window: window.fitted ? window : null
            }

            Button {
                id: button

                text: "Before"
            }

            Flickable {
                y: button.height
                width: parent.width
                height: 200
                clip: true

                TextArea.flickable: TextArea {
                    id: editor

                    wrapMode: TextEdit.Wrap
                }
            }
        }
    }

    TestCase {
        name: "FocusFrame"
        when: windowShown

        // The style's frame: a child of the control that has the focus.
        function frameOf(control) {
            for (let i = 0; i < control.children.length; ++i) {
                if (String(control.children[i]).startsWith("QQuickUniversalFocusRectangle"))
                    return control.children[i]
            }
            return null
        }

        function tallText() {
            let text = ""
            for (let i = 0; i < 2000; ++i)
                text += "Paragraph " + i + " of the notes.\n\n"
            return text
        }

        function test_theFrameTakesNoSizeWhileHidden_data() {
            return [{"tag": "fitted", "fitted": true}, {"tag": "unfitted", "fitted": false}]
        }
        function test_theFrameTakesNoSizeWhileHidden(data) {
            const window = createTemporaryObject(windowComponent, root, {"fitted": data.fitted})
            verify(window)
            window.requestActivate()
            tryVerify(() => window.active && window.activeFocusItem, 5000, "the window has no focus")
            window.editor.forceActiveFocus()
            window.editor.insert(0, tallText())
            tryVerify(() => window.editor.height > 10000, 5000, "the text area did not grow")
            const frame = frameOf(window.editor)
            verify(frame, "no focus frame around the text area")
            verify(!frame.visible)
            if (data.fitted) {
                compare(frame.width * frame.height, 0)
            } else {
                // What the fit is for: the hidden frame as tall as the text.
                compare(frame.height, window.editor.height)
            }
        }

        function test_theFrameShowsAroundAControlReachedWithTab() {
            const window = createTemporaryObject(windowComponent, root)
            verify(window)
            window.requestActivate()
            tryVerify(() => window.active && window.activeFocusItem, 5000, "the window has no focus")
            window.editor.forceActiveFocus()
            window.editor.insert(0, tallText())
            window.button.forceActiveFocus(Qt.TabFocusReason)
            tryVerify(() => window.button.visualFocus, 5000)
            const frame = frameOf(window.button)
            verify(frame, "no focus frame around the button")
            tryVerify(() => frame.visible, 5000)
            compare(frame.width, window.button.width)
            compare(frame.height, window.button.height)
            // Back in the tall text area, hidden and of no size again.
            window.editor.forceActiveFocus()
            const again = frameOf(window.editor)
            verify(again)
            compare(again.width * again.height, 0)
        }
    }
}

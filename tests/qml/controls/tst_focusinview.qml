import QtQuick
import QtQuick.Controls
import QtTest
import Oscillarium

// A page that scrolls keeps the control with the focus in view: below the
// visible part it scrolls up to it, above it scrolls back, one in view
// stays where it is, and a text editor with a view of its own brings its
// frame into sight. A hidden page does not scroll.
Item {
    id: root

    width: 300
    height: 200

    Flickable {
        id: flickable

        anchors.fill: parent
        topMargin: 10
        bottomMargin: 10
        contentHeight: column.height
        clip: true

        Column {
            id: column

            width: parent.width

            Repeater {
                id: buttons

                model: 12
                delegate: Button {
                    width: 200
                    height: 40
                    text: "Control " + index
                }
            }
            Flickable {
                id: editorView

                width: 200
                height: 80
                contentHeight: editor.implicitHeight
                clip: true

                TextArea.flickable: TextArea {
                    id: editor

                    text: "line\n".repeat(40)
                }
            }
        }
    }
    FocusInView {
        id: keeper

        flickable: flickable
    }

    TestCase {
        name: "FocusInView"
        when: windowShown

        // The item's place in the flickable's view: whether all of it shows.
        function inView(item) {
            const place = item.mapToItem(flickable, 0, 0, item.width, item.height)
            return place.y >= 0 && place.y + place.height <= flickable.height
        }

        function init() {
            flickable.visible = true
            flickable.contentY = -flickable.topMargin
            buttons.itemAt(0).forceActiveFocus()
        }

        function test_aControlOutOfViewScrollsIntoIt_data() {
            return [{"tag": "below", "index": 11}, {"tag": "far below", "index": 9}]
        }
        function test_aControlOutOfViewScrollsIntoIt(data) {
            const control = buttons.itemAt(data.index)
            verify(!inView(control))
            control.forceActiveFocus(Qt.TabFocusReason)
            verify(inView(control), "contentY " + flickable.contentY)
        }

        function test_aControlAboveScrollsBack() {
            buttons.itemAt(11).forceActiveFocus(Qt.TabFocusReason)
            buttons.itemAt(1).forceActiveFocus(Qt.BacktabFocusReason)
            verify(inView(buttons.itemAt(1)), "contentY " + flickable.contentY)
        }

        function test_aControlInViewLeavesThePageWhereItIs() {
            const before = flickable.contentY
            buttons.itemAt(2).forceActiveFocus(Qt.TabFocusReason)
            compare(flickable.contentY, before)
        }

        // Scrolled to its end, the editor's text begins far above its frame.
        function test_anEditorBringsItsFrameIntoView() {
            editorView.contentY = editorView.contentHeight - editorView.height
            editor.forceActiveFocus(Qt.TabFocusReason)
            verify(inView(editorView), "contentY " + flickable.contentY)
        }

        function test_aHiddenPageDoesNotScroll() {
            flickable.visible = false
            const before = flickable.contentY
            buttons.itemAt(11).forceActiveFocus(Qt.TabFocusReason)
            compare(flickable.contentY, before)
        }
    }
}

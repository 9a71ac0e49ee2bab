import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import Oscillarium

// The scrollable frame of the tool pages: the column's width and place,
// the strict scroll bar rule, the edge shadows at the beginning, the middle
// and the end, and scrolling by code that never passes the end.
Item {
    id: root

    width: 1400
    height: 700

    TestCase {
        name: "ScrollableToolFrame"
        when: windowShown

        // A frame of the given size holding blocks of the given heights.
        Component {
            id: frameComponent

            ScrollableToolFrame {
                id: frame

                property alias first: first
                property alias second: second

                spacing: 0

                Rectangle {
                    id: first

                    Layout.fillWidth: true
                    implicitHeight: 100
                    color: "steelblue"
                }

                Rectangle {
                    id: second

                    Layout.fillWidth: true
                    implicitHeight: 100
                    color: "darkorange"
                }
            }
        }

        function makeFrame(width, height, blockHeight) {
            const frame = createTemporaryObject(frameComponent, root, {"width": width, "height": height})
            verify(frame !== null)
            if (blockHeight !== undefined) {
                frame.first.implicitHeight = blockHeight
                frame.second.implicitHeight = blockHeight
                // The column takes the new heights when it is laid out.
                tryCompare(view(frame), "contentHeight", 2 * blockHeight)
            }
            return frame
        }

        function view(frame) {
            return findChild(frame, "toolFrameView")
        }

        function column(frame) {
            return findChild(frame, "toolFrameColumn")
        }

        function test_theColumnIsBoundedAndCentred_data() {
            // Theme.em(48) is the bound; 0.9 of the width below it.
            const bound = Theme.em(48)
            return [
                {"tag": "narrow", "width": 301},
                {"tag": "just below the bound", "width": Math.floor(bound / 0.9) - 1},
                {"tag": "at the bound", "width": Math.ceil(bound / 0.9)},
                {"tag": "wide", "width": 1333}
            ]
        }

        function test_theColumnIsBoundedAndCentred(data) {
            const frame = makeFrame(data.width, 400)
            const expected = Math.floor(Math.min(data.width * 0.9, Theme.em(48)))
            compare(column(frame).width, expected)
            fuzzyCompare(column(frame).x, (data.width - expected) / 2, 0.5)
            compare(frame.first.width, expected)
            // It follows the frame's width.
            frame.width = data.width + 100
            compare(column(frame).width, Math.floor(Math.min((data.width + 100) * 0.9, Theme.em(48))))
        }

        function test_theWidthSettingsApply() {
            const frame = makeFrame(1000, 400)
            frame.widthPercent = 0.5
            compare(column(frame).width, Math.min(500, Math.floor(Theme.em(48))))
            frame.widthPixels = 333.7
            compare(column(frame).width, 333)
        }

        function test_theScrollBarShowsOnlyWhenTopMarginAndContentExceedTheHeight_data() {
            const top = Theme.em(2)
            const bottom = Theme.em(1)
            // Two blocks of 100: content 200.
            return [
                {"tag": "fits with both margins", "height": top + 200 + bottom, "bar": false},
                {"tag": "fits exactly without the bottom margin", "height": top + 200, "bar": false},
                {"tag": "inside the bottom margin", "height": top + 200 + bottom - 1, "bar": false},
                {"tag": "one pixel short", "height": top + 199, "bar": true},
                {"tag": "far too short", "height": 80, "bar": true}
            ]
        }

        function test_theScrollBarShowsOnlyWhenTopMarginAndContentExceedTheHeight(data) {
            const frame = makeFrame(600, data.height)
            compare(view(frame).contentHeight, 200)
            compare(view(frame).ScrollBar.vertical.policy, data.bar ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff)
        }

        function test_shadowsMarkHiddenContent() {
            const frame = makeFrame(600, 300, 400)
            const flick = view(frame)
            const top = findChild(frame, "toolFrameTopShadow")
            const bottom = findChild(frame, "toolFrameBottomShadow")
            compare(top.height, 6)
            compare(bottom.y + bottom.height, frame.height)
            // Beside the scroll bar, never over it.
            compare(top.width, frame.width - flick.ScrollBar.vertical.width)
            verify(flick.ScrollBar.vertical.width > 0)

            const end = flick.originY + flick.contentHeight + flick.bottomMargin - flick.height
            const cases = [
                {"at": "the beginning", "y": -Theme.em(2), "top": 0, "bottom": 1},
                {"at": "the middle", "y": 300, "top": 1, "bottom": 1},
                {"at": "the end", "y": 100000, "top": 1, "bottom": 0},
                {"at": "the beginning again", "y": -Theme.em(2), "top": 0, "bottom": 1}
            ]
            for (const c of cases) {
                frame.scrollToY(c.y)
                tryCompare(flick, "contentY", Math.min(flick.originY + c.y, end), 10000, c.at)
                compare(top.opacity, c.top, "top shadow at " + c.at)
                compare(bottom.opacity, c.bottom, "bottom shadow at " + c.at)
            }
        }

        function test_contentThatFitsCastsNoShadow() {
            const frame = makeFrame(600, 500)
            compare(findChild(frame, "toolFrameTopShadow").opacity, 0)
            compare(findChild(frame, "toolFrameBottomShadow").opacity, 0)
        }

        function test_scrollingPastTheEndStopsThere() {
            const frame = makeFrame(600, 300, 400)
            const flick = view(frame)
            const end = flick.originY + 800 + Theme.em(1) - 300
            frame.scrollToY(5000)
            tryCompare(flick, "contentY", end, 10000)
            verify(flick.atYEnd)
            // The move glides: it was not there at once.
            frame.scrollToY(0)
            verify(flick.contentY > flick.originY, "the move back did not glide")
            tryCompare(flick, "contentY", flick.originY, 10000)
            verify(!flick.atYBeginning, "the top margin should be out of sight")
        }

        function test_itemsTakeTheirPlacesInOrderAndHiddenOnesNone() {
            const frame = makeFrame(600, 400)
            compare(frame.toolContent.length, 2)
            compare(frame.toolContent[0], frame.first)
            compare(frame.first.y, 0)
            compare(frame.second.y, 100)
            frame.first.visible = false
            tryCompare(frame.second, "y", 0)
            compare(view(frame).contentHeight, 100)
        }
    }
}

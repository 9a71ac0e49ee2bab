import QtQuick
import Oscillarium

// Keeps the control that holds the keyboard in view on a page that scrolls:
// a control reached with Tab (or given the focus by anything else) below or
// above the visible part of the flickable scrolls into it, with a margin of
// room around it. Without it the page stayed where it was while the focus
// went on out of sight, and a list opened from such a control opened off
// the screen. A control inside a view of its own inside the page (a text
// editor's flickable) brings that view into sight, not its whole text.
//
//     Flickable { id: flickable; ... }
//     FocusInView { flickable: flickable }
Item {
    id: keeper

    required property Flickable flickable
    // Room kept between the control and the edge it scrolls to.
    property real margin: Theme.em(1)

    // The part of `item` to show: the item, or the innermost view around it
    // below the page's flickable; null when the item is not on the page.
    function shownPart(item) {
        let part = item
        for (let up = item.parent; up; up = up.parent) {
            if (up === flickable.contentItem)
                return part
            if (up === flickable)
                return null
            // A flickable of its own: its frame is what shows.
            if (up.flickableDirection !== undefined && up.contentY !== undefined)
                part = up
        }
        return null
    }

    function bringIntoView(item) {
        if (!item || !flickable.visible)
            return
        const part = shownPart(item)
        if (!part)
            return
        const place = part.mapToItem(flickable.contentItem, 0, 0, part.width, part.height)
        const lowest = flickable.originY - flickable.topMargin
        const highest = Math.max(lowest, flickable.originY + flickable.contentHeight + flickable.bottomMargin
                                 - flickable.height)
        const top = place.y - margin
        const bottom = place.y + place.height + margin
        let wanted = flickable.contentY
        // A part taller than the view shows its top.
        if (top < wanted || bottom - top > flickable.height)
            wanted = top
        else if (bottom > wanted + flickable.height)
            wanted = bottom - flickable.height
        wanted = Math.max(lowest, Math.min(wanted, highest))
        if (wanted !== flickable.contentY)
            flickable.contentY = wanted
    }

    Connections {
        target: keeper.Window.window

        function onActiveFocusItemChanged() {
            keeper.bringIntoView(keeper.Window.activeFocusItem)
        }
    }
}

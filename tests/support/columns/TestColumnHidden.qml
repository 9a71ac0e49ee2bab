import QtQuick
import Oscillarium

// A stand-in overview column that hides itself: it must take no width.
Item {
    required property Session session

    implicitWidth: 50
    visible: false
}

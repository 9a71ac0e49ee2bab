import QtQuick
import Oscillarium

// A test page that cannot be created by the frame: it needs a property the
// frame never gives.
BasicTab {
    required property int neverGiven
}

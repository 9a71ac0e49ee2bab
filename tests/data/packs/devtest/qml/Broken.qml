import QtQuick
import Oscillarium

// A tool page with an error: the type below does not exist.
DeviceTool {
    NoSuchType {}
}

import QtQuick
import Oscillarium

// A test page that offers no console, as the preferences page; it may still
// ask for it (openConsole).
BasicTab {
    consoleEnabled: false
}

import QtQuick

// A main-window document whose root object is no window.
Rectangle {
    width: 200
    height: 100
    color: "white"
}

import QtQuick
import Oscillarium

// A status item for the tests that does not compile: it names a type that
// exists nowhere.
StatusBarText {
    required property Session session

    text: "Never shown"

    NoSuchStatusType {}
}

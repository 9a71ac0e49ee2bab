import QtQuick
import QtTest
import Oscillarium
import OscillariumTest

// A status bar whose rows go while their items' documents are still being
// read in the background: a row's slot loses its context at once and is
// deleted later, the documents arrive in between, and nothing may be made
// from them (Qt warns of an invalid context, and any warning fails the
// test). This run's process has read none of the documents before, so they
// are read in the background here.
Item {
    id: root

    width: 1000
    height: 200

    TestCase {
        id: testCase

        name: "StatusBarTeardown"
        when: windowShown

        Component {
            id: barComponent

            StatusBar {
                width: root.width
            }
        }

        function test_rowsThatGoWhileTheirItemsAreReadMakeNothing() {
            const session = TestHelper.addSession("Bar test", "TestTabPlain.qml")
            verify(session, TestHelper.lastError)
            verify(TestHelper.addTelemetry(session, {"type": "bartest"}), TestHelper.lastError)
            // The test type's missing and broken rows report their errors
            // as their documents arrive, made or not: once for each bar.
            for (let bars = 0; bars < 2; ++bars) {
                ignoreWarning(/TestStatusMissing\.qml.*No such file or directory/)
                ignoreWarning(/TestStatusBroken\.qml:\d+:\d+: NoSuchStatusType is not a type/)
            }
            const bar = barComponent.createObject(root, {"session": session})
            verify(bar !== null)
            const items = bar.statusItems
            verify(items.count > 0, "the bar names no items")
            let reading = 0
            for (let i = 0; i < items.count; ++i) {
                if (items.itemAt(i).status === Loader.Loading)
                    ++reading
            }
            verify(reading > 0, "every item was there at once: nothing was read in the background")
            // The rows go (their slots' contexts at once, the slots later).
            bar.session = null
            compare(items.count, 0)
            // A second bar asks for the same documents: once its items are
            // there, the first bar's slots have had theirs too.
            const second = barComponent.createObject(root, {"session": session})
            verify(second !== null)
            tryVerify(() => {
                          for (let i = 0; i < second.statusItems.count; ++i) {
                              const status = second.statusItems.itemAt(i).status
                              if (status !== Loader.Ready && status !== Loader.Error)
                                  return false
                          }
                          return second.statusItems.count > 0
                      }, 10000, "the second bar's items did not load")
            second.destroy()
            bar.destroy()
            verify(TestHelper.finishIncubation(), TestHelper.lastError)
            session.close()
            tryVerify(() => TestHelper.session(session.sessionId) === null, 5000, "the session stayed")
        }
    }
}

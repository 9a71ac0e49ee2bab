.pragma library

// What the overview page tests share: the page made for the Overview
// session, and sessions that are closed and gone before the next test.

// The page as the tab frame loads it.
function makePage(testCase, parent, overview, size) {
    var component = Qt.createComponent("qrc:/qml/tabs/TabOverview.qml")
    testCase.compare(component.status, 1 /* Component.Ready */, component.errorString())
    var page = testCase.createTemporaryObject(component, parent, {
                                                  "session": overview,
                                                  "width": size.width,
                                                  "height": size.height
                                              })
    testCase.verify(page !== null, "the page was not made")
    return page
}

// The sessions of the list's rows, in order.
function listedSessions(page) {
    var sessions = []
    var model = page.selectionModel
    for (var row = 0; row < model.rowCount(); ++row)
        sessions.push(model.data(model.index(row, 0), 256))
    return sessions
}

// The row's built delegate, its content loaded.
function builtRow(testCase, page, row) {
    testCase.tryVerify(function () {
        var item = page.portList.itemAtIndex(row)
        return item !== null && item.loader.status === 1 /* Loader.Ready */
    }, 10000, "row " + row + " was not built")
    return page.portList.itemAtIndex(row)
}

// Closes each session (no reconnecting first) and waits until it is
// deleted: nothing of it may log after the test. A typed object property
// turns null when its object goes; a script value does not.
function closeAll(testCase, sessions) {
    var guards = []
    for (var k = 0; k < sessions.length; ++k) {
        var session = sessions[k]
        if (!session)
            continue
        guards.push(Qt.createQmlObject("import QtQml; QtObject { property QtObject target }", testCase))
        guards[guards.length - 1].target = session
        session.autoReconnect = false
        session.close()
    }
    testCase.tryVerify(function () {
        return guards.every(function (guard) { return guard.target === null })
    }, 30000, "sessions were not deleted")
    guards.forEach(function (guard) { guard.destroy() })
}

// The texts of the session's log rows.
function logTexts(helper, session) {
    return helper.sessionLogRows(session).map(function (row) { return row.text })
}

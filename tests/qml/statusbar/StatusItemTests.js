.pragma library

// What the family status item tests share: the texts of a native menu's
// entries and the test page sessions whose telemetry reports the values.

// The entries of a menu in order, "---" for a separator; with shownOnly,
// those that are visible.
function menuTexts(menu, shownOnly) {
    const texts = []
    for (let i = 0; i < menu.items.length; ++i) {
        const entry = menu.items[i]
        if (!shownOnly || entry.visible)
            texts.push(entry.separator ? "---" : entry.text)
    }
    return texts
}

// A test page's session, connected as far as the items can tell, with a
// telemetry of that device record and these parameters: a name and a value
// each, the value's type as the device reports it (texts quoted, as typed).
function connectedSession(testCase, helper, record, parameters) {
    const session = helper.addSession("Family item test", "TestTabPlain.qml")
    testCase.verify(session, helper.lastError)
    const telemetry = helper.addTelemetry(session, record)
    testCase.verify(telemetry, helper.lastError)
    for (const name in parameters)
        addValue(testCase, helper, telemetry, name, parameters[name])
    testCase.verify(helper.setDeviceConnected(session, true), helper.lastError)
    return session
}

function addValue(testCase, helper, telemetry, name, value) {
    const type = typeof value === "boolean" ? "boolean" : typeof value === "number" ? "number" : "text"
    const shown = type === "text" ? JSON.stringify(value) : value
    const added = helper.addParameter(telemetry, {"name": name, "type": type, "readonly": false, "value": shown})
    testCase.verify(added, helper.lastError)
    return added
}

// The device reports a new value of a parameter made by addValue.
function report(testCase, helper, session, name, value) {
    const parameter = helper.parameter(session.telemetry, name)
    testCase.verify(parameter, "no parameter " + name)
    testCase.verify(helper.setParameterValue(parameter, typeof value === "string" ? JSON.stringify(value) : value),
                    helper.lastError)
}

// Closes test page sessions, disconnected first as the helper asks.
function closeAll(helper, sessions) {
    for (const session of sessions) {
        if (session.qmlSource === "TestTabPlain.qml")
            helper.setDeviceConnected(session, false)
        session.autoReconnect = false
        session.close()
    }
}

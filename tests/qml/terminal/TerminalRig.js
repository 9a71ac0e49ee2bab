.pragma library

// What the terminal tests share: a terminal simulator on a socat pty with a
// device session on it, the bytes the simulator received since a mark, in
// hexadecimal, and the "Terminal" tasks the session log shows.

// A connected device session on a new terminal simulator: {session, address}.
function connect(testCase, helper) {
    const address = helper.startPtySimulator("terminal")
    testCase.verify(address !== "", helper.lastError)
    const session = helper.deviceSession(address + ":57600,8N1", helper.detectHint("terminal"))
    testCase.verify(session, helper.lastError)
    // The log keeps the lines of the tasks' starts (verbosity 4).
    session.log.verbosity = 4
    testCase.tryVerify(() => session.device.isConnected, 20000, "not connected to " + address + ": "
                       + session.device.state + " " + session.device.lastError + " "
                       + JSON.stringify(helper.sessionLogRows(session).map(row => row.text)))
    return {"session": session, "address": address}
}

// A mark at the end of what the simulator received so far.
function mark(helper, rig) {
    return helper.receivedByDevice(rig.address).length
}

// The bytes received since the mark, "61 62 63".
function since(helper, rig, at) {
    return helper.receivedByDevice(rig.address).substring(at).trim()
}

// Waits until exactly these bytes arrived since the mark; a failure shows
// what did arrive by then.
function expectSent(testCase, helper, rig, at, hex, what) {
    for (let waited = 0; since(helper, rig, at) !== hex && waited < 30000; waited += 50)
        testCase.wait(50)
    testCase.compare(since(helper, rig, at), hex, what || "the bytes the device received")
}

// How many "Terminal" tasks the session log shows.
function terminalTasks(helper, session) {
    return helper.sessionLogRows(session).filter(row => row.text === "Terminal").length
}

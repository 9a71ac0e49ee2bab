#pragma once

// One step of device detection: a probe written to the line, the answer
// collected up to a terminator, and transitions tested in order on it. The
// first transition that applies to the kinds asked for and whose test
// passes runs its action: it moves the detector to another state, steps the
// serial line, gives up, or creates the interface. The detector builds its
// states from its table (DetectionTable.cpp) and runs them one by one.

#include <QByteArray>
#include <QList>

#include <functional>

class DeviceDetector;
class DetectionState;

struct DetectionTransition {
    // Considered only when this shares a bit with the kinds asked for.
    unsigned kindMask = 0;
    std::function<bool(const DetectionState& state)> test;
    std::function<void(DetectionState& state)> action;
};

class DetectionState
{
public:
    // The probe may be empty: the state then writes nothing, waits for
    // nothing and tests its transitions once. owner may be null for a state
    // that is never run (the reply checks alone).
    DetectionState(DeviceDetector* owner, const QByteArray& probe, const QByteArray& terminator, int timeoutMs);

    // Appends a transition; its kinds join the state's kindMask.
    void addTransition(unsigned kindMask, std::function<bool(const DetectionState&)> test,
                       std::function<void(DetectionState&)> action);

    // Writes the probe and collects the answer: the first byte is awaited
    // for timeoutMs, later ones for min(timeoutMs / 2, 200) ms, all of it
    // for at most 3 x timeoutMs. Each terminated reply is tested as it
    // comes; once a transition has acted, what else arrives without a
    // pause is read and dropped. Then the transitions are tried once more
    // on what was left (silence, a reply without terminator). A failed
    // write or read, or no transition acting, makes the owner fail.
    void run(unsigned kindMask);

    // The reply under test against a pattern: without "%" the reply equals
    // it; with one (the first counts) the reply begins with the text before
    // it and ends with the text after it (the two may overlap).
    bool matches(const QByteArray& pattern) const;
    // A reply received at the wrong line settings: it does not end with the
    // terminator and holds a control byte no reply of any family carries,
    // the byte 127, or a byte of the upper half.
    bool isGarbled() const;
    // The value of the field "key:value" of a bracketed reply
    // ("[=,d:nimbb,a:clock]" CR LF gives "nimbb" for 'd'); empty when
    // there is no such field.
    QByteArray bracketField(char key) const;

    // Bytes that bring every family to the start of a request, written
    // before the state's probe when the state starts a detection (the line
    // is then in no known state); empty for a probe that clears the line
    // itself, or a state that writes nothing.
    const QByteArray& clearing() const { return m_clearing; }
    void setClearing(const QByteArray& bytes) { m_clearing = bytes; }

    DeviceDetector* owner() const { return m_owner; }
    unsigned kindMask() const { return m_kindMask; }
    const QByteArray& probe() const { return m_probe; }
    const QByteArray& terminator() const { return m_terminator; }
    int timeoutMs() const { return m_timeoutMs; }
    const QList<DetectionTransition>& transitions() const { return m_transitions; }

    // What the last run collected, as the transitions see it.
    const QByteArray& reply() const { return m_reply; }
    // At least one byte came since the probe.
    bool gotData() const { return m_gotData; }
    // The collection ended on silence or on its overall limit.
    bool timedOut() const { return m_timedOut; }
    // Puts a collected answer in place without running (the reply checks
    // are tested so).
    void setReply(const QByteArray& reply, bool gotData, bool timedOut);

private:
    // Runs the action of the first transition for these kinds whose test
    // passes; false when none does.
    bool fire(unsigned kindMask);
    void collect(unsigned kindMask, bool& fired);

    DeviceDetector* m_owner;
    unsigned m_kindMask = 0;
    QList<DetectionTransition> m_transitions;
    QByteArray m_terminator;
    QByteArray m_probe;
    QByteArray m_clearing;
    int m_timeoutMs;
    QByteArray m_reply;
    bool m_gotData = false;
    bool m_timedOut = false;
};

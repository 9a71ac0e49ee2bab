#pragma once

// The poll groups and parameter writes of a family that reads its device in
// named groups and writes each parameter through a handler of its own: the
// two registries, the dispatch of the interface's poll and setValue
// operations over them, and the typed store of values read from the device.
// The Tessel3 and Tarn interfaces each own one and forward their operations
// to it, so that both dispatch alike.
//
// Runs in the port's thread with the interface that owns it. Until the port
// has attached a parameter manager, nothing is published and every
// parameter counts as unknown.

#include "core/value/Status.h"
#include "core/value/Value.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>

// The error value a family gives for arguments it cannot take.
inline kest::Value invalidArgument(const char* message)
{
    return kest::Value::makeError(kest::StatusInvalidArguments, message);
}

class DeviceInterface;

class PollDispatch
{
public:
    // Reads one group; true when the group was read completely.
    using PollHandler = std::function<bool()>;
    // Writes one parameter; what to report for it (the family decides
    // whether a refused write gives the current value or an error).
    using SetValueHandler =
        std::function<kest::Value(const QByteArray& name, const kest::Value& requested, const kest::Value& current)>;

    // A member function of a family that writes a parameter.
    template <class Family>
    using SetValueMember = kest::Value (Family::*)(const QByteArray& name, const kest::Value& requested,
                                                   const kest::Value& current);

    // The family's member functions bound to the family, as handlers.
    template <class Family>
    static PollHandler bind(Family* family, bool (Family::*reader)())
    {
        return [family, reader] { return (family->*reader)(); };
    }
    template <class Family>
    static SetValueHandler bind(Family* family, SetValueMember<Family> writer)
    {
        return [family, writer](const QByteArray& name, const kest::Value& requested, const kest::Value& current) {
            return (family->*writer)(name, requested, current);
        };
    }

    explicit PollDispatch(DeviceInterface& device);
    PollDispatch(const PollDispatch&) = delete;
    PollDispatch& operator=(const PollDispatch&) = delete;

    // Stores the handler under the group name in lower case (group names
    // are compared without regard to ASCII letter case), replacing an
    // earlier one.
    void registerPollHandler(const QByteArray& group, PollHandler handler);
    // Stores the handler under the exact parameter name, replacing an
    // earlier one.
    void registerSetValueHandler(const QByteArray& name, SetValueHandler handler);

    // Runs the group's handler and returns its result; false for a group
    // nobody registered.
    bool runPollGroup(const QByteArray& group);

    // The interface's poll: any group but exactly "?" runs that group (its
    // result is not used) and publishes the changes, also when nothing
    // changed. "?" runs the empty group (the family's full read) until the
    // family has marked the first full poll done, then republishes every
    // parameter, so that a new listener gets all values at once.
    void poll(const QString& group);
    // The interface's setValue: a parameter nobody defined gives null. A
    // defined one goes to its handler only when it has one and the value
    // differs from the current one; the changes are then published and the
    // handler's result returned. Otherwise nothing reaches the device and
    // the current value is returned.
    kest::Value setValue(const QString& name, const kest::Value& value);

    // Stores a value read from the device under the parameter's own kind:
    // a boolean parameter takes the value's truth, a quantity parameter the
    // value times its archetype (a plain number takes the native unit), any
    // other a deep copy. True when the value changed; false for an unknown
    // parameter or a value that does not convert to the parameter's kind.
    bool publishValue(const QString& name, const kest::Value& value);

    // The time stamp of what is published; the system clock unless the
    // family keeps a clock of its own.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Whether the family's full read has run once; the family sets it.
    bool initialPollDone() const { return m_initialPollDone; }
    void setInitialPollDone(bool done) { m_initialPollDone = done; }

private:
    DeviceInterface& m_device;
    QHash<QByteArray, PollHandler> m_pollHandlers;         // lower-case group names
    QHash<QByteArray, SetValueHandler> m_setValueHandlers; // exact parameter names
    bool m_initialPollDone = false;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTimeUtc(); };
};

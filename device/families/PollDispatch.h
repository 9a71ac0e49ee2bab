#pragma once

// The poll groups and parameter writes of a family interface, kept by name,
// and the steps that turn a port's poll and setValue calls into them. A
// family registers a handler per poll group (looked up without regard to
// letter case) and per writable parameter (exact name), and forwards its
// poll and setValue here; values it reads from the device go through
// publishValue, which gives each parameter the kind its definition asks for.
//
// Used in the port's thread only, like the interface that owns it.

#include "core/value/Value.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>

class ParameterManager;

class PollDispatch
{
public:
    // Reads one group from the device; true when all of it was read.
    using PollHandler = std::function<bool()>;
    // Writes one parameter (name, requested value, current value) and
    // returns the value to report.
    using SetValueHandler =
        std::function<kest::Value(const QByteArray& name, const kest::Value& requested, const kest::Value& current)>;

    // Stores the handler under the group name in lower case, replacing one
    // registered before under that name.
    void registerPollHandler(const QByteArray& group, PollHandler handler);
    // Stores the handler under exactly that name, replacing an earlier one.
    void registerSetValueHandler(const QByteArray& name, SetValueHandler handler);

    bool hasPollGroup(const QByteArray& group) const;
    bool hasSetValueHandler(const QByteArray& name) const;

    // Runs the group's handler (name in lower case) and returns its result;
    // an unknown group runs nothing and gives false.
    bool runPollGroup(const QByteArray& group) const;

    // A port's poll: any group but exactly "?" runs and the changes are
    // published; "?" runs the empty group (the full first poll) while
    // initialPollDone is false and then publishes every parameter, so that
    // it always republishes everything.
    void poll(const QString& group, bool initialPollDone, ParameterManager& parameters,
              const QDateTime& timestamp) const;

    // A port's setValue: null for a parameter that is not defined; the
    // handler's result when the parameter has one and the requested value
    // differs from the current one (the changes are published then);
    // otherwise the current value, and nothing is written.
    kest::Value setValue(const QString& name, const kest::Value& requested, ParameterManager& parameters,
                         const QDateTime& timestamp) const;

    // Stores a value read from the device: a boolean parameter takes its
    // truth, a quantity parameter the value times its archetype (so a plain
    // number takes the native unit), any other a deep copy. A result of
    // another kind than the parameter's, or an undefined parameter, stores
    // nothing. True when the value changed.
    static bool publishValue(ParameterManager& parameters, const QString& name, const kest::Value& value);

private:
    QHash<QByteArray, PollHandler> m_pollHandlers;         // lower-case group names
    QHash<QByteArray, SetValueHandler> m_setValueHandlers; // exact parameter names
};

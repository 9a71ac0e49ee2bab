#pragma once

// The session variables: named values the user interface, scripts and the
// device layer exchange per connection ("connection.pollInterval",
// "connection.logComms", ...). Nothing is saved. Both the GUI thread and the
// device port's thread read and write the table, so every access holds the
// table's mutex; values go in and come out as deep copies, so no list or map
// is ever shared with a caller on another thread.
//
// The session holds the table through a shared pointer and so may the port,
// the telemetry and the pages' variable elements: it lives as long as any
// of them.

#include "core/value/Value.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

class ValueTable : public QObject
{
    Q_OBJECT

public:
    ValueTable() = default;

    // A deep copy of the value under name; null when the name is absent.
    // Any thread.
    kest::Value value(const QString& name) const;

    // Stores a deep copy when the name holds a value that compares unequal
    // (the value comparison: 1 and 1.0 are equal, 0.0 and -0.0 are not), or
    // inserts it when the name is absent and the value is not null. Then,
    // after the mutex is released, emits valueChanged when something was
    // stored. Any thread.
    void setValue(const QString& name, const kest::Value& value);

signals:
    // Emitted on the thread that changed the variable; receivers on other
    // threads get it queued.
    void valueChanged(QString name);

private:
    mutable QMutex m_mutex;              // held only inside value and setValue
    QMap<QString, kest::Value> m_values; // names compared case-sensitively
};

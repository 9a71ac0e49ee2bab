#pragma once

// One session variable as a QML property: a page declares an element with
// its session, the variable's name and a default shown while the variable is
// unset, reads `value`, writes it by assignment, and sees every change,
// whichever thread made it, through valueChanged.
//
// The element holds the session's variable table by a shared reference, so
// the table outlives a session that closes under it; reads and writes then
// go to that orphaned table.

#include "session/Session.h"
#include "device/ValueTable.h"

#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class SessionVar : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Session* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QVariant defaultValue READ defaultValue WRITE setDefaultValue NOTIFY defaultValueChanged)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit SessionVar(QObject* parent = nullptr);

    // The bound session; null once it has been deleted.
    Session* session() const { return m_sessionAlive.data(); }
    // Binds the session's table and announces the value.
    void setSession(Session* session);

    QString name() const { return m_name; }
    void setName(const QString& name);

    QVariant defaultValue() const { return m_defaultValue; }
    void setDefaultValue(const QVariant& value);

    // The variable, or the default while it is unset (or null) or there is
    // no table.
    QVariant value() const;
    // Stores through the table, which announces real changes only; dropped
    // without a table.
    void setValue(const QVariant& value);

signals:
    void sessionChanged();
    void nameChanged();
    void defaultValueChanged();
    void valueChanged();

private:
    void onVariableChanged(const QString& name);

    // Compared with the sessions set later, never dereferenced.
    Session* m_session = nullptr;
    QPointer<Session> m_sessionAlive;
    QSharedPointer<ValueTable> m_table;
    QString m_name;
    QVariant m_defaultValue;
};

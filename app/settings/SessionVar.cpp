#include "app/settings/SessionVar.h"

#include "qtvalue/QtValue.h"

SessionVar::SessionVar(QObject* parent) : QObject(parent) {}

void SessionVar::setSession(Session* session)
{
    if (session == m_session)
        return;
    if (m_table)
        disconnect(m_table.data(), nullptr, this, nullptr);
    m_session = session;
    m_sessionAlive = session;
    m_table = session ? session->vars() : QSharedPointer<ValueTable>();
    // Automatic: a change made on a device port's thread arrives queued.
    if (m_table)
        connect(m_table.data(), &ValueTable::valueChanged, this, &SessionVar::onVariableChanged);
    emit sessionChanged();
    emit valueChanged();
}

void SessionVar::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
    emit valueChanged();
}

void SessionVar::setDefaultValue(const QVariant& value)
{
    if (value != m_defaultValue) {
        m_defaultValue = value;
        emit defaultValueChanged();
    }
    if (!m_table || m_name.isEmpty() || m_table->value(m_name).isNull())
        emit valueChanged();
}

QVariant SessionVar::value() const
{
    if (m_table) {
        const kest::Value v = m_table->value(m_name);
        if (!v.isNull())
            return QtValue::toVariant(v);
    }
    return m_defaultValue;
}

void SessionVar::setValue(const QVariant& value)
{
    if (m_table)
        m_table->setValue(m_name, QtValue::fromVariant(value));
}

void SessionVar::onVariableChanged(const QString& name)
{
    if (name == m_name)
        emit valueChanged();
}

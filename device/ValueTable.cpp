#include "device/ValueTable.h"

#include <QMutexLocker>

kest::Value ValueTable::value(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_values.constFind(name);
    return it == m_values.cend() ? kest::Value() : it->clone();
}

void ValueTable::setValue(const QString& name, const kest::Value& value)
{
    bool changed = false;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_values.find(name);
        if (it != m_values.end()) {
            if (kest::Value::compare(*it, value) != 0) {
                *it = value.clone();
                changed = true;
            }
        } else if (!value.isNull()) {
            m_values.insert(name, value.clone());
            changed = true;
        }
    }
    // Outside the lock: a receiver may read or write the table again.
    if (changed)
        emit valueChanged(name);
}

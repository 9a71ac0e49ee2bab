#pragma once

// The settings key a store listener watches. The store calls its listeners
// on whatever thread writes, while the GUI thread may be changing the key,
// so the key is read and written under a lock of its own.

#include "core/QtValue.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>

class ListenedKey
{
public:
    void set(const QString& key)
    {
        QMutexLocker lock(&m_mutex);
        m_key = key;
    }

    // Whether the key text the store reports is the watched key, compared
    // case-sensitively; never for an empty key.
    bool matches(const kest::Value& changedKey) const
    {
        const QString text = QtValue::toString(changedKey);
        QMutexLocker lock(&m_mutex);
        return !m_key.isEmpty() && text == m_key;
    }

private:
    mutable QMutex m_mutex;
    QString m_key;
};

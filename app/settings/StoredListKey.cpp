#include "app/settings/StoredListKey.h"

#include "qtvalue/QtValue.h"

#include <QMetaObject>
#include <QMutexLocker>

#include <utility>

StoredListKey::StoredListKey(kest::NVDB* store, QObject* owner, std::function<void()> reload)
    : m_store(store)
    , m_owner(owner)
    , m_reload(std::move(reload))
{
    if (m_store)
        m_store->addListener(this);
}

StoredListKey::~StoredListKey()
{
    if (m_store)
        m_store->removeListener(this);
}

QString StoredListKey::name() const
{
    QMutexLocker lock(&m_mutex);
    return m_name;
}

bool StoredListKey::setName(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    if (name == m_name)
        return false;
    m_name = name;
    return true;
}

bool StoredListKey::bound() const { return m_store && !name().isEmpty(); }

kest::Value StoredListKey::load() const
{
    if (!bound())
        return kest::Value();
    return m_store->getList(QtValue::fromString(name()), kest::Value());
}

void StoredListKey::save(const kest::Value& list)
{
    if (!bound())
        return;
    m_store->set(QtValue::fromString(name()), list);
}

void StoredListKey::nvdbUpdated(const kest::Value& key, const kest::Value&)
{
    const QString text = QtValue::toString(key);
    {
        QMutexLocker lock(&m_mutex);
        if (m_name.isEmpty() || text != m_name)
            return;
    }
    QMetaObject::invokeMethod(m_owner, m_reload, Qt::AutoConnection);
}

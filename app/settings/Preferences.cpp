#include "app/settings/Preferences.h"

#include "core/nvdb/NVDB.h"
#include "qtvalue/QtValue.h"
#include "core/value/Value.h"

#include <atomic>
#include <cassert>

namespace {

std::atomic<Preferences*> published{nullptr};

} // namespace

Preferences::Preferences(QObject* parent, kest::NVDB* store) : QObject(parent), m_store(store)
{
    assert(store != nullptr);
}

Preferences::~Preferences()
{
    Preferences* self = this;
    published.compare_exchange_strong(self, nullptr);
}

Preferences* Preferences::instance() { return published.load(); }

void Preferences::setInstance(Preferences* preferences) { published.store(preferences); }

QVariant Preferences::get(const QString& key) const
{
    return QtValue::toVariant(m_store->get(QtValue::fromString(key)));
}

QVariant Preferences::get(const QString& key, const QVariant& defaultValue) const
{
    const kest::Value value = m_store->get(QtValue::fromString(key));
    return value.isNull() ? defaultValue : QtValue::toVariant(value);
}

QVariant Preferences::set(const QString& key, const QVariant& value)
{
    return storeValue(key, QtValue::fromVariant(value));
}

QVariant Preferences::storeValue(const QString& key, const kest::Value& value)
{
    const kest::Value name = QtValue::fromString(key);
    const kest::Value before = m_store->get(name);
    const kest::Value after = m_store->set(name, value);
    const QVariant result = QtValue::toVariant(after);
    // The change of the value in force as the store sees it: defaults, read
    // handlers and redirections included.
    if (kest::Value::compare(after, before) != 0)
        emit valueChanged(key, result);
    return result;
}

#pragma once

// Helpers for the list models kept in a settings key: a store to bind them
// to, the stored list read back in Qt terms, and a listener that counts the
// store's change notices and records what a model shows at each of them.

#include "core/nvdb/NVDB.h"
#include "qtvalue/QtValue.h"
#include "tests/support/ModelTestSupport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>

namespace storetest {

inline kest::Value key(const QString& name) { return QtValue::fromString(name); }

inline void storeStrings(kest::NVDB& store, const QString& name, const QStringList& items)
{
    store.set(key(name), QtValue::fromStringList(items));
}

inline QStringList storedStrings(kest::NVDB& store, const QString& name)
{
    return QtValue::toStringList(store.get(key(name)));
}

// A saved-ports list: {name, address} pairs, or maps of any shape.
inline kest::Value portList(const QList<QPair<QString, QString>>& ports)
{
    kest::Value list = kest::Value::makeList(int(ports.size()));
    for (const auto& p : ports) {
        kest::Value item = kest::Value::makeMap();
        item.set(kest::Value::fromStatic("name"), QtValue::fromString(p.first), true);
        item.set(kest::Value::fromStatic("address"), QtValue::fromString(p.second), true);
        list.append(item, true);
    }
    return list;
}

inline QList<QPair<QString, QString>> storedPorts(kest::NVDB& store, const QString& name)
{
    QList<QPair<QString, QString>> ports;
    const kest::Value list = store.get(key(name));
    for (int i = 1; i <= list.size(); ++i) {
        const kest::Value item = list.at(i);
        EXPECT_TRUE(item.isMap());
        EXPECT_EQ(item.size(), 2); // "address" and "name", nothing else
        ports.append({QtValue::toString(item.get(kest::Value::fromStatic("name")), QStringLiteral("<none>")),
                      QtValue::toString(item.get(kest::Value::fromStatic("address")), QStringLiteral("<none>"))});
    }
    return ports;
}

// Counts the notices of one key; `watch`, when set, runs at each of them
// (inside the store's lock, on the writing thread).
class KeyCounter final : public kest::NVDB_Listener
{
public:
    KeyCounter(kest::NVDB& store, const QString& name) : m_store(store), m_name(name) { m_store.addListener(this); }
    ~KeyCounter() override { m_store.removeListener(this); }

    void nvdbUpdated(const kest::Value& changed, const kest::Value&) override
    {
        if (QtValue::toString(changed) != m_name)
            return;
        ++count;
        if (watch)
            watch();
    }

    int count = 0;
    std::function<void()> watch;

private:
    kest::NVDB& m_store;
    QString m_name;
};

using modeltest::column;

} // namespace storetest

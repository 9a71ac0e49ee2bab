#pragma once

// The settings key a list model keeps its items in: the store, the key's
// name, and the store listener that has the model reload whenever the key
// changes, whoever changed it. Every model bound to a key so shows the same
// list.
//
// The store calls its listeners on whatever thread writes, inside its lock,
// while the GUI thread may be renaming the key, so the name is kept under a
// lock of its own. The reload runs on the owner's thread: at once when the
// write comes from there (the model's own saves among them, after the row
// change they belong to), queued otherwise.

#include "core/nvdb/NVDB.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

class StoredListKey final : public kest::NVDB_Listener
{
public:
    // A null store keeps the list in the model only; a store must outlive
    // this object. reload runs on the owner's thread.
    StoredListKey(kest::NVDB* store, QObject* owner, std::function<void()> reload);
    ~StoredListKey() override;
    StoredListKey(const StoredListKey&) = delete;
    StoredListKey& operator=(const StoredListKey&) = delete;

    QString name() const;
    // False, and nothing changed, when it is the name already; the caller
    // reloads after a change.
    bool setName(const QString& name);
    // Whether there is a store and a key name: only then is anything read
    // or written.
    bool bound() const;

    // The stored list; null when the key holds no list or nothing is bound.
    kest::Value load() const;
    // Nothing when nothing is bound.
    void save(const kest::Value& list);

    // Any thread, inside the store's lock. The key text is compared
    // case-sensitively; an empty name matches nothing.
    void nvdbUpdated(const kest::Value& key, const kest::Value& value) override;

private:
    kest::NVDB* const m_store;
    QObject* const m_owner;
    const std::function<void()> m_reload;
    mutable QMutex m_mutex;
    QString m_name; // under m_mutex
};

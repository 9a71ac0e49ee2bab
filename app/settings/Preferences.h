#pragma once
// Preferences: the program's own classes read and write settings keys through
// it in Qt terms (QVariant), and refresh themselves on its one signal,
// valueChanged, which tells every real change of a key's value in force.
//
// The Application creates the one instance at start-up, once the settings
// files are loaded, over the program's settings store, and publishes it with
// setInstance; the Preference elements of the QML pages find it through
// instance(). The store must outlive it.

#include <QObject>
#include <QString>
#include <QVariant>

namespace kest {
class NVDB;
class Value;
} // namespace kest

class Preferences : public QObject
{
    Q_OBJECT

public:
    // store must not be null.
    Preferences(QObject* parent, kest::NVDB* store);
    // Unpublishes itself when it is the published instance.
    ~Preferences() override;

    // The published instance, or null before start-up has set one. Any
    // thread may ask.
    static Preferences* instance();
    // Publishes the instance (null withdraws it). Elements bind to the
    // instance published when they are first given a name.
    static void setInstance(Preferences* preferences);

    kest::NVDB* store() const { return m_store; }

    // Any thread; the store's lock serialises them. A key without value,
    // default or read handler reads as the variant of null (a null-pointer
    // variant), an invalid key likewise.
    QVariant get(const QString& key) const;
    // The same, but defaultValue when the store yields null (a stored false
    // is false, not the default).
    QVariant get(const QString& key, const QVariant& defaultValue) const;
    // Writes the value and returns the value in force afterwards. Emits
    // valueChanged, on the calling thread, only when the value in force
    // changed: a refused write, or one of the value the key already shows,
    // emits nothing.
    QVariant set(const QString& key, const QVariant& value);
    // set for a value that is already a store value (files read by the pages).
    QVariant storeValue(const QString& key, const kest::Value& value);

signals:
    void valueChanged(QString name, QVariant value);

private:
    kest::NVDB* m_store;
};

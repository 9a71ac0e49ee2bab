#pragma once
// Preference: binds one settings key to a QML page. It shows the key's value,
// or its own defaultValue while the key has none; writes what the page
// assigns; and follows changes made anywhere else, which all arrive through
// Preferences::valueChanged.
//
//   Preference { id: autoSave; name: "app.autoSave"; defaultValue: false }
//
// The element binds to the published Preferences (Preferences::instance)
// when it is first given a non-empty name and stays bound for its life;
// renaming it only changes the key. Until then it shows its default and
// ignores writes.

#include "core/value/Value.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class Preferences;

class Preference : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QVariant defaultValue READ defaultValue WRITE setDefaultValue NOTIFY defaultValueChanged)

public:
    explicit Preference(QObject* parent = nullptr);

    QString name() const { return m_name; }
    // The key's value as last read or announced, or defaultValue while that
    // is null.
    QVariant value() const { return m_value.isNull() ? m_defaultValue : m_value; }
    QVariant defaultValue() const { return m_defaultValue; }

    void setName(const QString& name);
    // Writes through the store. The element's own value changes only when
    // the store announces the change, like every other element on the key.
    void setValue(const QVariant& value);
    void setDefaultValue(const QVariant& value);

public slots:
    // Stores the one literal value that a local file holds into the key.
    // False, with a warning in the program log, when the file cannot be
    // opened, is empty or does not parse; false without one for a URL that
    // is no local file and for an element without a name. The key keeps its
    // value on every failure.
    bool loadValue(const QUrl& filepath);
    // The same for a file that holds a list, the shape of a list the program
    // keeps (the terminal's buttons); any other value is refused with the
    // warning "%s: Not a list" and the key keeps its value.
    bool loadList(const QUrl& filepath);

signals:
    void nameChanged();
    void valueChanged();
    void defaultValueChanged();

private slots:
    void onValueChanged(const QString& prefName, const QVariant& newValue);

private:
    // The one literal value of the file, with the warnings of loadValue;
    // false on every failure.
    bool readValueFile(const QUrl& filepath, kest::Value& value) const;

    QPointer<Preferences> m_preferences; // null until bound
    QString m_name;
    QVariant m_value;
    QVariant m_defaultValue;
};

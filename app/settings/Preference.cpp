#include "app/settings/Preference.h"

#include "app/settings/Preferences.h"
#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kest_Exception.h"
#include "core/nvdb/NVDB.h"
#include "platform/RegularFile.h"
#include "qtvalue/QtValue.h"

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <climits>
#include <exception>

Preference::Preference(QObject* parent) : QObject(parent) {}

void Preference::setName(const QString& name)
{
    if (m_preferences == nullptr && !name.isEmpty()) {
        m_preferences = Preferences::instance();
        // Automatic: a change made on another thread arrives queued on this
        // element's thread.
        if (m_preferences != nullptr)
            connect(m_preferences, &Preferences::valueChanged, this, &Preference::onValueChanged);
    }
    if (name == m_name)
        return;
    const QVariant old = m_value;
    m_name = name;
    m_value = m_preferences != nullptr ? m_preferences->get(name) : QVariant();
    emit nameChanged();
    if (m_value != old)
        emit valueChanged();
}

void Preference::setValue(const QVariant& value)
{
    if (m_preferences == nullptr || m_name.isEmpty())
        return;
    m_preferences->set(m_name, value);
}

void Preference::setDefaultValue(const QVariant& value)
{
    if (value == m_defaultValue)
        return;
    m_defaultValue = value;
    emit defaultValueChanged();
    if (m_value.isNull())
        emit valueChanged();
}

void Preference::onValueChanged(const QString& prefName, const QVariant& newValue)
{
    if (prefName != m_name)
        return;
    const QVariant oldVisible = value();
    if (newValue == m_value)
        return;
    m_value = newValue;
    if (value() != oldVisible)
        emit valueChanged();
}

bool Preference::loadValue(const QUrl& filepath)
{
    kest::Value value;
    if (!readValueFile(filepath, value))
        return false;
    m_preferences->storeValue(m_name, value);
    return true;
}

bool Preference::loadList(const QUrl& filepath)
{
    kest::Value value;
    if (!readValueFile(filepath, value))
        return false;
    if (!value.isList()) {
        qWarning("%s: Not a list", QFileInfo(filepath.toLocalFile()).fileName().toUtf8().constData());
        return false;
    }
    m_preferences->storeValue(m_name, value);
    return true;
}

bool Preference::readValueFile(const QUrl& filepath, kest::Value& value) const
{
    if (m_preferences == nullptr || m_name.isEmpty() || !filepath.isLocalFile())
        return false;
    const QString path = filepath.toLocalFile();
    const QByteArray shown = QFileInfo(path).fileName().toUtf8();
    QFile file(path);
    switch (platform::openRegularFile(file, QIODevice::ReadOnly | QIODevice::Text)) {
    case platform::RegularFileOpen::Opened:
        break;
    case platform::RegularFileOpen::NotRegular:
        qWarning("%s: %s", shown.constData(), qUtf8Printable(platform::notRegularText()));
        return false;
    default:
        qWarning("%s: Failed to open", shown.constData());
        return false;
    }
    const QByteArray text = file.readAll();
    if (text.isEmpty()) {
        qWarning("%s: Failed to read", shown.constData());
        return false;
    }
    try {
        kest::Kcl_Compiler compiler;
        value = compiler.parseLiteral(text.constData(), int(qMin<qsizetype>(text.size(), INT_MAX)));
    } catch (const kest::Parse_Error& e) {
        qWarning("%s:%i %s", shown.constData(), int(e.position().line), e.what());
        return false;
    } catch (const std::exception& e) {
        // The compiler's other failures (its guards) carry no position; they
        // must never end the program.
        qWarning("%s:%i %s", shown.constData(), 0, e.what());
        return false;
    }
    return true;
}

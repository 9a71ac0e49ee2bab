#pragma once

// Environment variables for one scope: each is put back as it was (set to
// its old value, or cleared) when the scope ends, also when a test fails
// half-way.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <list>
#include <optional>

// Sets (a value) or clears (nullopt) one variable.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, std::optional<QByteArray> value)
        : m_name(name)
        , m_old(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    ~ScopedVariable() { set(m_old); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// A home folder of its own: HOME is a new, empty temporary folder and the
// XDG folder variables are cleared, so that the standard locations
// (Documents, the configuration folder) lie inside it and nothing the test
// does reaches the user's real folders.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        m_variables.emplace_back("HOME", QFile::encodeName(m_dir.path()));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            m_variables.emplace_back(name, std::nullopt);
    }

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // A path below the home folder.
    QString filePath(const QString& relative) const { return QDir(m_dir.path()).filePath(relative); }

private:
    QTemporaryDir m_dir;
    std::list<ScopedVariable> m_variables; // a list: the variables never move
};

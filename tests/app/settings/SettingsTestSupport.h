#pragma once
// Helpers of the settings file and preferences tests: files in a temporary
// folder, the typed text of store values and the texts of a message list.

#include "core/nvdb/NVDB.h"
#include "core/io/String_Stream.h"
#include "core/value/Value.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace settingstest {

using kest::Value;

inline Value key(const char* text) { return Value::makeString(text); }

// The typed text of a value: what the writer puts after " := ".
inline std::string typed(const Value& v)
{
    kest::String_Stream out(64);
    v.serialize(out);
    return std::string(out.text(), size_t(out.length()));
}

inline std::vector<std::string> texts(const Value& list)
{
    std::vector<std::string> out;
    for (int i = 1; i <= list.size(); ++i)
        out.emplace_back(list.at(i).chars(), size_t(list.at(i).size()));
    return out;
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A temporary folder that tests write their files into.
class Folder
{
public:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Writes the bytes as they are (no line-end translation) and returns the path.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
        return p;
    }

    // Everything in the folder, hidden files included.
    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace settingstest

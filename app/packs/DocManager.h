#pragma once

// The index page of the Lua documentation: the program's own Lua
// environment, the standard Lua modules and one row per installed pack that
// carries documentation. The help menu asks for the page and opens it; it is
// written anew on every call, so it shows the packs of the running program.

#include "app/packs/PackInfo.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class PackManager;

class DocManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Cannot be created by QML")

public:
    // packs: whose packs the page lists; null for the Application's pack
    // manager (asked at every call).
    explicit DocManager(QObject* parent = nullptr, const PackManager* packs = nullptr);

    // Writes "index.html" in the configuration folder, for the program's own
    // folder and the packs the pack manager lists, and returns its path; ""
    // when the file cannot be opened for writing.
    Q_INVOKABLE QString getLuaDocIndexPath() const;

    // Writes the page to path (replacing it), with the program's documents
    // under programFolder and a row for every pack with a documentation
    // path, in list order. False when the file cannot be opened.
    static bool writeIndex(const QString& path, const QString& programFolder, const QList<PackInfo>& packs);

    // The page as one line of text.
    static QString indexPage(const QString& programFolder, const QList<PackInfo>& packs);

private:
    const PackManager* m_packs;
};

#pragma once

// One device-support pack as the program knows it once its manifest was
// accepted: a plain value that lookups hand out as copies.

#include <QMetaType>
#include <QString>
#include <QtGlobal>

struct PackInfo {
    QString name;          // the manifest's "name"
    quint32 version = 0;   // the manifest's "version", packed by parsePackVersion
    QString path;          // the absolute path of the pack's folder
    QString description;   // the manifest's "description"
    QString documentation; // path + "/docs/lua/index.html" when that file exists, else empty

    bool operator==(const PackInfo&) const = default;
};

// Packs the text of four dotted numbers a.b.c.d into a << 24 | b << 16 |
// c << 8 | d, each number cut to its low 8 bits. Parts are split at "." with
// empty ones kept; a part that is no unsigned decimal number counts as 0, and
// so does a missing one ("2.39" packs as 2.39.0.0). Never fails.
quint32 parsePackVersion(const QString& text);

Q_DECLARE_METATYPE(PackInfo)

#pragma once

// A device-support pack archive (".opz", a zip archive of one pack), read
// with libzip. It is outside input: the checks here decide what may be
// written and where, before anything is. Its manifest is read into memory
// only; files are written only into a folder the caller names, under entry
// names that cannot leave it.

#include "core/value/Value.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct zip;
struct ZipLibrary;

// What a pack archive says about itself.
struct PackArchiveManifest {
    QString name;
    QString version; // the manifest's text, one to four dotted numbers of 1 to 3 digits
    QString description;
    kest::Value manifest;      // the whole manifest map
    quint64 unpackedBytes = 0; // what the entries declare, in all

    // name + "-v" + the four numbers as decimal without leading zeros,
    // missing ones 0: the folder the pack is installed to ("abc-v2.39.1.0";
    // "2.39" goes to "abc-v2.39.0.0", as it is the same version).
    QString folderName() const;
};

class PackArchive
{
public:
    // An archive of more entries, or of more bytes once extracted, is not a pack.
    static constexpr qint64 kMaxEntries = 10000;
    static constexpr quint64 kMaxExtractedBytes = quint64(1) << 30;

    // Opens the archive for reading; isOpen tells whether that worked.
    explicit PackArchive(const QString& path);
    ~PackArchive();
    PackArchive(const PackArchive&) = delete;
    PackArchive& operator=(const PackArchive&) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    QString path() const { return m_path; }

    // Everything that can be known before a byte is written: readManifest,
    // then checkEntries. The install and the question before it both ask
    // this, so that the user is never asked about an archive that install
    // refuses for what it holds.
    QString check(PackArchiveManifest& out);

    // Writes every entry into folder (which exists): files with their
    // contents, folders as folders, each under its stored name. Stops at the
    // first entry that fails (bad name, unreadable, more or fewer bytes than
    // it declares, write error) with "Failed to extract %1 from %2".
    QString extractTo(const QString& folder);

    // Whether a stored name names a file or folder inside the folder it is
    // extracted to: not empty, not absolute, no back slash, no ":", no "."
    // or ".." component.
    static bool isSafeEntryName(const QByteArray& name);

private:
    // Checks the archive as a pack and reads its manifest. Returns "" on
    // success, else the install result text:
    // - "Invalid file format": the file is no zip archive (an empty file neither);
    // - "Pack archives cannot be read here: ..." when libzip cannot be loaded;
    // - "Pack is too large: more than 10000 files" (kMaxEntries) or "Pack is
    //   too large: more than 1024 MB unpacked" (kMaxExtractedBytes, by the
    //   sizes the entries declare);
    // - "File is not compatible": no entries, or no top-level "manifest.json" of at most
    //   PackManifest::kMaxBytes that passes PackManifest::validate (the first
    //   that passes counts), or one whose version is not one to four dotted
    //   numbers of 1 to 3 digits each.
    QString readManifest(PackArchiveManifest& out);

    // "Failed to extract %1 from %2" for the first entry, in archive order,
    // whose name is not safe (isSafeEntryName) or which is a symbolic link;
    // else "".
    QString checkEntries();

    // Why the archive is not open: the library's failure, else "Invalid
    // file format".
    QString notOpen() const;
    QString extractFailure(const QString& entryName) const;
    bool isSymbolicLink(qint64 index) const;
    bool extractFile(qint64 index, const QString& target, quint64 size);

    QString m_path;
    const ZipLibrary* m_lib = nullptr; // null when libzip could not be loaded
    QString m_openFailure;
    zip* m_zip = nullptr;
};

// The manifest reader that the confirmation before an install shows: the
// archive's checks and manifest as install would find them, with nothing
// written anywhere. result is "" when install would go ahead, else the text
// install would return.
struct PackArchiveSummary {
    QString result;
    QString name;
    QString version;
    QString description;
    quint64 unpackedBytes = 0; // the size of the installed pack
};
PackArchiveSummary readPackArchiveSummary(const QString& archivePath);

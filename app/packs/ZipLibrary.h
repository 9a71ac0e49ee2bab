#pragma once

// libzip, loaded when the first pack archive is read rather than with the
// program: it brings libcrypto and libbz2 along, and loading and relocating
// those would cost every start-up a few milliseconds for what few runs use.
// The header gives the types and constants; the functions come from here.

#include <QString>
#include <QStringList>

#include <zip.h>

#include <memory>

struct ZipLibrary {
    decltype(&::zip_open) open = nullptr;
    decltype(&::zip_fdopen) openDescriptor = nullptr;
    decltype(&::zip_discard) discard = nullptr;
    decltype(&::zip_get_num_entries) numEntries = nullptr;
    decltype(&::zip_stat_index) statIndex = nullptr;
    decltype(&::zip_get_name) entryName = nullptr;
    decltype(&::zip_file_get_external_attributes) externalAttributes = nullptr;
    decltype(&::zip_compression_method_supported) methodSupported = nullptr;
    decltype(&::zip_fopen_index) openEntry = nullptr;
    decltype(&::zip_fread) readEntry = nullptr;
    decltype(&::zip_fclose) closeEntry = nullptr;

    // The library's functions, loaded by the first call from any thread and
    // kept; null when it cannot be loaded, with why in error.
    static const ZipLibrary* get(QString* error = nullptr);

    // Loads the first of names that has every function (file names as
    // QLibrary takes them); null when none has, with the last failure in
    // error. The library stays loaded.
    static std::unique_ptr<const ZipLibrary> loadFirst(const QStringList& names, QString* error);
};

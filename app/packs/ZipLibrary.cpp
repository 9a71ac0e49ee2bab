#include "app/packs/ZipLibrary.h"

#include <QLibrary>

namespace {

// The name the build found the library under first (its soname where there
// is one), then the names QLibrary completes on each system.
QStringList zipLibraryNames()
{
    return {QStringLiteral(OSC_ZIP_LIBRARY), QStringLiteral("zip"), QStringLiteral("libzip")};
}

// Notes the first symbol that is missing.
template <typename Function>
void resolveZipFunction(QLibrary& library, const char* symbol, Function& into, QString& missing)
{
    into = reinterpret_cast<Function>(library.resolve(symbol));
    if (!into && missing.isEmpty())
        missing = QString::fromLatin1(symbol);
}

struct LoadedZipLibrary {
    std::unique_ptr<const ZipLibrary> library;
    QString error;
};

} // namespace

std::unique_ptr<const ZipLibrary> ZipLibrary::loadFirst(const QStringList& names, QString* error)
{
    QString failure = QStringLiteral("no library name given");
    for (const QString& name : names) {
        // Never unloaded: the functions handed out stay valid.
        QLibrary library(name);
        if (!library.load()) {
            failure = library.errorString();
            continue;
        }
        auto zip = std::make_unique<ZipLibrary>();
        QString missing;
        resolveZipFunction(library, "zip_open", zip->open, missing);
        resolveZipFunction(library, "zip_fdopen", zip->openDescriptor, missing);
        resolveZipFunction(library, "zip_discard", zip->discard, missing);
        resolveZipFunction(library, "zip_get_num_entries", zip->numEntries, missing);
        resolveZipFunction(library, "zip_stat_index", zip->statIndex, missing);
        resolveZipFunction(library, "zip_get_name", zip->entryName, missing);
        resolveZipFunction(library, "zip_file_get_external_attributes", zip->externalAttributes, missing);
        resolveZipFunction(library, "zip_compression_method_supported", zip->methodSupported, missing);
        resolveZipFunction(library, "zip_fopen_index", zip->openEntry, missing);
        resolveZipFunction(library, "zip_fread", zip->readEntry, missing);
        resolveZipFunction(library, "zip_fclose", zip->closeEntry, missing);
        if (missing.isEmpty())
            return zip;
        failure = QStringLiteral("%1 has no %2").arg(library.fileName(), missing);
    }
    if (error)
        *error = failure;
    return nullptr;
}

const ZipLibrary* ZipLibrary::get(QString* error)
{
    static const LoadedZipLibrary loaded = [] {
        LoadedZipLibrary result;
        result.library = loadFirst(zipLibraryNames(), &result.error);
        return result;
    }();
    if (!loaded.library && error)
        *error = loaded.error;
    return loaded.library.get();
}

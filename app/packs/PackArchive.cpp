#include "app/packs/PackArchive.h"

#include "app/packs/PackManifest.h"
#include "app/packs/ZipLibrary.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kNotCompatible = QStringLiteral("File is not compatible");
const QString kInvalidFormat = QStringLiteral("Invalid file format");

// A pack over the bounds is refused for its size, not as a file of another
// kind: the user may well have the right archive.
QString tooManyEntries()
{
    return QStringLiteral("Pack is too large: more than %1 files").arg(PackArchive::kMaxEntries);
}
QString tooManyBytes()
{
    return QStringLiteral("Pack is too large: more than %1 MB unpacked").arg(PackArchive::kMaxExtractedBytes >> 20);
}

// Install builds folder names from the version: only plain numbers may pass,
// one to four of them, as a pack in a packs folder may have (anchored at the
// very end: "$" alone also matches before a final line feed).
const QRegularExpression& versionPattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,3}(\\.[0-9]{1,3}){0,3}")));
    return pattern;
}

// The numbers of a version, four of them: missing ones are 0.
constexpr int kVersionNumbers = 4;

bool isFolderEntry(const char* name)
{
    const size_t length = qstrlen(name);
    return length > 0 && name[length - 1] == '/';
}

} // namespace

QString PackArchiveManifest::folderName() const
{
    const QStringList parts = version.split(QLatin1Char('.'));
    QStringList numbers;
    for (int i = 0; i < kVersionNumbers; ++i)
        numbers << QString::number(i < parts.size() ? parts.at(i).toUInt() : 0u);
    return name + QStringLiteral("-v") + numbers.join(QLatin1Char('.'));
}

PackArchive::PackArchive(const QString& path) : m_path(path)
{
    QString loadFailure;
    m_lib = ZipLibrary::get(&loadFailure);
    if (!m_lib) {
        m_openFailure = QStringLiteral("Pack archives cannot be read here: %1").arg(loadFailure);
        return;
    }
    // Only a regular file, and the one looked at: libzip is handed the
    // descriptor opened for the look, as a FIFO by that name would hold the
    // thread in libzip's own open.
    QFile file(path);
    switch (platform::openRegularFile(file)) {
    case platform::RegularFileOpen::Opened:
        break;
    case platform::RegularFileOpen::NotRegular:
        m_openFailure = platform::notRegularText();
        return;
    case platform::RegularFileOpen::Missing:
    case platform::RegularFileOpen::Failed:
        return;
    }
    // libzip reads an empty file as an archive without entries; a zip
    // archive has at least its end record, so an empty file is no archive.
    if (file.size() == 0)
        return;
    // libzip owns the copy once it has opened the archive.
    const int descriptor = ::dup(file.handle());
    if (descriptor < 0)
        return;
    int error = 0;
    m_zip = m_lib->openDescriptor(descriptor, 0, &error);
    if (!m_zip)
        ::close(descriptor);
}

PackArchive::~PackArchive()
{
    if (m_zip)
        m_lib->discard(m_zip);
}

QString PackArchive::readManifest(PackArchiveManifest& out)
{
    out = PackArchiveManifest();
    if (!m_zip)
        return notOpen();
    const zip_int64_t count = m_lib->numEntries(m_zip, 0);
    if (count <= 0)
        return kNotCompatible;
    if (count > kMaxEntries)
        return tooManyEntries();

    // The declared sizes bound the extraction (extractTo holds every entry
    // to its declared size), so a bomb is refused before a byte is written.
    quint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (m_lib->statIndex(m_zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            continue;
        total += st.size;
        if (st.size > kMaxExtractedBytes || total > kMaxExtractedBytes)
            return tooManyBytes();
    }
    out.unpackedBytes = total;

    const QString messagePath = m_path + QStringLiteral("/manifest.json");
    kest::Value manifest;
    bool found = false;
    for (zip_int64_t i = 0; i < count && !found; ++i) {
        zip_stat_t st;
        if (m_lib->statIndex(m_zip, zip_uint64_t(i), 0, &st) != 0)
            continue;
        const zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        if ((st.valid & needed) != needed || isFolderEntry(st.name))
            continue;
        // Only the archive's top level counts: the whole stored name.
        if (qstricmp(st.name, "manifest.json") != 0)
            continue;
        if (!m_lib->methodSupported(st.comp_method, 0) || st.encryption_method != ZIP_EM_NONE)
            continue;
        if (st.size == 0 || st.size > quint64(PackManifest::kMaxBytes))
            continue;
        zip_file_t* file = m_lib->openEntry(m_zip, zip_uint64_t(i), 0);
        if (!file)
            continue;
        QByteArray text(qsizetype(st.size), Qt::Uninitialized);
        qsizetype have = 0;
        while (have < text.size()) {
            const zip_int64_t n = m_lib->readEntry(file, text.data() + have, zip_uint64_t(text.size() - have));
            if (n <= 0)
                break;
            have += qsizetype(n);
        }
        m_lib->closeEntry(file);
        if (have != text.size())
            continue;
        found = PackManifest::validate(messagePath, text, manifest);
    }
    if (!found)
        return kNotCompatible;

    out.name = PackManifest::text(manifest, "name");
    out.version = PackManifest::text(manifest, "version");
    out.description = PackManifest::text(manifest, "description");
    out.manifest = manifest;
    if (!versionPattern().match(out.version).hasMatch())
        return kNotCompatible;
    return {};
}

bool PackArchive::isSafeEntryName(const QByteArray& name)
{
    if (name.isEmpty() || name.startsWith('/'))
        return false;
    // A back slash separates folders on Windows; a colon names a drive
    // ("C:x") or an alternate data stream there.
    if (name.contains('\\') || name.contains(':'))
        return false;
    // ".." leaves the folder; "." names the folder itself or the one it
    // stands in, where a file cannot go ("." alone, "./", "docs/.").
    for (const QByteArray& component : name.split('/')) {
        if (component == ".." || component == ".")
            return false;
    }
    return true;
}

bool PackArchive::isSymbolicLink(qint64 index) const
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (m_lib->externalAttributes(m_zip, zip_uint64_t(index), 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

QString PackArchive::notOpen() const { return m_openFailure.isEmpty() ? kInvalidFormat : m_openFailure; }

QString PackArchive::extractFailure(const QString& entryName) const
{
    return QStringLiteral("Failed to extract %1 from %2").arg(entryName, m_path);
}

QString PackArchive::check(PackArchiveManifest& out)
{
    const QString result = readManifest(out);
    return result.isEmpty() ? checkEntries() : result;
}

QString PackArchive::checkEntries()
{
    if (!m_zip)
        return notOpen();
    const zip_int64_t count = m_lib->numEntries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = m_lib->entryName(m_zip, zip_uint64_t(i), 0);
        const QByteArray name(raw ? raw : "");
        if (!isSafeEntryName(name) || isSymbolicLink(i))
            return extractFailure(QString::fromUtf8(name));
    }
    return {};
}

bool PackArchive::extractFile(qint64 index, const QString& target, quint64 size)
{
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    zip_file_t* file = m_lib->openEntry(m_zip, zip_uint64_t(index), 0);
    if (!file)
        return false;
    // Held to the declared size: the bound readManifest checked holds for
    // what is written, whatever the compressed data unpacks to.
    static constexpr qsizetype kChunkBytes = 65536;
    QByteArray buffer(kChunkBytes, Qt::Uninitialized);
    quint64 written = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t n = m_lib->readEntry(file, buffer.data(), zip_uint64_t(buffer.size()));
        if (n == 0)
            break;
        if (n < 0 || written + quint64(n) > size || out.write(buffer.constData(), n) != n) {
            ok = false;
            break;
        }
        written += quint64(n);
    }
    // zip_fclose reports a checksum that does not match.
    if (m_lib->closeEntry(file) != 0)
        ok = false;
    return ok && written == size && out.flush();
}

QString PackArchive::extractTo(const QString& folder)
{
    if (!m_zip)
        return notOpen();
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const zip_int64_t count = m_lib->numEntries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (m_lib->statIndex(m_zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        const QByteArray rawName(st.name);
        const QString name = QString::fromUtf8(rawName);
        if (!isSafeEntryName(rawName) || isSymbolicLink(i))
            return extractFailure(name);
        // A guard only: no name that check() lets through leaves the folder.
        const QString target = QDir::cleanPath(root + QLatin1Char('/') + name);
        if (!target.startsWith(root + QLatin1Char('/')))
            return extractFailure(name);
        if (isFolderEntry(st.name)) {
            // Kept, so that the installed pack has the archive's layout even
            // where a folder is empty.
            if (!QDir().mkpath(target))
                return extractFailure(name);
            continue;
        }
        if (!(st.valid & ZIP_STAT_SIZE) || !extractFile(i, target, st.size))
            return extractFailure(name);
    }
    return {};
}

PackArchiveSummary readPackArchiveSummary(const QString& archivePath)
{
    PackArchiveSummary summary;
    PackArchive archive(archivePath);
    PackArchiveManifest manifest;
    summary.result = archive.check(manifest);
    summary.name = manifest.name;
    summary.version = manifest.version;
    summary.description = manifest.description;
    summary.unpackedBytes = manifest.unpackedBytes;
    return summary;
}

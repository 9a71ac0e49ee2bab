#include "app/packs/PackManager.h"

#include "app/packs/PackInstaller.h"
#include "app/packs/PackManifest.h"
#include "app/PathSupport.h"
#include "tagdb/TagDB.h"
#include "qtvalue/QtValue.h"
#include "platform/PathCompare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

PackManager::PackManager(QObject* parent, TagDB* database)
    : QAbstractListModel(parent)
    , m_database(database)
    , m_registry(std::make_unique<TagDB>())
{}

PackManager::~PackManager() = default;

// ---- list model ----

int PackManager::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || m_packs.isEmpty())
        return 0;
    return int(m_packs.size()) - 1;
}

QVariant PackManager::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0 || index.row() < 0 || index.row() >= rowCount())
        return {};
    const PackInfo& pack = m_packs.at(index.row() + 1);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case PackNameRole:
        return pack.name;
    case VersionRole:
        return pack.version;
    case PathRole:
        return pack.path;
    case DescriptionRole:
        return pack.description;
    default:
        qWarning("PackManager: unrecognized role");
        return {};
    }
}

QVariant PackManager::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section != 0 || orientation != Qt::Horizontal)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case PackNameRole:
        return QStringLiteral("packName");
    case VersionRole:
        return QStringLiteral("version");
    case PathRole:
        return QStringLiteral("path");
    case DescriptionRole:
        return QStringLiteral("description");
    default:
        return {};
    }
}

QHash<int, QByteArray> PackManager::roleNames() const
{
    return {{PackNameRole, "packName"}, {VersionRole, "version"}, {PathRole, "path"}};
}

// ---- finding the packs ----

void PackManager::refresh()
{
    refresh({PathSupport::executable(), PathSupport::configFolder(), PathSupport::tdbFolder()});
}

void PackManager::refresh(const Folders& folders)
{
    const QString program = QDir::cleanPath(QDir(folders.program).absolutePath());
    const QString configuration = QDir::cleanPath(QDir(folders.configuration).absolutePath());
    const bool separateConfiguration = !platform::samePath(program, configuration);

    beginResetModel();
    m_index.clear();
    m_packs.clear();
    m_packs.append(PackInfo());
    m_registry = std::make_unique<TagDB>();
    loadPacks(program + QStringLiteral("/packs"));
    if (separateConfiguration)
        loadPacks(configuration + QStringLiteral("/packs"));
    endResetModel();

    loadTdbFolder(QString(), program + QStringLiteral("/db"));
    if (separateConfiguration)
        loadTdbFolder(QString(), configuration + QStringLiteral("/db"));
    loadTdbFolder(QString(), folders.userDatabase);
    for (qsizetype i = 1; i < m_packs.size(); ++i) {
        const PackInfo& pack = m_packs.at(i);
        loadTdbFolder(pack.name, pack.path + QStringLiteral("/db"));
        loadTdbFolder(QString(), pack.path + QStringLiteral("/firmware"));
    }
}

void PackManager::loadPacks(const QString& packsFolder)
{
    const QDir dir(packsFolder);
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                    QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& folder : folders) {
        const QString manifestPath = folder.filePath() + QStringLiteral("/manifest.json");
        QFile file(manifestPath);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A longer manifest is cut here (and is then normally a syntax error).
        const QByteArray text = file.read(PackManifest::kMaxBytes);
        kest::Value manifest;
        if (!validateManifest(manifestPath, text, manifest))
            continue;

        PackInfo pack;
        pack.name = PackManifest::text(manifest, "name");
        pack.version = parsePackVersion(PackManifest::text(manifest, "version"));
        pack.path = folder.absoluteFilePath();
        pack.description = PackManifest::text(manifest, "description");
        const QString documentation = pack.path + QStringLiteral("/docs/lua/index.html");
        if (QFileInfo::exists(documentation))
            pack.documentation = documentation;

        const auto listed = m_index.constFind(pack.name);
        if (listed != m_index.cend()) {
            // The newest version wins; of equal ones the first found.
            PackInfo& existing = m_packs[*listed];
            if (existing.version >= pack.version)
                continue;
            existing = pack;
        } else {
            m_index.insert(pack.name, int(m_packs.size()));
            m_packs.append(pack);
        }

        const kest::Value device = manifest.get(kest::Value::fromStatic("device"));
        if (device.isString()) {
            const TagDB::Tags filters = {{"dev", std::string(device.chars(), size_t(device.size()))}};
            m_registry->add("", "pack", filters, manifest.get(kest::Value::fromStatic("name")));
        }
    }
}

bool PackManager::validateManifest(const QString& path, const QByteArray& text, kest::Value& out)
{
    return PackManifest::validate(path, text, out);
}

// ---- lookups ----

PackInfo PackManager::packByName(const QString& name) const
{
    if (m_packs.isEmpty())
        return PackInfo();
    const auto it = m_index.constFind(name);
    return it == m_index.cend() ? m_packs.at(0) : m_packs.at(*it);
}

PackInfo PackManager::packForDevice(const QString& deviceType) const
{
    kest::Value name;
    if (!m_registry->lookup("", "pack", {{"dev", deviceType.toStdString()}}, name) || !name.isString())
        return packByName(QString());
    return packByName(QtValue::toString(name));
}

QList<PackInfo> PackManager::installedPacks() const { return m_packs.size() > 1 ? m_packs.mid(1) : QList<PackInfo>(); }

QString PackManager::install(const QString& path) const
{
    return PackInstaller(PathSupport::packFolder()).install(path);
}

// ---- device database folders ----

void PackManager::loadTdbFolder(const QString& segment, const QString& folder)
{
    // An empty path would be the working folder, which holds no database.
    const QDir dir(folder);
    if (m_database == nullptr || folder.isEmpty() || !dir.exists())
        return;
    const std::string segmentName = segment.toStdString();
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.tdb")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        const kest::Value errors = m_database->loadFile(segmentName, file.filePath().toStdString());
        for (int i = 1; i <= errors.size(); ++i) {
            const kest::Value text = errors.at(i);
            qWarning().noquote() << QString::fromUtf8(text.chars(), text.size());
        }
    }
    // Factory definitions come after the folder's own; a factory folder has
    // none of its own.
    if (!QDir::fromNativeSeparators(folder).endsWith(QLatin1String("/factory"))) {
        const QString factory = dir.filePath(QStringLiteral("factory"));
        if (QFileInfo(factory).isDir())
            loadTdbFolder(segment, factory);
    }
}

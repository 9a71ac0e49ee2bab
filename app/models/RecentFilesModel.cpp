#include "app/models/RecentFilesModel.h"

#include "app/settings/ProgramStore.h"
#include "qtvalue/QtValue.h"
#include "platform/PathCompare.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

// A path on another machine ("//server/share/file"): looking at it could
// block on the network, so it is kept unseen.
bool isNetworkPath(const QString& item)
{
    return QDir::isAbsolutePath(item) && !QUrl::fromLocalFile(item).host().isEmpty();
}

bool isKeptAsExisting(const QString& item)
{
    if (item.isEmpty())
        return false;
    if (isNetworkPath(item))
        return true;
    return QFileInfo(item).isFile();
}

} // namespace

RecentFilesModel::RecentFilesModel(QObject* parent) : RecentFilesModel(programStore(), parent) {}

RecentFilesModel::RecentFilesModel(kest::NVDB* store, QObject* parent)
    : QAbstractListModel(parent)
    , m_key(store, this, [this] { reload(); })
{}

bool RecentFilesModel::sameItem(const QString& a, const QString& b)
{
    if (QDir::isAbsolutePath(a) && QDir::isAbsolutePath(b))
        return platform::samePath(a, b);
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void RecentFilesModel::setPrefName(const QString& name)
{
    if (!m_key.setName(name))
        return;
    reload();
    emit prefNameChanged();
}

void RecentFilesModel::setMaxLength(int length)
{
    length = std::max(length, 0);
    if (length == m_maxLength)
        return;
    m_maxLength = length;
    if (m_items.size() > length) {
        beginRemoveRows(QModelIndex(), length, int(m_items.size()) - 1);
        m_items.resize(length);
        endRemoveRows();
        save();
        emit lengthChanged();
    }
    emit maxLengthChanged();
}

void RecentFilesModel::setExistingFilesOnly(bool on)
{
    if (on == m_existingFilesOnly)
        return;
    m_existingFilesOnly = on;
    if (on)
        reload();
    emit existingFilesOnlyChanged();
}

int RecentFilesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant RecentFilesModel::data(const QModelIndex& index, int role) const
{
    if (index.column() != 0 || index.row() < 0 || index.row() >= m_items.size())
        return {};
    const QString& item = m_items.at(index.row());
    switch (role) {
    case PathRole:
        return item;
    case Qt::DisplayRole:
    case Qt::EditRole:
    case FilenameRole:
        return QFileInfo(item).fileName();
    default:
        qWarning("RecentFilesModel: unrecognized role");
        return {};
    }
}

QVariant RecentFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section != 0 || orientation != Qt::Horizontal)
        return {};
    switch (role) {
    case PathRole:
        return QStringLiteral("Path");
    case Qt::DisplayRole:
    case Qt::EditRole:
    case FilenameRole:
        return QStringLiteral("Filename");
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentFilesModel::roleNames() const { return {{PathRole, "path"}, {FilenameRole, "filename"}}; }

void RecentFilesModel::addRecentFile(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    addRecentItem(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

void RecentFilesModel::addRecentItem(const QString& item)
{
    const int found = indexOf(item);
    if (found == 0)
        return;
    if (found > 0) {
        beginMoveRows(QModelIndex(), found, found, QModelIndex(), 0);
        m_items.move(found, 0);
        endMoveRows();
        save();
        return;
    }
    beginInsertRows(QModelIndex(), 0, 0);
    m_items.prepend(item);
    endInsertRows();
    if (m_items.size() > m_maxLength) {
        const int last = int(m_items.size()) - 1;
        beginRemoveRows(QModelIndex(), last, last);
        m_items.removeLast();
        endRemoveRows();
    } else {
        emit lengthChanged();
    }
    save();
}

void RecentFilesModel::removeRecentItem(const QString& item)
{
    const int found = indexOf(item);
    if (found < 0)
        return;
    beginRemoveRows(QModelIndex(), found, found);
    m_items.removeAt(found);
    endRemoveRows();
    emit lengthChanged();
    save();
}

void RecentFilesModel::clear()
{
    if (m_items.isEmpty())
        return;
    beginResetModel();
    m_items.clear();
    endResetModel();
    save();
    emit lengthChanged();
}

int RecentFilesModel::indexOf(const QString& item) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (sameItem(m_items.at(i), item))
            return int(i);
    return -1;
}

void RecentFilesModel::reload()
{
    QStringList items;
    bool dropped = false;
    if (m_key.bound()) {
        const QStringList stored = QtValue::toStringList(m_key.load());
        // The first of equal items stays; later ones are dropped.
        for (const QString& item : stored) {
            const bool seen = std::any_of(items.cbegin(), items.cend(),
                                          [&item](const QString& kept) { return sameItem(kept, item); });
            if (!seen)
                items.append(item);
        }
        if (m_existingFilesOnly)
            items.removeIf([](const QString& item) { return !isKeptAsExisting(item); });
        dropped = items.size() < stored.size();
        if (items.size() > m_maxLength) {
            items.resize(m_maxLength);
            dropped = true;
        }
    }
    // The store's notice of the model's own write finds the rows it has:
    // no reset, so that the moves and insertions reported stand for views.
    if (items != m_items) {
        const qsizetype before = m_items.size();
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
        if (m_items.size() != before)
            emit lengthChanged();
    }
    if (dropped)
        save();
}

void RecentFilesModel::save() { m_key.save(QtValue::fromStringList(m_items)); }

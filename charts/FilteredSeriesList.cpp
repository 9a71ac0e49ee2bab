/*
 * Narrows a telemetry series list to the names the user included and sorts them in that included
 * order. The names come from preferences stored under the device's serial key, then its type key,
 * or else from a packed default for the storage name. They are loaded again when the storage name,
 * the watched list or its telemetry changes. include, exclude and moveItem edit the names, save
 * them under both keys, then filter and sort again.
 */
#include "charts/FilteredSeriesList.h"

#include "charts/LayoutStorage.h"
#include "qtvalue/QtValue.h"
#include "session/TelemetrySeries.h"

FilteredSeriesList::FilteredSeriesList(QObject* parent) : QSortFilterProxyModel(parent) {}

void FilteredSeriesList::setSourceModel(QAbstractItemModel* model)
{
    // The base announces the new source inside its model reset; the list is
    // loaded once that reset is over, so that its own re-sort is no change
    // inside another.
    QSortFilterProxyModel::setSourceModel(model);
    watchSource();
}

void FilteredSeriesList::setCapacity(int capacity)
{
    if (capacity == m_capacity)
        return;
    m_capacity = capacity;
    emit capacityChanged();
}

void FilteredSeriesList::setStorageName(const QString& name)
{
    const QByteArray bytes = name.toUtf8();
    if (bytes == m_storageName)
        return;
    m_storageName = bytes;
    loadOrClear();
    emit storageNameChanged();
}

void FilteredSeriesList::setUsePreferences(bool use)
{
    if (use == m_usePreferences)
        return;
    m_usePreferences = use;
    emit usePreferencesChanged();
}

// ---- the source and its telemetry ----

void FilteredSeriesList::watchSource() { watch(qobject_cast<TelemetrySeriesList*>(sourceModel())); }

void FilteredSeriesList::watch(TelemetrySeriesList* list)
{
    if (list == m_watched)
        return;
    if (m_watched != nullptr)
        disconnect(m_watched, nullptr, this, nullptr);
    m_watched = list;
    if (list != nullptr) {
        // When the list goes, watching falls back to none, and with no telemetry the load fails
        // and the included names are cleared.
        connect(list, &QObject::destroyed, this, [this] { watch(nullptr); });
        connect(list, &TelemetryObjectList::telemetryChanged, this, &FilteredSeriesList::loadOrClear);
    }
    loadOrClear();
}

Telemetry* FilteredSeriesList::telemetry() const { return m_watched != nullptr ? m_watched->telemetry() : nullptr; }

QString FilteredSeriesList::sourceName(int sourceRow, const QModelIndex& parent) const
{
    const QAbstractItemModel* source = sourceModel();
    if (source == nullptr)
        return {};
    // The source's display role holds the series object itself; a row without one gives an empty
    // name, which the filter rejects.
    const auto* series =
        qobject_cast<TelemetrySeries*>(source->index(sourceRow, 0, parent).data(Qt::DisplayRole).value<QObject*>());
    return series != nullptr ? series->name() : QString();
}

bool FilteredSeriesList::hasSeries(const QString& name) const
{
    const QAbstractItemModel* source = sourceModel();
    const int rows = source != nullptr ? source->rowCount() : 0;
    // A linear, case-insensitive scan, so a stored name still matches a series whose letter case
    // differs.
    for (int row = 0; row < rows; ++row) {
        const QString seriesName = sourceName(row);
        if (!seriesName.isEmpty() && seriesName.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int FilteredSeriesList::includedPosition(const QString& name) const
{
    return layoutStorage::positionIgnoringCase(m_included, name);
}

// ---- loading and saving ----

QByteArray FilteredSeriesList::keyStem() const
{
    return m_storageName.isEmpty() ? QByteArray() : "telemetry." + sanitizeName(m_storageName, false);
}

void FilteredSeriesList::loadOrClear()
{
    if (load())
        return;
    m_included.clear();
    invalidateFilter();
}

bool FilteredSeriesList::load()
{
    const Telemetry* t = telemetry();
    kest::Value value;
    if (m_usePreferences && t != nullptr) {
        // The serial key is tried before the type key, and the first that holds a list wins; empty
        // keys are skipped.
        for (const QByteArray& key : {layoutStorage::serialKey(keyStem(), t), layoutStorage::typeKey(keyStem(), t)}) {
            if (key.isEmpty())
                continue;
            value = layoutStorage::read(key);
            if (value.isList())
                break;
        }
    }
    // Falls back to the packed default when preferences are off, missing or hold no list.
    if (!value.isList() && !m_storageName.isEmpty() && t != nullptr)
        value = layoutStorage::packDefault(t, QString::fromUtf8(m_storageName));
    if (!value.isList())
        return false;
    apply(value);
    return true;
}

void FilteredSeriesList::apply(const kest::Value& list)
{
    QStringList names = QtValue::toStringList(list);
    // Names with no series in the source are dropped, so they neither show nor count against the
    // capacity in include.
    names.removeIf([this](const QString& name) { return !hasSeries(name); });
    m_included = names;
    invalidateFilter();
    resort();
}

void FilteredSeriesList::save() const
{
    const Telemetry* t = telemetry();
    if (!m_usePreferences || t == nullptr)
        return;
    const kest::Value value = QtValue::fromStringList(m_included);
    // Written under both keys, so a device with nothing stored under its serial can start from its
    // type's layout.
    layoutStorage::write(layoutStorage::serialKey(keyStem(), t), value);
    layoutStorage::write(layoutStorage::typeKey(keyStem(), t), value);
}

void FilteredSeriesList::resort()
{
    // Sorting on the column already sorted would not order again.
    sort(-1);
    sort(0, Qt::AscendingOrder);
}

// ---- the filter and the order ----

bool FilteredSeriesList::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QString name = sourceName(sourceRow, sourceParent);
    return !name.isEmpty() && includedPosition(name) >= 0;
}

bool FilteredSeriesList::filterAcceptsColumn(int, const QModelIndex&) const { return true; }

bool FilteredSeriesList::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QString leftName = sourceName(left.row(), left.parent());
    const QString rightName = sourceName(right.row(), right.parent());
    const int a = includedPosition(leftName);
    const int b = includedPosition(rightName);
    // Included names sort by position and come before any name that is not included; two names
    // that are not included sort alphabetically, ignoring case. Example: included [b, a] puts b
    // first.
    if (a >= 0)
        return b < 0 || a < b;
    if (b >= 0)
        return false;
    return leftName.compare(rightName, Qt::CaseInsensitive) < 0;
}

// ---- the user's edits ----

int FilteredSeriesList::include(const QString& seriesName)
{
    if (!hasSeries(seriesName))
        return -1;
    // A new name goes to the front, so the latest included series shows first; at capacity nothing
    // is added, but the row of a name already shown is still returned.
    if (includedPosition(seriesName) < 0 && m_included.size() < m_capacity) {
        m_included.prepend(seriesName);
        save();
        invalidateFilter();
        resort();
    }
    // Looks through the proxy rows by object role for an exact-case name match, giving the row the
    // series now shows at, or -1.
    for (int row = 0; row < rowCount(); ++row) {
        const auto* series =
            qobject_cast<TelemetrySeries*>(index(row, 0).data(TelemetryObjectList::ObjectRole).value<QObject*>());
        if (series != nullptr && series->name() == seriesName)
            return row;
    }
    return -1;
}

void FilteredSeriesList::exclude(const QString& seriesName)
{
    const int position = includedPosition(seriesName);
    if (position < 0)
        return;
    m_included.removeAt(position);
    save();
    invalidateFilter();
    resort();
}

bool FilteredSeriesList::moveItem(int fromRow, int toRow)
{
    const int rows = rowCount();
    if (fromRow == toRow || fromRow < 0 || fromRow >= rows || toRow < 0 || toRow >= rows)
        return false;
    const auto nameAt = [this](int row) {
        const auto* series = qobject_cast<TelemetrySeries*>(index(row, 0).data(Qt::DisplayRole).value<QObject*>());
        return series != nullptr ? series->name() : QString();
    };
    const int from = includedPosition(nameAt(fromRow));
    const int to = includedPosition(nameAt(toRow));
    if (from < 0 || to < 0)
        return false;
    // The move target is the row before which the item lands, so a move downwards passes toRow +
    // 1; example: row 1 to row 3 passes 4.
    beginMoveRows(QModelIndex(), fromRow, fromRow, QModelIndex(), toRow < fromRow ? toRow : toRow + 1);
    // This moves positions in the included names; the resort that follows orders the rows by the
    // new positions.
    m_included.move(from, to);
    endMoveRows();
    resort();
    save();
    return true;
}

void FilteredSeriesList::resetLayout()
{
    // Nothing is saved, so the stored layout still stands for the next load.
    m_included.clear();
    invalidateFilter();
    resort();
}

void FilteredSeriesList::loadCustomLayout(const QUrl& filepath)
{
    const std::optional<kest::Value> document = layoutStorage::readFile(filepath);
    if (!document)
        return;
    const kest::Value charts = document->get(kest::Value::fromStatic("charts"));
    bool valid = document->isMap() && charts.isList();
    // A layout file must be a map whose "charts" entry is a list of strings; the loop reads
    // entries 1 through size.
    for (int i = 1; valid && i <= charts.size(); ++i)
        valid = charts.at(i).isString();
    if (!valid) {
        layoutStorage::warnUnexpected(filepath);
        return;
    }
    // The names are checked against the source but are not saved to preferences here.
    apply(charts);
}

#include "charts/TelemetryLists.h"

#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"

#include <algorithm>

TelemetryObjectList::TelemetryObjectList(const Kind& kind, QObject* parent) : QAbstractListModel(parent), m_kind(kind)
{}

void TelemetryObjectList::setTelemetry(Telemetry* telemetry)
{
    if (telemetry == m_telemetry)
        return;
    if (m_telemetry != nullptr)
        disconnect(m_telemetry, nullptr, this, nullptr);
    beginResetModel();
    m_telemetry = telemetry;
    m_items.clear();
    if (telemetry != nullptr) {
        QList<int> ids = (telemetry->*m_kind.ids)();
        std::sort(ids.begin(), ids.end());
        for (int id : ids) {
            if (QObject* item = m_kind.find(telemetry, id))
                m_items.append(item);
        }
        connect(telemetry, m_kind.added, this, &TelemetryObjectList::insertItem);
        connect(telemetry, &QObject::destroyed, this, [this](QObject* gone) {
            if (gone == m_telemetry)
                setTelemetry(nullptr);
        });
    }
    endResetModel();
    emit telemetryChanged();
}

void TelemetryObjectList::insertItem(int id)
{
    QObject* item = m_telemetry != nullptr ? m_kind.find(m_telemetry, id) : nullptr;
    if (item == nullptr)
        return;
    const int key = m_kind.idOf(item);
    const auto at = std::upper_bound(m_items.begin(), m_items.end(), key,
                                     [this](int k, const QObject* listed) { return k < m_kind.idOf(listed); });
    const int row = int(at - m_items.begin());
    beginInsertRows(QModelIndex(), row, row);
    m_items.insert(row, item);
    endInsertRows();
}

int TelemetryObjectList::rowCount(const QModelIndex&) const { return int(m_items.size()); }

namespace {

bool isObjectRole(int role)
{
    return role == Qt::DisplayRole || role == Qt::EditRole || role == TelemetryObjectList::ObjectRole;
}

} // namespace

QVariant TelemetryObjectList::data(const QModelIndex& index, int role) const
{
    if (index.column() != 0 || index.row() < 0 || index.row() >= m_items.size() || !isObjectRole(role))
        return {};
    return QVariant::fromValue(m_items.at(index.row()));
}

QVariant TelemetryObjectList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section != 0 || orientation != Qt::Horizontal || !isObjectRole(role))
        return {};
    return QString::fromLatin1(m_kind.header);
}

QHash<int, QByteArray> TelemetryObjectList::roleNames() const { return {{ObjectRole, QByteArray(m_kind.roleName)}}; }

namespace {

const TelemetryObjectList::Kind kParameters = {
    &Telemetry::parameterIds,
    [](const Telemetry* telemetry, int id) -> QObject* { return telemetry->findParameter(id); },
    [](const QObject* item) { return static_cast<const TelemetryParameter*>(item)->id(); },
    &Telemetry::parameterAdded,
    "parameter",
    "Parameter",
};

const TelemetryObjectList::Kind kSeries = {
    &Telemetry::seriesIds,
    [](const Telemetry* telemetry, int id) -> QObject* { return telemetry->findSeries(id); },
    [](const QObject* item) { return static_cast<const TelemetrySeries*>(item)->id(); },
    &Telemetry::seriesAdded,
    "series",
    "Series",
};

} // namespace

TelemetryParameterList::TelemetryParameterList(QObject* parent) : TelemetryObjectList(kParameters, parent) {}

TelemetrySeriesList::TelemetrySeriesList(QObject* parent) : TelemetryObjectList(kSeries, parent) {}

/*
 * Shows the parameters of one shown group over a TelemetryParameterList of the layout's telemetry.
 * A row is accepted when its parameter name is a member (ignoring case) and contains the layout's
 * name filter, and rows are ordered by member position. A move goes through the layout's
 * moveMember, which changes both the stored and the shown member lists and returns the new
 * members.
 */
#include "charts/ParameterGroupModel.h"

#include "charts/LayoutStorage.h"
#include "charts/ParameterLayoutModel.h"
#include "charts/TelemetryLists.h"
#include "session/TelemetryParameter.h"

ParameterGroupModel::ParameterGroupModel(ParameterLayoutModel* layout)
    : QSortFilterProxyModel(layout)
    , m_layout(layout)
    , m_parameters(new TelemetryParameterList(this))
{
    // The telemetry is set only once here; when the layout rebuilds, it deletes its group models
    // and makes new ones.
    m_parameters->setTelemetry(layout->telemetry());
    setSourceModel(m_parameters);
    // The filter text lives in the layout, so every group filters again when it changes.
    connect(layout, &ParameterLayoutModel::nameFilterChanged, this, [this] { invalidateFilter(); });
}

void ParameterGroupModel::setMembers(const QStringList& members)
{
    m_members = members;
    invalidateFilter();
    resort();
}

void ParameterGroupModel::resort()
{
    // Sorting on the column already sorted would not order again.
    sort(-1);
    sort(0, Qt::AscendingOrder);
}

QString ParameterGroupModel::nameAt(const QModelIndex& index) const
{
    // The source's display role holds the parameter object; any other value gives an empty name.
    const auto* parameter = qobject_cast<TelemetryParameter*>(index.data(Qt::DisplayRole).value<QObject*>());
    return parameter != nullptr ? parameter->nameText() : QString();
}

bool ParameterGroupModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QString name = nameAt(m_parameters->index(sourceRow, 0, sourceParent));
    // Rows without a name, or whose name is no member, are hidden before the name filter is
    // checked.
    if (name.isEmpty() || layoutStorage::positionIgnoringCase(m_members, name) < 0)
        return false;
    const QString filter = m_layout->nameFilter();
    return filter.isEmpty() || name.contains(filter, Qt::CaseInsensitive);
}

bool ParameterGroupModel::filterAcceptsColumn(int, const QModelIndex&) const { return true; }

bool ParameterGroupModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QString leftName = nameAt(left);
    const QString rightName = nameAt(right);
    const int a = layoutStorage::positionIgnoringCase(m_members, leftName);
    const int b = layoutStorage::positionIgnoringCase(m_members, rightName);
    // Members come before non-members, ordered by member position: with members ["b","a"], "b" is
    // at 0 and "a" at 1, so "b" sorts first; two non-members compare by case-insensitive UTF-8
    // text.
    if (a >= 0)
        return b < 0 || a < b;
    if (b >= 0)
        return false;
    return qstricmp(leftName.toUtf8().constData(), rightName.toUtf8().constData()) < 0;
}

bool ParameterGroupModel::moveParameter(int fromRow, int toRow)
{
    const int rows = rowCount();
    if (fromRow == toRow || fromRow < 0 || fromRow >= rows || toRow < 0 || toRow >= rows)
        return false;
    // By name: while the name filter hides rows, rows are no member positions.
    const QString from = nameAt(index(fromRow, 0));
    const QString to = nameAt(index(toRow, 0));
    // Qt expects the destination row in pre-move numbering, so a downward move adds one: moving
    // row 1 to row 3 passes 4.
    beginMoveRows(QModelIndex(), fromRow, fromRow, QModelIndex(), toRow >= fromRow ? toRow + 1 : toRow);
    m_members = m_layout->moveMember(this, from, to);
    endMoveRows();
    // Sorting again makes the rows follow the new member order.
    resort();
    return true;
}

#include "app/models/ListSelectionModel.h"

#include <algorithm>

ListSelectionModel::ListSelectionModel(QObject* parent) : QIdentityProxyModel(parent)
{
    // Connected before anyone else can connect, so that the flags are up to
    // date when views hear of a change.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, &ListSelectionModel::onAboutToBeReset);
    connect(this, &QAbstractItemModel::modelReset, this, &ListSelectionModel::onReset);
    connect(this, &QAbstractItemModel::rowsAboutToBeInserted, this, &ListSelectionModel::onAboutToInsert);
    connect(this, &QAbstractItemModel::rowsInserted, this, &ListSelectionModel::onInserted);
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ListSelectionModel::onAboutToRemove);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ListSelectionModel::onRemoved);
    connect(this, &QAbstractItemModel::rowsMoved, this, &ListSelectionModel::onMoved);
}

QVariant ListSelectionModel::data(const QModelIndex& index, int role) const
{
    if (role != RowSelectedRole)
        return QIdentityProxyModel::data(index, role);
    if (!index.isValid() || index.column() != 0)
        return {};
    const int row = index.row();
    return row < int(m_selected.size()) && m_selected[size_t(row)] != 0;
}

QVariant ListSelectionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == RowSelectedRole && section == 0 && orientation == Qt::Horizontal)
        return QStringLiteral("RowSelected");
    return QIdentityProxyModel::headerData(section, orientation, role);
}

QHash<int, QByteArray> ListSelectionModel::roleNames() const
{
    QHash<int, QByteArray> names = QIdentityProxyModel::roleNames();
    names.insert(RowSelectedRole, "rowSelected");
    return names;
}

QList<int> ListSelectionModel::selectedRows() const
{
    QList<int> rows;
    if (m_count == 0)
        return rows;
    rows.reserve(m_count);
    for (int r = m_first; r <= m_last; ++r)
        if (m_selected[size_t(r)])
            rows.append(r);
    return rows;
}

int ListSelectionModel::selectionFirstRow() const { return m_count > 0 ? m_first : -1; }

int ListSelectionModel::selectionLastRow() const { return m_count > 0 ? m_last : -1; }

// ---- operations ----

void ListSelectionModel::addSelection(int row, bool ranged)
{
    const int rows = int(m_selected.size());
    if (row < 0 || row >= rows)
        return;
    const int other = (ranged && m_anchor != -1) ? m_anchor : row;
    const int from = std::min(row, other);
    const int to = std::max(row, other);
    beginChange();
    for (int r = from; r <= to; ++r)
        if (!m_selected[size_t(r)])
            selectRow(r);
    m_anchor = row;
    reportRows(from, to);
    endChange();
}

void ListSelectionModel::clearSelection()
{
    m_anchor = -1;
    if (m_count == 0)
        return;
    const int from = m_first;
    const int to = m_last;
    beginChange();
    std::fill(m_selected.begin() + from, m_selected.begin() + to + 1, char(0));
    m_count = 0;
    m_first = kNoFirst;
    m_last = kNoLast;
    reportRows(from, to);
    endChange();
}

void ListSelectionModel::select(int row)
{
    clearSelection();
    addSelection(row, false);
}

void ListSelectionModel::selectAll()
{
    m_anchor = -1;
    const int rows = int(m_selected.size());
    if (m_count == rows)
        return;
    beginChange();
    int from = kNoFirst;
    int to = kNoLast;
    for (int r = 0; r < rows; ++r) {
        if (m_selected[size_t(r)])
            continue;
        m_selected[size_t(r)] = 1;
        from = std::min(from, r);
        to = r;
    }
    m_count = rows;
    m_first = 0;
    m_last = rows - 1;
    reportRows(from, to);
    endChange();
}

void ListSelectionModel::toggleSelection(int row)
{
    if (row >= 0 && row < int(m_selected.size()) && m_selected[size_t(row)])
        unselect(row);
    else
        addSelection(row, false);
}

void ListSelectionModel::unselect(int row)
{
    m_anchor = -1;
    if (row < 0 || row >= int(m_selected.size()) || !m_selected[size_t(row)])
        return;
    beginChange();
    unselectRow(row);
    reportRows(row, row);
    endChange();
}

// ---- the flags ----

void ListSelectionModel::selectRow(int row)
{
    m_selected[size_t(row)] = 1;
    m_count = std::min(m_count + 1, int(m_selected.size()));
    m_first = std::min(m_first, row);
    m_last = std::max(m_last, row);
}

void ListSelectionModel::unselectRow(int row)
{
    m_selected[size_t(row)] = 0;
    m_count = std::max(m_count - 1, 0);
    if (m_count == 0) {
        m_first = kNoFirst;
        m_last = kNoLast;
        return;
    }
    if (row == m_first)
        m_first = scanUp(row + 1, m_last);
    if (row == m_last)
        m_last = scanDown(row - 1, m_first);
}

int ListSelectionModel::scanUp(int from, int to) const
{
    for (int r = std::max(from, 0); r <= to && r < int(m_selected.size()); ++r)
        if (m_selected[size_t(r)])
            return r;
    return kNoFirst;
}

int ListSelectionModel::scanDown(int from, int to) const
{
    for (int r = std::min(from, int(m_selected.size()) - 1); r >= to && r >= 0; --r)
        if (m_selected[size_t(r)])
            return r;
    return kNoLast;
}

void ListSelectionModel::recomputeEnds()
{
    if (m_count == 0) {
        m_first = kNoFirst;
        m_last = kNoLast;
        return;
    }
    const int end = int(m_selected.size()) - 1;
    m_first = scanUp(0, end);
    m_last = scanDown(end, 0);
}

void ListSelectionModel::beginChange()
{
    m_allBefore = allRowsSelected();
    m_anyBefore = anyRowsSelected();
}

void ListSelectionModel::endChange()
{
    if (allRowsSelected() != m_allBefore)
        emit allRowsSelectedChanged();
    if (anyRowsSelected() != m_anyBefore)
        emit anyRowsSelectedChanged();
}

void ListSelectionModel::reportRows(int from, int to)
{
    if (from > to)
        return;
    emit dataChanged(index(from, 0), index(to, 0), {RowSelectedRole});
}

// ---- following the source ----

void ListSelectionModel::onAboutToBeReset()
{
    m_anchor = -1;
    m_selected.clear();
    m_count = 0;
    m_first = kNoFirst;
    m_last = kNoLast;
}

void ListSelectionModel::onReset()
{
    m_selected.assign(size_t(std::max(rowCount(), 0)), char(0));
    emit allRowsSelectedChanged();
    emit anyRowsSelectedChanged();
}

void ListSelectionModel::onAboutToInsert(const QModelIndex& parent, int, int)
{
    if (!parent.isValid())
        beginChange();
}

void ListSelectionModel::onInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int n = last - first + 1;
    if (m_anchor >= first)
        m_anchor += n;
    if (m_count > 0) {
        if (m_first >= first)
            m_first += n;
        if (m_last >= first)
            m_last += n;
    }
    m_selected.insert(m_selected.begin() + first, size_t(n), char(0));
    endChange();
}

void ListSelectionModel::onAboutToRemove(const QModelIndex& parent, int, int)
{
    if (!parent.isValid())
        beginChange();
}

void ListSelectionModel::onRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int n = last - first + 1;
    if (m_anchor >= first && m_anchor <= last)
        m_anchor = -1;
    else if (m_anchor > last)
        m_anchor -= n;

    // Only the selected rows inside the range leave the count; the ends are
    // found again among the rows that stay, which lie between the old ends.
    int removedSelected = 0;
    if (m_count > 0 && m_first <= last && m_last >= first)
        for (int r = std::max(first, m_first); r <= std::min(last, m_last); ++r)
            removedSelected += m_selected[size_t(r)] ? 1 : 0;
    m_selected.erase(m_selected.begin() + first, m_selected.begin() + last + 1);
    m_count = std::max(m_count - removedSelected, 0);
    if (m_count == 0) {
        m_first = kNoFirst;
        m_last = kNoLast;
    } else {
        const int oldFirst = m_first;
        const int oldLast = m_last;
        if (oldFirst > last)
            m_first = oldFirst - n;
        else if (oldFirst >= first)
            m_first = scanUp(first, oldLast - n);
        if (oldLast > last)
            m_last = oldLast - n;
        else if (oldLast >= first)
            m_last = scanDown(first - 1, m_first);
    }
    endChange();
}

void ListSelectionModel::onMoved(const QModelIndex& parent, int first, int last, const QModelIndex& destination,
                                 int row)
{
    if (parent.isValid() || destination.isValid())
        return;
    m_anchor = -1;
    auto begin = m_selected.begin();
    if (row > last) // the block goes down: it ends just before the old row `row`
        std::rotate(begin + first, begin + last + 1, begin + row);
    else if (row < first) // up: it starts at `row`
        std::rotate(begin + row, begin + first, begin + last + 1);
    recomputeEnds();
}

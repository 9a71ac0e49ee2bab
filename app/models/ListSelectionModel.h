#pragma once

// A multi-row selection over any list model, kept beside it rather than in
// it: an identity proxy that answers one more role, rowSelected, and offers
// the operations list views call on clicks and keys (a click selects one row,
// Shift+click adds the range from the anchor, Ctrl+click toggles, Ctrl+A
// selects all, losing focus clears). The console shows the session log
// through it; the overview page builds its tri-state box from
// allRowsSelected and anyRowsSelected.
//
// The flags follow the source's rows through inserts, removes, moves and
// resets; they are brought up to date as the proxy announces the finished
// change, so that a view reading rowSelected at any moment sees flags that
// belong to the rows it sees.

#include <QIdentityProxyModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <climits>
#include <vector>

class ListSelectionModel : public QIdentityProxyModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool allRowsSelected READ allRowsSelected NOTIFY allRowsSelectedChanged)
    Q_PROPERTY(bool anyRowsSelected READ anyRowsSelected NOTIFY anyRowsSelectedChanged)

public:
    enum Roles { RowSelectedRole = 512 };

    explicit ListSelectionModel(QObject* parent = nullptr);

    bool allRowsSelected() const { return m_count > 0 && m_count == int(m_selected.size()); }
    bool anyRowsSelected() const { return m_count > 0; }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The selected rows, ascending.
    Q_INVOKABLE QList<int> selectedRows() const;
    // The lowest and highest selected row; -1 while nothing is selected.
    Q_INVOKABLE int selectionFirstRow() const;
    Q_INVOKABLE int selectionLastRow() const;

public slots:
    // Selects the row, or with ranged the rows from the anchor to it; the
    // selection only grows, and the row becomes the anchor.
    void addSelection(int row, bool ranged = false);
    void clearSelection();
    // Exactly this row.
    void select(int row);
    void selectAll();
    void toggleSelection(int row);
    void unselect(int row);

signals:
    void allRowsSelectedChanged();
    void anyRowsSelectedChanged();

private:
    static constexpr int kNoFirst = INT_MAX;
    static constexpr int kNoLast = INT_MIN;

    void selectRow(int row);
    void unselectRow(int row);
    // The lowest (highest) set flag in [from, to], or the empty value.
    int scanUp(int from, int to) const;
    int scanDown(int from, int to) const;
    void recomputeEnds();

    // Every change records the two properties first and announces, at its
    // end, those that differ.
    void beginChange();
    void endChange();
    void reportRows(int from, int to);

    void onAboutToBeReset();
    void onReset();
    void onAboutToInsert(const QModelIndex& parent, int first, int last);
    void onInserted(const QModelIndex& parent, int first, int last);
    void onAboutToRemove(const QModelIndex& parent, int first, int last);
    void onRemoved(const QModelIndex& parent, int first, int last);
    void onMoved(const QModelIndex& parent, int first, int last, const QModelIndex& destination, int row);

    std::vector<char> m_selected; // one flag per row
    int m_count = 0;
    int m_first = kNoFirst;
    int m_last = kNoLast;
    int m_anchor = -1;
    // The properties at the start of the change under way.
    bool m_allBefore = false;
    bool m_anyBefore = false;
};

/*
 * Tests a selection proxy that adds a rowSelected role to the rows of a source list. The tests
 * cover which rows each selection call marks, the single dataChanged range it reports, when
 * allRowsSelected and anyRowsSelected fire, and where the anchor for ranged adds ends up. A
 * fixture builds the source, the model and its tester and holds signal spies. Table cases run
 * set-up steps, reset the spies, then run the step under test, so only that step's signals are
 * counted. Later tests edit the source and check that flags travel with their rows while the
 * anchor shifts or drops.
 */
#include "app/models/ListSelectionModel.h"

#include "tests/support/ModelTestSupport.h"
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Range = QPair<int, int>;

// Texts "row 0", "row 1", ..., which later tests use to tell which source row a flag sits on.
QStringList rowTexts(int rows)
{
    QStringList texts;
    for (int r = 0; r < rows; ++r)
        texts << QStringLiteral("row %1").arg(r);
    return texts;
}

// A selection over a string list the test edits, watched by Qt's model
// tester, with spies on the property signals and the rowSelected changes.
class SelectionFixture : public ::testing::Test
{
protected:
    // Replaces any earlier source and model, so each table case starts with no selection on a
    // fresh list of the given size.
    void make(int rows)
    {
        m_source = std::make_unique<QStringListModel>(rowTexts(rows));
        m_model = std::make_unique<ListSelectionModel>();
        m_model->setSourceModel(m_source.get());
        m_tester = modeltest::watch(m_model.get());
        resetSpies();
    }

    // Fresh spies start at zero; this is how a case counts only the signals of the step that
    // follows.
    void resetSpies()
    {
        m_all = std::make_unique<QSignalSpy>(m_model.get(), &ListSelectionModel::allRowsSelectedChanged);
        m_any = std::make_unique<QSignalSpy>(m_model.get(), &ListSelectionModel::anyRowsSelectedChanged);
        m_changed = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::dataChanged);
    }

    // The rows whose rowSelected role is true, read row by row through data.
    QList<int> flaggedRows() const
    {
        QList<int> rows;
        for (int r = 0; r < m_model->rowCount(); ++r)
            if (m_model->data(m_model->index(r, 0), ListSelectionModel::RowSelectedRole).toBool())
                rows << r;
        return rows;
    }

    // Selected rows as the role shows them, checked against the queries.
    QList<int> selection() const
    {
        const QList<int> rows = flaggedRows();
        EXPECT_EQ(m_model->selectedRows(), rows);
        EXPECT_EQ(m_model->selectionFirstRow(), rows.isEmpty() ? -1 : rows.first());
        EXPECT_EQ(m_model->selectionLastRow(), rows.isEmpty() ? -1 : rows.last());
        EXPECT_EQ(m_model->anyRowsSelected(), !rows.isEmpty());
        // With zero rows the selection is empty, so allRowsSelected must be false there rather
        // than vacuously true.
        EXPECT_EQ(m_model->allRowsSelected(), !rows.isEmpty() && rows.size() == m_model->rowCount());
        return rows;
    }

    // The (first, last) rows of each data change, each checked to be one
    // column of rowSelected only.
    QList<Range> changes() const
    {
        QList<Range> result;
        for (const auto& args : *m_changed) {
            const auto from = args.at(0).value<QModelIndex>();
            const auto to = args.at(1).value<QModelIndex>();
            EXPECT_EQ(from.column(), 0);
            EXPECT_EQ(to.column(), 0);
            EXPECT_EQ(args.at(2).value<QList<int>>(), QList<int>{ListSelectionModel::RowSelectedRole});
            result.append({from.row(), to.row()});
        }
        return result;
    }

    // The anchor, seen from outside: a ranged addSelection of a probe row
    // reports the rows from the anchor to the probe, or the probe alone.
    // Changes the selection; call it last.
    int anchorSeenFrom(int probe)
    {
        // Only the probe's own change is wanted, so earlier data changes are dropped first.
        m_changed->clear();
        m_model->addSelection(probe, true);
        const QList<Range> reported = changes();
        // -2 marks any other report, such as none at all, and matches no expected anchor.
        if (reported.size() != 1)
            return -2;
        // A lone probe row means there was no anchor. An anchor on the probe row itself would read
        // the same way, so cases never expect the probed row as anchor.
        if (reported.first() == Range(probe, probe))
            return -1;
        // The anchor is the end that is not the probe: anchor 2 probed from 9 reports (2, 9) and
        // gives 2; anchor 6 probed from 0 reports (0, 6) and gives 6.
        return reported.first().first == probe ? reported.first().second : reported.first().first;
    }

    std::unique_ptr<QStringListModel> m_source;
    std::unique_ptr<ListSelectionModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<QSignalSpy> m_all, m_any, m_changed;
};

using Step = std::function<void(ListSelectionModel&)>;

// Each factory captures its row by value, so a Step can sit in a case table and be applied later
// to whichever model make built.
Step add(int row, bool ranged = false)
{
    return [=](ListSelectionModel& m) { m.addSelection(row, ranged); };
}
Step selectOnly(int row)
{
    return [=](ListSelectionModel& m) { m.select(row); };
}
Step toggle(int row)
{
    return [=](ListSelectionModel& m) { m.toggleSelection(row); };
}
Step unselect(int row)
{
    return [=](ListSelectionModel& m) { m.unselect(row); };
}
Step all()
{
    return [](ListSelectionModel& m) { m.selectAll(); };
}
Step none()
{
    return [](ListSelectionModel& m) { m.clearSelection(); };
}

TEST_F(SelectionFixture, OperationsFollowTheirAnchorAndReportOneRange)
{
    struct Case {
        const char* name;
        int rows;
        std::vector<Step> before;
        Step step;
        QList<int> selected;
        QList<Range> reported;
        int allSignals;
        int anySignals;
        int anchor; // -1 for none; probed from the last row, so never rows - 1
    };
    // Ranged adds span from the anchor to the row and move the anchor there, reporting the whole
    // span even over rows already selected. A plain add also makes its row the anchor. Toggling
    // off or unselecting drops the anchor even when nothing changed. Select all and clear report
    // the span from the first to the last row they change and leave no anchor. Out-of-range rows
    // change nothing, except that unselect still drops the anchor and select still clears first.
    const Case cases[] = {
        {"ranged add without an anchor", 10, {}, add(5, true), {5}, {{5, 5}}, 0, 1, 5},
        {"ranged add from the anchor", 10, {selectOnly(2)}, add(6, true), {2, 3, 4, 5, 6}, {{2, 6}}, 0, 0, 6},
        {"ranged add back inside keeps the rows",
         10,
         {selectOnly(2), add(6, true)},
         add(4, true),
         {2, 3, 4, 5, 6},
         {{4, 6}},
         0,
         0,
         4},
        {"ranged add downwards", 10, {add(7)}, add(3, true), {3, 4, 5, 6, 7}, {{3, 7}}, 0, 0, 3},
        {"plain add grows the selection", 10, {add(1)}, add(4), {1, 4}, {{4, 4}}, 0, 0, 4},
        // select is a clear and then an add: each tells its own change.
        {"select replaces", 10, {add(1), add(3)}, selectOnly(5), {5}, {{1, 3}, {5, 5}}, 0, 2, 5},
        {"toggle of a selected row clears the anchor", 10, {add(3)}, toggle(3), {}, {{3, 3}}, 0, 1, -1},
        {"toggle of an unselected row makes it the anchor", 10, {selectOnly(2)}, toggle(4), {2, 4}, {{4, 4}}, 0, 0, 4},
        {"unselect of an unselected row clears the anchor", 10, {selectOnly(2)}, unselect(5), {2}, {}, 0, 0, -1},
        {"unselect of the first row", 10, {add(2), add(5), add(8)}, unselect(2), {5, 8}, {{2, 2}}, 0, 0, -1},
        {"unselect of the last row", 10, {add(2), add(5), add(7)}, unselect(7), {2, 5}, {{7, 7}}, 0, 0, -1},
        {"selecting the last unselected row", 3, {add(0), add(2)}, add(1), {0, 1, 2}, {{1, 1}}, 1, 0, 1},
        {"select all reports the new rows",
         10,
         {add(0), add(1)},
         all(),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {{2, 9}},
         1,
         0,
         -1},
        {"select all around a selection",
         10,
         {add(3), add(5)},
         all(),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {{0, 9}},
         1,
         0,
         -1},
        {"select all from nothing", 4, {}, all(), {0, 1, 2, 3}, {{0, 3}}, 1, 1, -1},
        {"select all when all are selected", 3, {add(0), add(2, true)}, all(), {0, 1, 2}, {}, 0, 0, -1},
        {"clear reports the selected span", 10, {add(3), add(6)}, none(), {}, {{3, 6}}, 0, 1, -1},
        {"clear of everything", 3, {all()}, none(), {}, {{0, 2}}, 1, 1, -1},
        {"clear of nothing", 10, {add(3), unselect(3)}, none(), {}, {}, 0, 0, -1},
        // Out of range.
        {"add before the first row", 10, {add(3)}, add(-1), {3}, {}, 0, 0, 3},
        {"ranged add past the end keeps the anchor", 10, {add(3)}, add(10, true), {3}, {}, 0, 0, 3},
        {"select past the end leaves nothing", 10, {add(3)}, selectOnly(10), {}, {{3, 3}}, 0, 1, -1},
        {"toggle before the first row", 10, {add(3)}, toggle(-1), {3}, {}, 0, 0, 3},
        {"unselect past the end clears the anchor", 10, {add(3)}, unselect(10), {3}, {}, 0, 0, -1},
        {"operations on no rows", 0, {add(0), all(), toggle(0)}, selectOnly(0), {}, {}, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.rows);
        for (const Step& step : c.before)
            step(*m_model);
        // Spies are reset after the set-up steps, so the counts below belong to c.step alone.
        resetSpies();
        c.step(*m_model);
        EXPECT_EQ(selection(), c.selected);
        EXPECT_EQ(changes(), c.reported);
        EXPECT_EQ(m_all->count(), c.allSignals);
        EXPECT_EQ(m_any->count(), c.anySignals);
        // With no rows there is nothing to probe; anchorSeenFrom alters the selection, so it runs
        // after every other check.
        if (c.rows > 0) {
            EXPECT_EQ(anchorSeenFrom(c.rows - 1), c.anchor);
        }
    }
}

TEST_F(SelectionFixture, EmptySelectionQueries)
{
    make(5);
    EXPECT_TRUE(m_model->selectedRows().isEmpty());
    EXPECT_EQ(m_model->selectionFirstRow(), -1);
    EXPECT_EQ(m_model->selectionLastRow(), -1);
    EXPECT_FALSE(m_model->anyRowsSelected());
    EXPECT_FALSE(m_model->allRowsSelected());
}

TEST_F(SelectionFixture, RoleNamesHeaderAndPassThrough)
{
    make(3);
    m_model->addSelection(1);
    const QHash<int, QByteArray> names = m_model->roleNames();
    // 512 is the role number this test uses for rowSelected, read back through roleNames.
    EXPECT_EQ(names.value(512), QByteArray("rowSelected"));
    EXPECT_EQ(names.value(Qt::DisplayRole), QByteArray("display")); // the source's names stay
    // Only column 0 of the horizontal header answers "RowSelected"; the vertical header and other
    // sections come from the source.
    EXPECT_EQ(m_model->headerData(0, Qt::Horizontal, 512), QVariant(QStringLiteral("RowSelected")));
    EXPECT_EQ(m_model->headerData(0, Qt::Vertical, 512), m_source->headerData(0, Qt::Vertical, 512));
    EXPECT_FALSE(m_model->headerData(1, Qt::Horizontal, 512).toString() == QStringLiteral("RowSelected"));

    EXPECT_EQ(m_model->data(m_model->index(1, 0), Qt::DisplayRole), QVariant(QStringLiteral("row 1")));
    EXPECT_EQ(m_model->data(m_model->index(1, 0), 512), QVariant(true));
    EXPECT_EQ(m_model->data(m_model->index(2, 0), 512), QVariant(false));
    EXPECT_FALSE(m_model->data(QModelIndex(), 512).isValid());
}

TEST_F(SelectionFixture, InsertingIntoAFullSelection)
{
    make(4);
    m_model->selectAll();
    resetSpies();
    // The new row 2 comes unselected, so four of four become rows 0, 1, 3, 4 of five:
    // allRowsSelected flips once, anyRowsSelected stays, and the insert reports no dataChanged.
    ASSERT_TRUE(m_source->insertRows(2, 1));
    EXPECT_EQ(selection(), (QList<int>{0, 1, 3, 4}));
    EXPECT_FALSE(m_model->allRowsSelected());
    EXPECT_EQ(m_all->count(), 1);
    EXPECT_EQ(m_any->count(), 0);
    EXPECT_TRUE(m_changed->isEmpty());
}

TEST_F(SelectionFixture, InsertedRowsShiftTheSelectionAndTheAnchor)
{
    struct Case {
        int at;
        int count;
        QList<int> selected;
        int anchor;
    };
    // Rows 3 and 6 selected, anchor 6.
    const Case cases[] = {
        {0, 2, {5, 8}, 8}, {3, 1, {4, 7}, 7}, {4, 3, {3, 9}, 9},
        {6, 1, {3, 7}, 7}, {7, 2, {3, 6}, 6}, {10, 2, {3, 6}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        make(10);
        m_model->addSelection(3);
        m_model->addSelection(6);
        resetSpies();
        // Rows at or after the insert point move down by count, and the anchor with them: one row
        // at 3 moves 3 to 4 and 6 to 7, while inserting at 7 or at the end (10) moves neither.
        ASSERT_TRUE(m_source->insertRows(c.at, c.count));
        EXPECT_EQ(selection(), c.selected);
        EXPECT_EQ(m_all->count(), 0);
        EXPECT_EQ(m_any->count(), 0);
        // Row 0 is never selected in these cases, so the reported range runs from 0 to the anchor.
        EXPECT_EQ(anchorSeenFrom(0), c.anchor);
    }
}

TEST_F(SelectionFixture, RemovedRowsTakeTheirFlagsAlong)
{
    struct Case {
        const char* name;
        QList<int> before; // added in this order; the last is the anchor
        int from, count;
        QList<int> selected;
        int anchor;
        int allSignals, anySignals;
    };
    // Twenty rows, probed for the anchor from row 0 of what is left.
    const Case cases[] = {
        {"rows before the selection", {10, 12}, 0, 5, {5, 7}, 7, 0, 0},
        {"the first selected row", {4, 8, 9}, 3, 3, {5, 6}, 6, 0, 0},
        {"the last selected row and the anchor", {4, 8, 9}, 9, 2, {4, 8}, -1, 0, 0},
        {"a row in the middle", {4, 8, 9}, 8, 1, {4, 8}, 8, 0, 0},
        {"the first selected row before a gap", {9, 4}, 3, 3, {6}, -1, 0, 0},
        {"the last selected row after a gap", {4, 9}, 7, 3, {4}, -1, 0, 0},
        {"every selected row", {4, 5}, 2, 10, {}, -1, 0, 1},
        {"rows after the selection", {4, 5}, 10, 5, {4, 5}, 5, 0, 0},
        {"the unselected rest",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
         14,
         6,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
         13,
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(20);
        for (int row : c.before)
            m_model->addSelection(row);
        resetSpies();
        // Removing the anchor's row drops the anchor; removing rows before it shifts it up, as 9
        // becomes 8 when row 8 goes. No removal reports dataChanged. The any signal fires only
        // when the last selected row goes; the all signal fires only when the remaining rows are
        // all selected, as fourteen of fourteen after six unselected rows of twenty go.
        ASSERT_TRUE(m_source->removeRows(c.from, c.count));
        EXPECT_EQ(selection(), c.selected);
        EXPECT_EQ(m_all->count(), c.allSignals);
        EXPECT_EQ(m_any->count(), c.anySignals);
        EXPECT_TRUE(m_changed->isEmpty());
        // In the last case row 0 is itself selected, and the ranged add still reports the span
        // from it to anchor 13.
        EXPECT_EQ(anchorSeenFrom(0), c.anchor);
    }
}

TEST_F(SelectionFixture, RemovingEveryRowOfAFullSelection)
{
    make(3);
    m_model->selectAll();
    resetSpies();
    // All rows go, so both properties turn false: an empty selection never counts as all selected.
    ASSERT_TRUE(m_source->removeRows(0, 3));
    EXPECT_EQ(selection(), QList<int>());
    EXPECT_EQ(m_all->count(), 1);
    EXPECT_EQ(m_any->count(), 1);
}

TEST_F(SelectionFixture, MovedRowsKeepTheirFlagsAndDropTheAnchor)
{
    struct Case {
        int from, count, to;
        QList<int> selected;
    };
    // Ten rows, rows 1, 2 and 6 selected.
    const Case cases[] = {
        {1, 2, 8, {4, 6, 7}},  // down: 1 and 2 land before old row 8
        {6, 1, 0, {0, 2, 3}},  // up to the top
        {5, 3, 1, {2, 4, 5}},  // rows 5..7 before row 1
        {0, 1, 10, {0, 1, 5}}, // the first row to the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        make(10);
        m_model->addSelection(1);
        m_model->addSelection(2);
        m_model->addSelection(6);
        resetSpies();
        // moveRows places the block before the destination row of the unmoved order: moving rows 1
        // and 2 to 8 gives 0, 3, 4, 5, 6, 7, 1, 2, 8, 9, putting the flags at 4, 6 and 7.
        ASSERT_TRUE(m_source->moveRows(QModelIndex(), c.from, c.count, QModelIndex(), c.to));
        EXPECT_EQ(selection(), c.selected);
        // The flags went with their rows.
        for (int r : c.selected)
            EXPECT_TRUE(
                QList<QString>({"row 1", "row 2", "row 6"}).contains(m_model->data(m_model->index(r, 0)).toString()))
                << r;
        EXPECT_EQ(m_all->count(), 0);
        EXPECT_EQ(m_any->count(), 0);
        // Every move leaves no anchor; row 9 is unselected after each of these moves, so the probe
        // reports itself alone.
        EXPECT_EQ(anchorSeenFrom(9), -1);
    }
}

TEST_F(SelectionFixture, AResetEmptiesTheSelectionAndEmitsBothSignals)
{
    for (bool withSelection : {false, true}) {
        SCOPED_TRACE(withSelection);
        make(5);
        if (withSelection)
            m_model->addSelection(2);
        resetSpies();
        // The reset empties the selection and emits both property signals even when nothing was
        // selected before, as the pass without a selection shows.
        m_source->setStringList(rowTexts(7));
        EXPECT_EQ(m_model->rowCount(), 7);
        EXPECT_EQ(selection(), QList<int>());
        EXPECT_EQ(m_all->count(), 1);
        EXPECT_EQ(m_any->count(), 1);
        EXPECT_EQ(anchorSeenFrom(6), -1);
    }
}

TEST_F(SelectionFixture, ANewSourceStartsWithoutSelection)
{
    make(5);
    m_model->selectAll();
    QStringListModel other(rowTexts(2));
    resetSpies();
    // Switching sources drops the full selection and emits both signals before the new source's
    // rows are seen.
    m_model->setSourceModel(&other);
    EXPECT_EQ(m_model->rowCount(), 2);
    EXPECT_EQ(selection(), QList<int>());
    EXPECT_EQ(m_all->count(), 1);
    EXPECT_EQ(m_any->count(), 1);
    m_model->selectAll();
    EXPECT_EQ(selection(), (QList<int>{0, 1}));
    m_model->setSourceModel(nullptr); // before `other` goes
}

// A view that reads rowSelected while a change is announced must see flags
// that belong to the rows it sees at that moment.
TEST_F(SelectionFixture, FlagsMatchTheRowsWhileChangesAreAnnounced)
{
    make(6);
    m_model->addSelection(1);
    m_model->addSelection(4);
    QList<QStringList> seen;
    // Collects, at each notice, the texts of the rows flagged at that moment; a flag read off a
    // row other than its own would show up as a wrong text.
    const auto look = [&] {
        QStringList texts;
        for (int r = 0; r < m_model->rowCount(); ++r)
            if (m_model->data(m_model->index(r, 0), 512).toBool())
                texts << m_model->data(m_model->index(r, 0)).toString();
        seen << texts;
    };
    QObject::connect(m_model.get(), &QAbstractItemModel::rowsAboutToBeRemoved, m_model.get(), look);
    QObject::connect(m_model.get(), &QAbstractItemModel::rowsRemoved, m_model.get(), look);
    QObject::connect(m_model.get(), &QAbstractItemModel::rowsAboutToBeInserted, m_model.get(), look);
    QObject::connect(m_model.get(), &QAbstractItemModel::rowsInserted, m_model.get(), look);
    // Before the removal both flagged rows are still there; afterwards only "row 4". The three
    // rows inserted at the top must carry row 4's flag down with it, so both insert notices still
    // see "row 4" and no empty new row.
    ASSERT_TRUE(m_source->removeRows(0, 2));
    ASSERT_TRUE(m_source->insertRows(0, 3));
    const QStringList both = {"row 1", "row 4"};
    const QStringList last = {"row 4"};
    EXPECT_EQ(seen, (QList<QStringList>{both, last, last, last}));
}

} // namespace

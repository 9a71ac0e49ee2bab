/*
 * Checks a proxy model that passes on only the first rows of its source, up to a row limit. The
 * tests cover which rows come out for each limit and that the limit starts at one. They check that
 * setting the limit emits rowsLimitChanged only when the value differs, and that the shown rows
 * stay the source's first ones through inserts, removals, moves, resets and a change of source.
 * Each test attaches Qt's model tester before the source is set, so the signals sent while it is
 * set are checked too.
 */
#include "app/models/LimitedRowsModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Texts "0", "1", ... up to rows - 1, so each shown text names its source row; zero rows gives an
// empty list.
QStringList numbered(int rows)
{
    QStringList texts;
    for (int r = 0; r < rows; ++r)
        texts << QString::number(r);
    return texts;
}

QStringList shown(const QAbstractItemModel& model)
{
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r)
        texts << model.data(model.index(r, 0)).toString();
    return texts;
}

TEST(LimitedRowsModel, PassesTheFirstRowsInSourceOrder)
{
    struct Case {
        int sourceRows;
        int limit;
        QStringList rows;
    };
    // Covers fewer source rows than the limit (2 of 3, all shown), exactly the limit, an empty
    // source, and a zero or negative limit, both of which show nothing.
    const Case cases[] = {
        {2, 3, {"0", "1"}}, {10, 3, {"0", "1", "2"}}, {3, 3, {"0", "1", "2"}}, {0, 3, {}}, {10, 0, {}}, {10, -2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceRows << " rows, limit " << c.limit);
        QStringListModel source(numbered(c.sourceRows));
        LimitedRowsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The limit is set before there is any source, so it must still hold once the source
        // arrives.
        model.setRowsLimit(c.limit);
        model.setSourceModel(&source);
        EXPECT_EQ(shown(model), c.rows);
    }
}

TEST(LimitedRowsModel, OneRowUntilTold)
{
    QStringListModel source(numbered(4));
    LimitedRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setSourceModel(&source);
    EXPECT_EQ(model.rowsLimit(), 1);
    EXPECT_EQ(shown(model), QStringList({"0"}));
}

TEST(LimitedRowsModel, ALaterLimitAppliesAtOnce)
{
    QStringListModel source(numbered(10));
    LimitedRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setSourceModel(&source);
    QSignalSpy changed(&model, &LimitedRowsModel::rowsLimitChanged);

    model.setRowsLimit(3);
    EXPECT_EQ(shown(model), QStringList({"0", "1", "2"}));
    // The same limit again emits nothing: after 3, 3, 5, 2 the spy holds three signals, for 1 to
    // 3, 3 to 5 and 5 to 2.
    model.setRowsLimit(3);
    EXPECT_EQ(changed.count(), 1);
    model.setRowsLimit(5);
    EXPECT_EQ(shown(model), QStringList({"0", "1", "2", "3", "4"}));
    model.setRowsLimit(2);
    EXPECT_EQ(shown(model), QStringList({"0", "1"}));
    EXPECT_EQ(changed.count(), 3);
}

// The rows shown are the first of the source also after rows come, go or
// move in front of them: a recent item added at the top pushes the third row
// out of view.
TEST(LimitedRowsModel, FollowsRowsThatShiftInTheSource)
{
    struct Case {
        const char* name;
        std::function<bool(QStringListModel&)> change;
        QStringList rows;
    };
    // Each change runs on eight rows "0".."7" under a limit of 3. insertRows adds empty texts,
    // hence the "" entries; moving row 0 to destination 6 places it before old row 6, leaving "1",
    // "2", "3" on top; the reset leaves two rows, fewer than the limit.
    const Case cases[] = {
        {"insert at the top",
         [](QStringListModel& m) { return m.insertRows(0, 1) && m.setData(m.index(0, 0), QStringLiteral("new")); },
         {"new", "0", "1"}},
        {"insert in the middle", [](QStringListModel& m) { return m.insertRows(1, 2); }, {"0", "", ""}},
        {"insert after the limit", [](QStringListModel& m) { return m.insertRows(5, 1); }, {"0", "1", "2"}},
        {"remove the top", [](QStringListModel& m) { return m.removeRows(0, 1); }, {"1", "2", "3"}},
        {"remove inside", [](QStringListModel& m) { return m.removeRows(1, 3); }, {"0", "4", "5"}},
        {"remove after the limit", [](QStringListModel& m) { return m.removeRows(4, 2); }, {"0", "1", "2"}},
        {"move a later row to the top",
         [](QStringListModel& m) { return m.moveRows(QModelIndex(), 5, 1, QModelIndex(), 0); },
         {"5", "0", "1"}},
        {"move the top row away",
         [](QStringListModel& m) { return m.moveRows(QModelIndex(), 0, 1, QModelIndex(), 6); },
         {"1", "2", "3"}},
        {"reset",
         [](QStringListModel& m) {
             m.setStringList({"a", "b"});
             return true;
         },
         {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringListModel source(numbered(8));
        LimitedRowsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRowsLimit(3);
        model.setSourceModel(&source);
        ASSERT_TRUE(c.change(source));
        EXPECT_EQ(shown(model), c.rows);
    }
}

TEST(LimitedRowsModel, ANewSourceIsFollowed)
{
    QStringListModel first(numbered(5));
    QStringListModel second({"a", "b", "c", "d"});
    LimitedRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRowsLimit(2);
    model.setSourceModel(&first);
    // The second source replaces the first under the same limit of 2, and the later removal shows
    // the model now listens to the second one.
    model.setSourceModel(&second);
    EXPECT_EQ(shown(model), QStringList({"a", "b"}));
    ASSERT_TRUE(second.removeRows(0, 1));
    EXPECT_EQ(shown(model), QStringList({"b", "c"}));
    model.setSourceModel(nullptr);
}

} // namespace

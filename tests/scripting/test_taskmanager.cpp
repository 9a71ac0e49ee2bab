/*
 * Checks that a new TaskManager acts as an empty item model and that only a full abort puts it
 * into the closing state. The first test checks the five custom roles from 256, their names and
 * the horizontal headers, with a model tester watching the whole time. The second test checks that
 * abortSession, with or without waiting, leaves isClosing false, and that abortAll sets it and a
 * second call keeps it set.
 */
#include "scripting/TaskManager.h"

#include "tests/support/MessageCapture.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace {

TEST(TaskManager, AnEmptyModelWithItsRolesAndHeaders)
{
    MessageCapture quiet;
    TaskManager manager;
    // Fatal mode stops the run at the first model consistency fault the tester finds while this
    // test runs.
    QAbstractItemModelTester tester(&manager, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(manager.rowCount(), 0);
    // Row 0 does not exist in an empty model, so its data must be an invalid QVariant.
    EXPECT_FALSE(manager.data(manager.index(0), 256).isValid());
    EXPECT_EQ(manager.roleNames(),
              (QHash<int, QByteArray>{
                  {256, "taskId"}, {257, "taskName"}, {258, "sessionId"}, {259, "startTime"}, {260, "progress"}}));
    const struct {
        int role;
        const char* header;
    } headers[] = {{256, "Task Id"},  {257, "Task Name"},           {258, "Session Id"},      {259, "Start Time"},
                   {260, "Progress"}, {Qt::DisplayRole, "Task Id"}, {Qt::EditRole, "Task Id"}};
    for (const auto& h : headers)
        EXPECT_EQ(manager.headerData(0, Qt::Horizontal, h.role).toString(), QString::fromUtf8(h.header)) << h.role;
    // Vertical headers, sections past 0 and roles not in the table all give an invalid QVariant.
    EXPECT_FALSE(manager.headerData(0, Qt::Vertical, 256).isValid());
    EXPECT_FALSE(manager.headerData(1, Qt::Horizontal, 256).isValid());
    EXPECT_FALSE(manager.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

TEST(TaskManager, AbortAllClosesOnceAndAbortSessionLeavesItOpen)
{
    TaskManager manager;
    EXPECT_FALSE(manager.isClosing());
    manager.abortSession(3, false);
    manager.abortSession(3, true); // nothing runs: nothing to wait for
    EXPECT_FALSE(manager.isClosing());
    manager.abortAll();
    EXPECT_TRUE(manager.isClosing());
    manager.abortAll();
    EXPECT_TRUE(manager.isClosing());
    EXPECT_EQ(manager.rowCount(), 0);
}

} // namespace

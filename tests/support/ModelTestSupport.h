#pragma once

// Helpers of the list model tests: Qt's model tester set to stop the test
// at the first broken rule, the texts of one role down a model, and the row
// ranges that change signals reported.

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QList>
#include <QPair>
#include <QSignalSpy>
#include <QStringList>

#include <memory>

namespace modeltest {

// Checks every change of the model while it lives; a broken rule is fatal.
inline std::unique_ptr<QAbstractItemModelTester> watch(QAbstractItemModel* model)
{
    return std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
}

// The role's value of every row of column 0, as text.
inline QStringList column(const QAbstractItemModel& model, int role)
{
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r)
        texts << model.data(model.index(r, 0), role).toString();
    return texts;
}

// The (first, last) rows of each signal a spy on rowsInserted, rowsRemoved
// or rowsAboutTo... caught, in order.
inline QList<QPair<int, int>> ranges(const QSignalSpy& spy)
{
    QList<QPair<int, int>> result;
    for (const auto& args : spy)
        result.append({args.at(1).toInt(), args.at(2).toInt()});
    return result;
}

} // namespace modeltest

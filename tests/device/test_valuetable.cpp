#include "device/ValueTable.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

namespace {

kest::Value str(const char* text) { return kest::Value::makeString(text); }

TEST(ValueTable, UnsetNamesReadNullAndNullIsNeverInserted)
{
    ValueTable table;
    QSignalSpy changed(&table, &ValueTable::valueChanged);
    EXPECT_TRUE(table.value(QStringLiteral("connection.password")).isNull());
    table.setValue(QStringLiteral("connection.password"), kest::Value());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(table.value(QStringLiteral("connection.password")).isNull());
}

// Each step writes one value and says whether valueChanged follows.
struct WriteStep {
    const char* name;
    kest::Value value;
    bool emits;
};

TEST(ValueTable, OnlyRealChangesAreStoredAndAnnounced)
{
    const WriteStep steps[] = {
        {"connection.pollInterval", kest::Value(int32_t(1000)), true},
        {"connection.pollInterval", kest::Value(int32_t(1000)), false},      // the same again
        {"connection.pollInterval", kest::Value::fromDouble(1000.0), false}, // 1000 and 1000.0 compare equal
        {"connection.pollInterval", kest::Value(int32_t(500)), true},
        {"Connection.pollInterval", kest::Value(int32_t(500)), true}, // names keep their case
        {"x", kest::Value::fromDouble(0.0), true},
        {"x", kest::Value::fromDouble(-0.0), true}, // different bits
        {"x", kest::Value(), true},                 // null over a value
        {"x", kest::Value(), false},
        {"x", str("back"), true},
    };
    ValueTable table;
    QSignalSpy changed(&table, &ValueTable::valueChanged);
    for (const WriteStep& step : steps) {
        const QString name = QString::fromUtf8(step.name);
        changed.clear();
        table.setValue(name, step.value);
        ASSERT_EQ(changed.count(), step.emits ? 1 : 0) << step.name;
        if (step.emits) {
            EXPECT_EQ(changed.at(0).at(0).toString(), name);
        }
    }
    EXPECT_EQ(table.value(QStringLiteral("connection.pollInterval")).toInt(0), 500);
    EXPECT_EQ(table.value(QStringLiteral("Connection.pollInterval")).toInt(0), 500);
    EXPECT_STREQ(table.value(QStringLiteral("x")).chars(), "back");
}

TEST(ValueTable, ListsGoInAndComeOutAsCopies)
{
    ValueTable table;
    kest::Value list = kest::Value::makeList(2);
    list.append(kest::Value(int32_t(1)), false);
    table.setValue(QStringLiteral("l"), list);

    list.append(kest::Value(int32_t(2)), false); // the caller's list, changed afterwards
    EXPECT_EQ(table.value(QStringLiteral("l")).size(), 1);

    kest::Value read = table.value(QStringLiteral("l"));
    read.append(kest::Value(int32_t(3)), false); // the reader's copy, changed
    EXPECT_EQ(table.value(QStringLiteral("l")).size(), 1);
}

// A receiver may use the table again from its slot: the signal comes after
// the mutex is released (a held mutex would deadlock here).
TEST(ValueTable, ReceiversMayUseTheTableAgain)
{
    ValueTable table;
    int seen = 0;
    QObject::connect(&table, &ValueTable::valueChanged, &table, [&](const QString& name) {
        seen = table.value(name).toInt(0);
        if (seen < 3)
            table.setValue(name, kest::Value(int32_t(seen + 1)));
    });
    table.setValue(QStringLiteral("n"), kest::Value(int32_t(1)));
    EXPECT_EQ(seen, 3);
}

TEST(ValueTable, AChangeOnAnotherThreadArrivesQueued)
{
    ValueTable table;
    QObject receiver; // lives on this (the GUI) thread
    QList<QString> received;
    QObject::connect(&table, &ValueTable::valueChanged, &receiver, [&](const QString& name) { received.append(name); });

    QThread* worker = QThread::create([&] { table.setValue(QStringLiteral("w"), kest::Value(true)); });
    worker->start();
    worker->wait();
    delete worker;
    // setValue has returned on the worker; the signal waits in this thread's queue.
    EXPECT_TRUE(received.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(received, QList<QString>{QStringLiteral("w")});
}

} // namespace

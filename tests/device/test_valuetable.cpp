#include "device/ValueTable.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

kest::Value str(const char* text) { return kest::Value::makeString(text); }

// Each step writes one value and says whether valueChanged follows and
// what the name reads afterwards (null when `reads` is null).
struct WriteStep {
    const char* name;
    kest::Value value;
    bool emits;
    kest::Value reads;
};

TEST(ValueTable, OnlyRealChangesAreStoredAndAnnounced)
{
    const kest::Value null;
    const WriteStep steps[] = {
        {"connection.password", null, false, null}, // null is never inserted
        {"connection.pollInterval", kest::Value(int32_t(1000)), true, kest::Value(int32_t(1000))},
        {"connection.pollInterval", kest::Value(int32_t(1000)), false, kest::Value(int32_t(1000))}, // the same again
        // 1000.0 compares equal to 1000: nothing changes, the integer stays.
        {"connection.pollInterval", kest::Value::fromDouble(1000.0), false, kest::Value(int32_t(1000))},
        {"connection.pollInterval", kest::Value(int32_t(500)), true, kest::Value(int32_t(500))},
        {"Connection.pollInterval", kest::Value(int32_t(500)), true, kest::Value(int32_t(500))}, // names keep case
        {"n", kest::Value(int32_t(1)), true, kest::Value(int32_t(1))},
        {"n", kest::Value::fromDouble(1.0), false, kest::Value(int32_t(1))},
        {"x", kest::Value::fromDouble(-0.0), true, kest::Value::fromDouble(-0.0)},
        {"x", kest::Value::fromDouble(0.0), true, kest::Value::fromDouble(0.0)}, // 0.0 over -0.0: other bits
        {"x", kest::Value::fromDouble(-0.0), true, kest::Value::fromDouble(-0.0)},
        {"x", null, true, null}, // null over a value: the name stays, holding null
        {"x", null, false, null},
        {"x", str("back"), true, str("back")},
        {"flag", kest::Value(true), true, kest::Value(true)},
        {"flag", kest::Value(int32_t(1)), true, kest::Value(int32_t(1))}, // a boolean is no number
    };
    ValueTable table;
    QSignalSpy changed(&table, &ValueTable::valueChanged);
    EXPECT_TRUE(table.value(QStringLiteral("never.set")).isNull());
    for (const WriteStep& step : steps) {
        const QString name = QString::fromUtf8(step.name);
        SCOPED_TRACE(step.name);
        changed.clear();
        table.setValue(name, step.value);
        ASSERT_EQ(changed.count(), step.emits ? 1 : 0);
        if (step.emits) {
            EXPECT_EQ(changed.at(0).at(0).toString(), name);
        }
        const kest::Value read = table.value(name);
        EXPECT_EQ(read.type(), step.reads.type());
        EXPECT_EQ(kest::Value::compare(read, step.reads), 0);
        if (step.reads.type() == kest::Value::TypeNumber) {
            EXPECT_EQ(std::signbit(read.toDouble(1)), std::signbit(step.reads.toDouble(1)));
        }
    }
    EXPECT_EQ(table.value(QStringLiteral("connection.pollInterval")).toInt(0), 500);
    EXPECT_EQ(table.value(QStringLiteral("Connection.pollInterval")).toInt(0), 500);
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

// The GUI thread and a port thread write at the same time. Each writes its
// own name with every value twice (half of the writes change something) and
// a shared flag that only ever holds true (one change, whoever comes first):
// every real change is announced once, on the writing thread.
TEST(ValueTable, TwoWritingThreadsAnnounceEveryRealChangeOnce)
{
    constexpr int kWrites = 10000;
    ValueTable table;
    std::atomic<int> ownChanges[2] = {0, 0};
    std::atomic<int> flagChanges{0};
    std::atomic<int> otherChanges{0};
    QObject::connect(
        &table, &ValueTable::valueChanged, &table,
        [&](const QString& name) {
            if (name == QLatin1String("own.0"))
                ++ownChanges[0];
            else if (name == QLatin1String("own.1"))
                ++ownChanges[1];
            else if (name == QLatin1String("flag"))
                ++flagChanges;
            else
                ++otherChanges;
        },
        Qt::DirectConnection);

    const auto writer = [&table](int index) {
        const QString own = QStringLiteral("own.%1").arg(index);
        for (int i = 0; i < kWrites; ++i) {
            table.setValue(own, kest::Value(int32_t(i / 2)));
            table.setValue(QStringLiteral("flag"), kest::Value(true));
            // Reads race the other thread's writes of its own name.
            const int other = table.value(QStringLiteral("own.%1").arg(1 - index)).toInt(0);
            ASSERT_GE(other, 0);
            ASSERT_LT(other, kWrites / 2);
        }
    };
    QThread* port = QThread::create(writer, 1);
    port->start();
    writer(0);
    port->wait();
    delete port;

    EXPECT_EQ(ownChanges[0].load(), kWrites / 2);
    EXPECT_EQ(ownChanges[1].load(), kWrites / 2);
    EXPECT_EQ(flagChanges.load(), 1);
    EXPECT_EQ(otherChanges.load(), 0);
    EXPECT_EQ(table.value(QStringLiteral("own.0")).toInt(-1), kWrites / 2 - 1);
    EXPECT_EQ(table.value(QStringLiteral("own.1")).toInt(-1), kWrites / 2 - 1);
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

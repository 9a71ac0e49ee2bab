#include "BenchRatio.h"
#include "app/models/ListSelectionModel.h"
#include "app/models/SessionLogProxyModel.h"
#include "session/Session.h"
#include "session/SessionLog.h"

#include <QCoreApplication>
#include <QIdentityProxyModel>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <memory>
#include <type_traits>
#include <vector>

// The console puts a long session log behind a verbosity filter and a row
// selection. Switching the level must cost about what Qt's own filter proxy
// costs for the same filter; keeping the selection beside the rows must not
// make the operations on it, or the source's own changes, much dearer than
// the same changes through a plain identity proxy.

namespace {

constexpr int kRows = 100000;
constexpr int kRemoved = 10000;
constexpr int kSelected = 1000;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// One session whose log holds kRows lines of levels 1, 2 and 3 mixed.
SessionLog& bigLog()
{
    static Session* session = [] {
        const QtMessageHandler previous = qInstallMessageHandler(quiet); // the log echoes each line
        auto* s = new Session(1);
        for (int i = 0; i < kRows; ++i)
            s->log()->append(QStringLiteral("line %1: 3.14159 Hz, 0x1f, ok").arg(i), 0, 1 + (i * 7 % 3));
        qInstallMessageHandler(previous);
        return s;
    }();
    return *session->log();
}

// Builds the proxy's mapping the way a view does: the count and the rows at
// both ends.
void touch(QAbstractItemModel& model)
{
    const int rows = model.rowCount();
    benchmark::DoNotOptimize(model.data(model.index(0, 0)));
    benchmark::DoNotOptimize(model.data(model.index(rows - 1, 0)));
}

void BM_SessionLogProxyVerbositySwitch(benchmark::State& state)
{
    SessionLogProxyModel proxy;
    proxy.setSourceModel(&bigLog());
    touch(proxy);
    int level = 2;
    for (auto _ : state) {
        level = level == 2 ? 3 : 2;
        proxy.setVerbosity(level);
        touch(proxy);
    }
}
BENCHMARK(BM_SessionLogProxyVerbositySwitch)->Unit(benchmark::kMillisecond);

// Qt's filter proxy with nothing but the same filter, switched the same way
// (a reset): what the log's own proxy adds to it.
class PlainVerbosityFilter : public QSortFilterProxyModel
{
public:
    void setLevel(int level)
    {
        beginResetModel();
        m_level = level;
        endResetModel();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        return sourceModel()->index(row, 0, parent).data(SessionLog::VerbosityRole).toInt() <= m_level;
    }

private:
    int m_level = 2;
};

void BM_PlainFilterProxyVerbositySwitchBaseline(benchmark::State& state)
{
    PlainVerbosityFilter proxy;
    proxy.setSourceModel(&bigLog());
    touch(proxy);
    int level = 2;
    for (auto _ : state) {
        level = level == 2 ? 3 : 2;
        proxy.setLevel(level);
        touch(proxy);
    }
}
BENCHMARK(BM_PlainFilterProxyVerbositySwitchBaseline)->Unit(benchmark::kMillisecond);

// For comparison only: Qt's filter proxy switched through its own filter
// update, which removes and inserts the changed rows range by range; over
// levels mixed line by line that is why the log's proxy resets instead.
void BM_QtFilterUpdateVerbositySwitch(benchmark::State& state)
{
    QSortFilterProxyModel proxy;
    proxy.setFilterRole(SessionLog::VerbosityRole);
    const QRegularExpression upTo2(QStringLiteral("^[0-2]$"));
    const QRegularExpression upTo3(QStringLiteral("^[0-3]$"));
    proxy.setFilterRegularExpression(upTo2);
    proxy.setSourceModel(&bigLog());
    touch(proxy);
    bool two = true;
    for (auto _ : state) {
        two = !two;
        proxy.setFilterRegularExpression(two ? upTo2 : upTo3);
        touch(proxy);
    }
}
BENCHMARK(BM_QtFilterUpdateVerbositySwitch)->Unit(benchmark::kMillisecond);

// ---- selection ----

// The baseline's source keeps the flags itself: selecting is a loop over its
// rows and one change report, seen through a plain identity proxy.
class FlaggedRows : public QAbstractListModel
{
public:
    explicit FlaggedRows(int rows) : m_flags(size_t(rows), char(0)) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_flags.size());
    }
    QVariant data(const QModelIndex& index, int) const override { return bool(m_flags[size_t(index.row())]); }
    void setAll(bool on)
    {
        int from = -1, to = -1;
        for (size_t r = 0; r < m_flags.size(); ++r) {
            if (bool(m_flags[r]) == on)
                continue;
            m_flags[r] = on;
            from = from < 0 ? int(r) : from;
            to = int(r);
        }
        if (from >= 0)
            emit dataChanged(index(from), index(to), {ListSelectionModel::RowSelectedRole});
    }

private:
    std::vector<char> m_flags;
};

void BM_SelectionSelectAllClear(benchmark::State& state)
{
    ListSelectionModel selection;
    selection.setSourceModel(&bigLog());
    for (auto _ : state) {
        selection.selectAll();
        selection.clearSelection();
    }
}
BENCHMARK(BM_SelectionSelectAllClear)->Unit(benchmark::kMicrosecond);

void BM_FlagsInSourceSelectAllClearBaseline(benchmark::State& state)
{
    FlaggedRows source(kRows);
    QIdentityProxyModel proxy;
    proxy.setSourceModel(&source);
    for (auto _ : state) {
        source.setAll(true);
        source.setAll(false);
    }
}
BENCHMARK(BM_FlagsInSourceSelectAllClearBaseline)->Unit(benchmark::kMicrosecond);

QStringList lines()
{
    QStringList texts;
    texts.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        texts << QStringLiteral("line %1").arg(i);
    return texts;
}

// The log itself never drops rows; a plain list stands in for the source.
template <typename Proxy>
void removeFrontRows(benchmark::State& state)
{
    static const QStringList texts = lines();
    for (auto _ : state) {
        state.PauseTiming();
        QStringListModel source(texts);
        Proxy proxy;
        proxy.setSourceModel(&source);
        if constexpr (std::is_same_v<Proxy, ListSelectionModel>) {
            // Every 100th row, so that a tenth of the selection goes.
            for (int i = 0; i < kSelected; ++i)
                proxy.addSelection(i * (kRows / kSelected));
        }
        state.ResumeTiming();
        source.removeRows(0, kRemoved);
        state.PauseTiming();
        proxy.setSourceModel(nullptr);
        state.ResumeTiming();
    }
}

void BM_SelectionRemoveFrontRows(benchmark::State& state) { removeFrontRows<ListSelectionModel>(state); }
BENCHMARK(BM_SelectionRemoveFrontRows)->Unit(benchmark::kMicrosecond);

void BM_IdentityProxyRemoveFrontRowsBaseline(benchmark::State& state) { removeFrontRows<QIdentityProxyModel>(state); }
BENCHMARK(BM_IdentityProxyRemoveFrontRowsBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

OSC_BENCH_RATIO("BM_SessionLogProxyVerbositySwitch", "BM_PlainFilterProxyVerbositySwitchBaseline", 1.5);
OSC_BENCH_RATIO("BM_SessionLogProxyVerbositySwitch", "BM_QtFilterUpdateVerbositySwitch", 0);
OSC_BENCH_RATIO("BM_SelectionSelectAllClear", "BM_FlagsInSourceSelectAllClearBaseline", 3.0);
OSC_BENCH_RATIO("BM_SelectionRemoveFrontRows", "BM_IdentityProxyRemoveFrontRowsBaseline", 3.0);

#include "BenchRatio.h"
#include "DevtestEnvironment.h"
#include "SimProcess.h"
#include "device/DeviceCreators.h"
#include "device/DevicePort.h"
#include "device/ValueTable.h"
#include "device/families/DeviceFamilies.h"
#include "qtvalue/QtValue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Many device ports, each polling its own simulated chip-scale clock over
// loopback TCP at the device test pack's shortest interval for the type
// (10 ms), against as many plain threads doing the same exchanges ("!^"
// and its line) on blocking sockets with the same simulators. The poll time
// of a unit is the gap between two of its telemetry lines. Each side runs
// once; the throughput benchmarks report seconds per poll over all units,
// the p99 ones the 99th percentile gap. OSC_BENCH_NIMB_UNITS (default 50)
// and OSC_BENCH_NIMB_SECONDS (default 60) change the size of the run.

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kIntervalMs = 10;

int fromEnvironment(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

int units() { return fromEnvironment("OSC_BENCH_NIMB_UNITS", 50); }
int seconds() { return fromEnvironment("OSC_BENCH_NIMB_SECONDS", 60); }

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_nimb_polling";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

struct Outcome {
    double pollsPerSecond = 0;
    double p99Ms = 0;
    bool valid = false;
};

// Line times in ms, one list per unit.
Outcome summarize(const std::vector<std::vector<qint64>>& lines, double elapsedSeconds)
{
    Outcome outcome;
    std::vector<qint64> gaps;
    size_t polls = 0;
    for (const auto& unit : lines) {
        polls += unit.size();
        for (size_t i = 1; i < unit.size(); ++i)
            gaps.push_back(unit[i] - unit[i - 1]);
    }
    if (gaps.empty() || elapsedSeconds <= 0)
        return outcome;
    const size_t at = std::min(gaps.size() - 1, gaps.size() * 99 / 100);
    std::nth_element(gaps.begin(), gaps.begin() + long(at), gaps.end());
    outcome.pollsPerSecond = double(polls) / elapsedSeconds;
    outcome.p99Ms = double(gaps[at]);
    outcome.valid = true;
    return outcome;
}

// The simulators both sides poll, started once.
struct Simulators {
    std::vector<std::unique_ptr<SimProcess>> list;
    bool ok = false;

    Simulators()
    {
        for (int i = 0; i < units(); ++i) {
            list.push_back(std::make_unique<SimProcess>());
            if (!list.back()->start(QStringLiteral("nimb"), SimProcess::Tcp))
                return;
        }
        ok = true;
    }
};

Simulators& simulators()
{
    static Simulators sims;
    return sims;
}

void spin(int ms)
{
    const QDeadlineTimer until(ms);
    while (!until.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

Outcome measurePorts()
{
    application();
    DevtestEnvironment environment; // the pack sets the shortest interval
    registerDeviceFamilies(installedDeviceCreators());
    Simulators& sims = simulators();
    if (!sims.ok || !environment.isValid())
        return Outcome();
    const size_t count = sims.list.size();
    std::vector<std::vector<qint64>> lines(count);
    std::vector<QSharedPointer<ValueTable>> tables;
    std::vector<DevicePort*> ports;
    int connected = 0;
    bool measuring = false;
    QObject receiver;
    for (size_t i = 0; i < count; ++i) {
        tables.push_back(QSharedPointer<ValueTable>::create());
        auto* port = new DevicePort(tables.back(), sims.list[i]->address(), 1, false);
        ports.push_back(port);
        QObject::connect(port, &DevicePort::connected, &receiver, [&connected] { ++connected; });
        QObject::connect(port, &DevicePort::valuesUpdated, &receiver,
                         [&lines, &measuring, i](const QDateTime& at, const QStringList& names, const QList<QtValue>&) {
                             if (measuring && !names.isEmpty())
                                 lines[i].push_back(at.toMSecsSinceEpoch());
                         });
        QMetaObject::invokeMethod(
            port, [port] { port->connectDevice(); }, Qt::QueuedConnection);
    }
    const QDeadlineTimer deadline(120000);
    while (connected < int(count) && !deadline.hasExpired())
        spin(20);
    for (const auto& table : tables)
        table->setValue(QStringLiteral("connection.pollInterval"), kest::Value(int32_t(kIntervalMs)));
    spin(500);
    measuring = true;
    const auto start = Clock::now();
    spin(seconds() * 1000);
    measuring = false;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // All stop at once; then each thread is waited for.
    std::vector<QThread*> portThreads;
    for (DevicePort* port : ports) {
        portThreads.push_back(port->thread());
        port->stop();
    }
    for (QThread* thread : portThreads) {
        thread->wait(QDeadlineTimer(10000));
        delete thread;
    }
    QCoreApplication::processEvents();
    return connected == int(count) ? summarize(lines, elapsed) : Outcome();
}

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A unit that stops answering ends the run instead of holding it.
    const timeval wait{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One exchange: the request out, bytes in until the line's CR LF.
bool exchange(int fd)
{
    static const char request[] = "!^\r\n";
    if (::write(fd, request, sizeof request - 1) != ssize_t(sizeof request - 1))
        return false;
    char buffer[512];
    char last = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        for (ssize_t i = 0; i < got; ++i) {
            if (last == '\r' && buffer[i] == '\n')
                return true;
            last = buffer[i];
        }
    }
}

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

Outcome measureThreads()
{
    Simulators& sims = simulators();
    if (!sims.ok)
        return Outcome();
    const size_t count = sims.list.size();
    std::vector<std::vector<qint64>> lines(count);
    std::atomic<bool> failed{false};
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            int fd = connectTo(sims.list[i]->port());
            if (fd < 0) {
                failed = true;
                return;
            }
            auto next = Clock::now();
            while (Clock::now() < end) {
                // A lost exchange is a missed poll, as for the ports; the
                // line is opened afresh so that a late reply cannot follow.
                if (exchange(fd)) {
                    lines[i].push_back(nowMs());
                } else {
                    ::close(fd);
                    fd = connectTo(sims.list[i]->port());
                    if (fd < 0) {
                        failed = true;
                        return;
                    }
                }
                next += std::chrono::milliseconds(kIntervalMs);
                const auto now = Clock::now();
                if (next < now)
                    next = now;
                std::this_thread::sleep_until(next);
            }
            ::close(fd);
        });
    }
    for (auto& thread : threads)
        thread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return failed ? Outcome() : summarize(lines, elapsed);
}

const Outcome& ports()
{
    static const Outcome outcome = measurePorts();
    return outcome;
}

const Outcome& threads()
{
    static const Outcome outcome = measureThreads();
    return outcome;
}

void report(benchmark::State& state, const Outcome& outcome, bool p99)
{
    for (auto _ : state) {
        if (!outcome.valid) {
            state.SkipWithError("the units did not all connect and poll");
            break;
        }
        state.SetIterationTime(p99 ? outcome.p99Ms / 1000.0 : 1.0 / outcome.pollsPerSecond);
        state.counters["polls_per_s"] = outcome.pollsPerSecond;
        state.counters["p99_ms"] = outcome.p99Ms;
    }
}

void BM_PortPolls(benchmark::State& state) { report(state, ports(), false); }
void BM_ThreadPollsBaseline(benchmark::State& state) { report(state, threads(), false); }
void BM_PortPollP99(benchmark::State& state) { report(state, ports(), true); }
void BM_ThreadPollP99Baseline(benchmark::State& state) { report(state, threads(), true); }

} // namespace

BENCHMARK(BM_PortPolls)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadPollsBaseline)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PortPollP99)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadPollP99Baseline)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// At least 0.7 times the baseline's polls per second: at most 1/0.7 of its
// time per poll. A p99 gap at most twice the baseline's.
OSC_BENCH_RATIO("BM_PortPolls/iterations:1/manual_time", "BM_ThreadPollsBaseline/iterations:1/manual_time", 1.43);
OSC_BENCH_RATIO("BM_PortPollP99/iterations:1/manual_time", "BM_ThreadPollP99Baseline/iterations:1/manual_time", 2.0);

#include "BenchRatio.h"
#include "RxLine.h"
#include "device/DeviceConnection.h"
#include "device/XModem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

// An XMODEM-1K transfer of a random image over a socat pty into lrzsz's
// "rx -c", sent by the program's sender over a serial connection, against
// lrzsz's own "sx -k" sending the same file into the same receiver. Each
// iteration is one whole transfer with a fresh receiver. Both senders wait
// the same gate delay for rx to start and the same second rx waits after
// EOT; the program's sender also waits out its probe of the first block,
// which rx leaves unanswered.

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for the sender to be listening when rx asks to start.
constexpr int kGateDelayMs = 300;

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_xmodem";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

QByteArray randomImage(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char& c : data)
        c = char(generator.bounded(256));
    return data;
}

bool receivedWhole(const RxLine& rx, const QByteArray& image)
{
    if (rx.waitForRx(10000) != 0)
        return false;
    const QByteArray received = rx.received();
    return received.left(image.size()) == image;
}

// One transfer per iteration into a fresh "rx -c", the image waiting beside
// it as source.bin. transfer sends it, opening rx's gate once its sender
// listens, and says whether the sender thinks it went out; only transfer
// is timed.
void timeTransfers(benchmark::State& state, const std::function<bool(RxLine& rx, const QString& source)>& transfer)
{
    application();
    const QByteArray image = randomImage(state.range(0));
    for (auto _ : state) {
        RxLine rx;
        if (!rx.start({QStringLiteral("-c")})) {
            state.SkipWithError(rx.errorString().toStdString().c_str());
            return;
        }
        const QString source = QDir(rx.folder()).filePath(QStringLiteral("source.bin"));
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size()) {
            state.SkipWithError("cannot write the image");
            return;
        }
        file.close();
        const auto start = Clock::now();
        const bool sent = transfer(rx, source);
        const auto end = Clock::now();
        if (!sent || !receivedWhole(rx, image)) {
            state.SkipWithError("the transfer failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(state.iterations() * image.size());
}

void BM_TerminalXModem1K(benchmark::State& state)
{
    timeTransfers(state, [](RxLine& rx, const QString& source) {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray image = file.readAll();
        const std::unique_ptr<DeviceConnection> line(DeviceConnection::create(rx.devicePath()));
        if (line->open() != 0)
            return false;
        XModem sender;
        rx.openGateAfter(kGateDelayMs);
        if (!sender.begin(line.get()))
            return false;
        sender.setUse1K(true);
        const bool sent = sender.send(image, 0x1A);
        return sender.finish() && sent;
    });
}

void BM_SxIntoRx(benchmark::State& state)
{
    timeTransfers(state, [](RxLine& rx, const QString& source) {
        QProcess sx;
        sx.setStandardInputFile(rx.devicePath());
        sx.setStandardOutputFile(rx.devicePath(), QIODevice::Append);
        sx.setStandardErrorFile(QProcess::nullDevice());
        sx.start(QStringLiteral("sx"), {QStringLiteral("-k"), source});
        rx.openGateAfter(kGateDelayMs);
        return sx.waitForFinished(600000) && sx.exitStatus() == QProcess::NormalExit && sx.exitCode() == 0;
    });
}

constexpr int64_t kOneMiB = 1 << 20;
constexpr int64_t kTwentyMiB = 20 << 20;

} // namespace

BENCHMARK(BM_SxIntoRx)->Arg(kOneMiB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalXModem1K)->Arg(kOneMiB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SxIntoRx)->Arg(kTwentyMiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalXModem1K)->Arg(kTwentyMiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

OSC_BENCH_RATIO("BM_TerminalXModem1K/1048576/iterations:3/manual_time", "BM_SxIntoRx/1048576/iterations:3/manual_time",
                2.0);
OSC_BENCH_RATIO("BM_TerminalXModem1K/20971520/iterations:1/manual_time",
                "BM_SxIntoRx/20971520/iterations:1/manual_time", 2.0);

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
#include <memory>

// An XMODEM-1K transfer of a random image over a socat pty into lrzsz's
// "rx -c", sent by the program's sender over a serial connection, against
// lrzsz's own "sx -k" sending the same file into the same receiver. Each
// iteration is one whole transfer with a fresh receiver; only the transfer
// is timed. Both senders wait the same gate delay for rx to start and the
// same second rx waits after EOT.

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

// A receiver with the image waiting beside it as source.bin.
std::unique_ptr<RxLine> receiverWithImage(benchmark::State& state, const QByteArray& image, QString& source)
{
    auto rx = std::make_unique<RxLine>();
    if (!rx->start({QStringLiteral("-c")})) {
        state.SkipWithError(rx->errorString().toStdString().c_str());
        return nullptr;
    }
    source = QDir(rx->folder()).filePath(QStringLiteral("source.bin"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size()) {
        state.SkipWithError("cannot write the image");
        return nullptr;
    }
    return rx;
}

bool receivedWhole(const RxLine& rx, const QByteArray& image)
{
    if (rx.waitForRx(10000) != 0)
        return false;
    const QByteArray received = rx.received();
    return received.left(image.size()) == image;
}

void BM_TerminalXModem1K(benchmark::State& state)
{
    application();
    const QByteArray image = randomImage(state.range(0));
    for (auto _ : state) {
        QString source;
        const std::unique_ptr<RxLine> rx = receiverWithImage(state, image, source);
        if (!rx)
            return;
        const std::unique_ptr<DeviceConnection> line(DeviceConnection::create(rx->devicePath()));
        if (line->open() != 0) {
            state.SkipWithError("cannot open the pty");
            return;
        }
        XModem sender;
        const auto start = Clock::now();
        rx->openGateAfter(kGateDelayMs);
        bool sent = sender.begin(line.get());
        if (sent) {
            sender.setUse1K(true);
            sent = sender.send(image, 0x1A);
            sent = sender.finish() && sent;
        }
        const auto end = Clock::now();
        if (!sent || !receivedWhole(*rx, image)) {
            state.SkipWithError("the transfer failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(state.iterations() * image.size());
}

void BM_SxIntoRx(benchmark::State& state)
{
    application();
    const QByteArray image = randomImage(state.range(0));
    for (auto _ : state) {
        QString source;
        const std::unique_ptr<RxLine> rx = receiverWithImage(state, image, source);
        if (!rx)
            return;
        QProcess sx;
        sx.setStandardInputFile(rx->devicePath());
        sx.setStandardOutputFile(rx->devicePath(), QIODevice::Append);
        sx.setStandardErrorFile(QProcess::nullDevice());
        const auto start = Clock::now();
        sx.start(QStringLiteral("sx"), {QStringLiteral("-k"), source});
        rx->openGateAfter(kGateDelayMs);
        const bool sent = sx.waitForFinished(600000) && sx.exitStatus() == QProcess::NormalExit && sx.exitCode() == 0;
        const auto end = Clock::now();
        if (!sent || !receivedWhole(*rx, image)) {
            state.SkipWithError("sx failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(state.iterations() * image.size());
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

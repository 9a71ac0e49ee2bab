// The longest detection there is: every kind asked for on a silent serial
// line, so that every row of the table is tried with every probe its kinds
// call for. It ends, without an interface, having visited all 94 rows in
// order; its duration is printed as the bound a user may wait.

#include "DetectionTestSupport.h"
#include "SimProcess.h"

#include "device/DeviceKind.h"
#include "device/ValueTable.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

TEST(PtyFullScan, ASilentLineIsScannedToTheEnd)
{
    // A sink that never answers, at no settings in particular.
    SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("terminal"), SimProcess::Pty, {"--mismatch", "silent"}))
        << sim.errorString().toStdString();
    auto values = QSharedPointer<ValueTable>::create();
    DeclaringSerialConnection connection(ptyAddress(sim), sim);
    ASSERT_EQ(connection.open(), 0);
    RecordingCreators creators;
    QElapsedTimer clock;
    clock.start();
    {
        DeviceDetector detector(values, &connection, creators.table());
        const std::unique_ptr<DeviceInterface> found(detector.detect(DeviceKind::Any, true));
        EXPECT_EQ(found, nullptr);
        EXPECT_EQ(detector.settingIndex(), 94) << "ended at the end row";
    }
    const qint64 elapsed = clock.elapsed();
    std::printf("Full scan of a silent line with every kind: %.1f s over %d rows\n", elapsed / 1000.0, 94);
    RecordProperty("scan_ms", int(elapsed));
    connection.close();

    EXPECT_TRUE(creators.calls().isEmpty());
    EXPECT_FALSE(connection.declarationsFailed());
    const QStringList rows = rowTexts(94);
    EXPECT_EQ(observedSettings(sim), rows);
    EXPECT_EQ(baudsOf(observedSettings(sim, "tty")), baudsOf(rows)) << "the pty carried every row's baud";
}

} // namespace

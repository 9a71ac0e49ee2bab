/*
 * Checks the serial numbers telemetryserials gives Telemetry objects. Each object gets one
 * non-zero serial, the same on every call and different from other objects' serials, and
 * telemetryOf maps it back to the object. Null maps to zero both ways. Once a telemetry is
 * destroyed its serial resolves to null, and a new object at the same address gets a new serial.
 */
#include "scripting/TelemetrySerials.h"
#include "session/Telemetry.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace telemetryserials;

TEST(TelemetrySerials, OneSerialPerTelemetryAndNoneForNull)
{
    auto a = std::make_unique<Telemetry>();
    auto b = std::make_unique<Telemetry>();
    const quint64 serialA = serialOf(a.get());
    EXPECT_NE(serialA, 0u);
    EXPECT_EQ(serialOf(a.get()), serialA);
    EXPECT_NE(serialOf(b.get()), serialA);
    EXPECT_EQ(telemetryOf(serialA), a.get());
    EXPECT_EQ(serialOf(nullptr), 0u);
    EXPECT_EQ(telemetryOf(0), nullptr);
}

// A telemetry allocated where a destroyed one was must not pass for it.
TEST(TelemetrySerials, DestroyedTelemetryIsForgottenAndItsAddressGetsANewSerial)
{
    auto first = std::make_unique<Telemetry>();
    const Telemetry* address = first.get();
    const quint64 old = serialOf(first.get());
    first.reset();
    EXPECT_EQ(telemetryOf(old), nullptr);

    // Allocate until the address comes back (it usually does at once).
    std::vector<std::unique_ptr<Telemetry>> held;
    // The loop stops once the newest object lands at the freed address, or after 64 tries. All
    // objects stay alive, so none of them can reuse another's address.
    for (int i = 0; i < 64 && (held.empty() || held.back().get() != address); ++i)
        held.push_back(std::make_unique<Telemetry>());
    for (const auto& telemetry : held) {
        EXPECT_NE(serialOf(telemetry.get()), old);
        EXPECT_EQ(telemetryOf(serialOf(telemetry.get())), telemetry.get());
    }
    EXPECT_EQ(telemetryOf(old), nullptr);
}

/*
 * Checks how DeviceIdentity fills its type, name, hardware revision and found flag from a product
 * code or a type name, looked up in the default segment of the database that a DevtestEnvironment
 * provides. Each test builds its own environment, and one test builds none to show that lookups
 * then find nothing.
 */
#include "DevtestEnvironment.h"

#include "device/DeviceIdentity.h"

#include <gtest/gtest.h>

namespace {

struct IdentityCase {
    const char* what;
    DeviceIdentity identity;
    int productCode;
    const char* type;
    const char* name;
    const char* hwRev;
    bool found;
};

TEST(DeviceIdentity, ProductCodesAndTypeNamesLookUpTheDefaultSegment)
{
    DevtestEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    // Code 402 is found yet yields empty texts, so found means the entry exists, not that it held
    // text. Identities built from a name keep productCode 0 and echo the name as their type even
    // when nothing is found.
    const IdentityCase cases[] = {
        {"an unknown code", DeviceIdentity(999), 999, "", "", "", false},
        {"a known code", DeviceIdentity(401), 401, "tessel3", "Devtest Cesium 401", "Rev C", true},
        {"an entry that is no text", DeviceIdentity(402), 402, "", "", "", true},
        {"a name without hwRev", DeviceIdentity(QByteArray("nimb")), 0, "nimb", "Devtest Nimb", "", true},
        {"type names are exact", DeviceIdentity(QByteArray("Nimb")), 0, "Nimb", "", "", false},
        {"an unknown name", DeviceIdentity(QByteArray("zzz")), 0, "zzz", "", "", false},
        // The code 0 is no code: never "0", always the empty tags.
        {"the code 0", DeviceIdentity(0), 0, "", "Unnamed device", "", true},
        {"an empty name", DeviceIdentity(QByteArray()), 0, "", "Unnamed device", "", true},
    };
    // Each expectation carries the case's label, so a failure names its row.
    for (const IdentityCase& c : cases) {
        EXPECT_EQ(c.identity.productCode, c.productCode) << c.what;
        EXPECT_EQ(c.identity.type, QString::fromUtf8(c.type)) << c.what;
        EXPECT_EQ(c.identity.name, QString::fromUtf8(c.name)) << c.what;
        EXPECT_EQ(c.identity.hwRev, QString::fromUtf8(c.hwRev)) << c.what;
        EXPECT_EQ(c.identity.found, c.found) << c.what;
    }
}

TEST(DeviceIdentity, PackSegmentsAreNotConsulted)
{
    DevtestEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    // "parameters.*" of the devtest segment exist; "deviceinfo.*" only in
    // the default one. A type served by the pack finds nothing more there.
    const DeviceIdentity identity(QByteArray("devtest"));
    EXPECT_FALSE(identity.found);
    EXPECT_TRUE(identity.name.isEmpty());
}

TEST(DeviceIdentity, NothingIsFoundWithoutADatabase)
{
    const DeviceIdentity identity(401);
    EXPECT_FALSE(identity.found);
    EXPECT_TRUE(identity.type.isEmpty());
    EXPECT_TRUE(identity.name.isEmpty());
}

} // namespace

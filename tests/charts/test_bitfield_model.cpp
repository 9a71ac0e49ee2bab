// The rows of set bits with their descriptions, over the fixture
// descriptors of the device type "bitdev".

#include "ParamsFixture.h"

#include "charts/BitfieldModel.h"
#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

using paramsfixture::addParameter;
using paramsfixture::record;

namespace {

using Rows = std::vector<std::pair<uint, QString>>;

Rows rowsOf(const BitfieldModel& model)
{
    Rows rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        const QString description = model.data(index, BitfieldModel::DescriptionRole).toString();
        EXPECT_EQ(model.data(index, Qt::DisplayRole).toString(), description);
        EXPECT_EQ(model.data(index, Qt::EditRole).toString(), description);
        const QVariant bit = model.data(index, BitfieldModel::BitRole);
        EXPECT_EQ(bit.metaType().id(), QMetaType::UInt);
        rows.emplace_back(bit.toUInt(), description);
    }
    return rows;
}

class BitfieldModelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(database.loadErrors().isEmpty()) << database.loadErrors().toStdString();
        telemetry = paramsfixture::telemetry(record({{"type", "bitdev"}, {"app", "main"}}));
        tester =
            std::make_unique<QAbstractItemModelTester>(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    paramsfixture::BitfieldDatabase database;
    std::unique_ptr<Telemetry> telemetry;
    BitfieldModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(BitfieldModelTest, OneRowPerSetBitWithItsDescription)
{
    TelemetryParameter* alarm = addParameter(*telemetry, "Alarm", 3);
    model.setParameter(alarm);
    ASSERT_TRUE(model.isBitfield());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* label;
        QVariant value;
        Rows rows;
    } cases[] = {
        {"two described bits and one without", 0x13, {{0, "Supply low"}, {1, ""}, {4, "Over temperature"}}},
        {"zero", 0, {}},
        {"the top bit only", QVariant::fromValue<qulonglong>(1ULL << 63), {{63, "Top bit"}}},
        {"a whole number as a double", 16.0, {{4, "Over temperature"}}},
        {"a number as text", QStringLiteral("3"), {{0, "Supply low"}, {1, ""}}},
        {"no value", QVariant(), {}},
        {"not a number", QStringLiteral("alarm"), {}},
        // The descriptor's key "x2" is no bit number: bit 2 has no text.
        {"a bit behind a key that is no number", 4, {{2, ""}}},
        {"2^53 as a double", 9007199254740992.0, {{53, ""}}},
        {"2^63 as a double", 9223372036854775808.0, {{63, "Top bit"}}},
        // Only a whole number from 0 to 2^64 - 1 has bits: read as an
        // integer, NaN would show the top bit, -1 and -0.5 all 64, 3.7 the
        // bits of 4.
        {"NaN", nan, {}},
        {"-1", -1.0, {}},
        {"-0.5", -0.5, {}},
        {"3.7", 3.7, {}},
        {"infinity", inf, {}},
        {"minus infinity", -inf, {}},
        {"2^64 as a double", 18446744073709551616.0, {}},
        {"-1 as an integer", -1, {}},
        {"-1 as a 64-bit integer", QVariant::fromValue<qlonglong>(-1), {}},
        {"-1 as text", QStringLiteral("-1"), {}},
        {"3.7 as text", QStringLiteral("3.7"), {}},
    };
    for (const auto& c : cases) {
        model.setValue(c.value);
        EXPECT_EQ(rowsOf(model), c.rows) << c.label;
        EXPECT_EQ(model.property("count").toInt(), int(c.rows.size())) << c.label;
    }
    EXPECT_EQ(model.roleNames(), (QHash<int, QByteArray>{{256, "description"}, {257, "bit"}}));
    model.setValue(1);
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
}

TEST_F(BitfieldModelTest, DescriptorsWithoutABitsMapGiveNoRows)
{
    for (const char* name : {"Plain", "Listed", "BitList", "Unknown"}) {
        BitfieldModel other;
        QSignalSpy flag(&other, &BitfieldModel::isBitfieldChanged);
        other.setValue(0x13);
        other.setParameter(addParameter(*telemetry, name, 3));
        EXPECT_FALSE(other.isBitfield()) << name;
        EXPECT_EQ(flag.count(), 0) << name;
        EXPECT_EQ(other.rowCount(), 0) << name;
        other.setValue(0xFF);
        EXPECT_EQ(other.rowCount(), 0) << name;
    }
}

TEST_F(BitfieldModelTest, AnotherParameterRebuildsTheRows)
{
    TelemetryParameter* alarm = addParameter(*telemetry, "Alarm", 3);
    TelemetryParameter* status = addParameter(*telemetry, "Status", 3);
    TelemetryParameter* plain = addParameter(*telemetry, "Plain", 3);
    QSignalSpy parameterChanged(&model, &BitfieldModel::parameterChanged);
    QSignalSpy flagChanged(&model, &BitfieldModel::isBitfieldChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.setValue(0x13);
    EXPECT_EQ(model.rowCount(), 0) << "no parameter: no rows";
    model.setParameter(alarm);
    EXPECT_EQ(rowsOf(model), (Rows{{0, "Supply low"}, {1, ""}, {4, "Over temperature"}}));
    EXPECT_EQ(flagChanged.count(), 1);

    model.setParameter(status);
    EXPECT_EQ(rowsOf(model), (Rows{{0, "Locked"}, {1, "Warm"}, {4, "Tracking"}}));
    EXPECT_EQ(parameterChanged.count(), 2);
    EXPECT_EQ(flagChanged.count(), 1) << "still a bit field";
    EXPECT_EQ(reset.count(), 2);

    model.setParameter(status);
    EXPECT_EQ(parameterChanged.count(), 2) << "the same parameter";

    model.setParameter(plain);
    EXPECT_FALSE(model.isBitfield());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(flagChanged.count(), 2);

    model.setParameter(alarm);
    model.setParameter(nullptr);
    EXPECT_EQ(model.parameter(), nullptr);
    EXPECT_FALSE(model.isBitfield());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(flagChanged.count(), 4);
    EXPECT_EQ(parameterChanged.count(), 5);
}

TEST_F(BitfieldModelTest, RowsAreRebuiltOnlyWhenTheBitsChange)
{
    model.setParameter(addParameter(*telemetry, "Alarm", 3));
    model.setValue(0x13);
    QSignalSpy valueChanged(&model, &BitfieldModel::valueChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy count(&model, &BitfieldModel::rowCountChanged);

    model.setValue(0x13);
    EXPECT_EQ(valueChanged.count(), 0) << "an equal value";
    // Its integer is the same: the value is new, the rows are not.
    model.setValue(QByteArray("19"));
    EXPECT_EQ(valueChanged.count(), 1) << "another value with the same bits";
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(count.count(), 0);
    model.setValue(0x11);
    EXPECT_EQ(valueChanged.count(), 2);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(count.count(), 1);
    EXPECT_EQ(rowsOf(model), (Rows{{0, "Supply low"}, {4, "Over temperature"}}));
}

TEST_F(BitfieldModelTest, FactoryModeReadsTheFactoryDescriptions)
{
    const struct {
        const char* mode;
        Rows rows;
    } cases[] = {
        {"Factory", {{0, "Rail A low"}, {4, "Oven open"}}},
        {"factory", {{0, "Rail A low"}, {4, "Oven open"}}},
        {"customer", {{0, "Supply low"}, {4, "Over temperature"}}},
        {"", {{0, "Supply low"}, {4, "Over temperature"}}},
    };
    for (const auto& c : cases) {
        auto factory = paramsfixture::telemetry(record({{"type", "bitdev"}, {"app", "main"}, {"authMode", c.mode}}));
        BitfieldModel other;
        other.setParameter(addParameter(*factory, "Alarm", 3));
        other.setValue(0x11);
        EXPECT_EQ(rowsOf(other), c.rows) << c.mode;
    }
}

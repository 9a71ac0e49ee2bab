// The chart receiver of script plots against a session's post box: what it
// takes, owns, keeps and lets go.

#include "PlotScene.h"

#include "session/Telemetry.h"

#include <QPointer>
#include <QSignalSpy>

namespace {

using Mailbox = PlotScene;

TelemetrySeries* newSeries(QObject* parent = nullptr) { return new TelemetrySeries(parent, 0, "s", {}); }

TEST_F(Mailbox, ANullPostEmptiesAndDestroysWhatItOwned)
{
    QPointer<TelemetrySeries> series = newSeries();
    ASSERT_TRUE(api->postData(QStringLiteral("chart"), series));
    EXPECT_EQ(chart->data(), series);
    EXPECT_EQ(series->parent(), chart);
    QSignalSpy changed(chart, &DataMailbox::dataChanged);
    EXPECT_TRUE(api->postData(QStringLiteral("chart"), nullptr));
    EXPECT_EQ(chart->data(), nullptr);
    EXPECT_EQ(changed.count(), 1);
    flushDeletes();
    EXPECT_TRUE(series.isNull());
    // An empty mailbox taking an empty post changes nothing.
    EXPECT_TRUE(api->postData(QStringLiteral("chart"), nullptr));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(Mailbox, TheSameSeriesTwiceIsOneChange)
{
    TelemetrySeries* series = newSeries();
    QSignalSpy changed(chart, &DataMailbox::dataChanged);
    ASSERT_TRUE(api->postData(QStringLiteral("chart"), series));
    ASSERT_TRUE(api->postData(QStringLiteral("chart"), series));
    flushDeletes();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(chart->data(), series);
}

TEST_F(Mailbox, ATagChangeKeepsDataUntilTheNextPost)
{
    TelemetrySeries* series = newSeries();
    ASSERT_TRUE(api->postData(QStringLiteral("chart"), series));
    QSignalSpy tagChanged(chart, &DataMailbox::tagChanged);
    chart->setTag(QStringLiteral("chart2"));
    chart->setTag(QStringLiteral("chart2"));
    EXPECT_EQ(tagChanged.count(), 1);
    EXPECT_EQ(chart->data(), series);
    EXPECT_FALSE(api->postData(QStringLiteral("chart"), nullptr)) << "no mailbox has the old tag now";
    EXPECT_EQ(chart->data(), series);
    EXPECT_TRUE(api->postData(QStringLiteral("chart2"), nullptr));
    EXPECT_EQ(chart->data(), nullptr);
}

TEST_F(Mailbox, ALiveSeriesIsOnlyReferredToAndItsDestructionEmpties)
{
    auto* telemetry = new Telemetry;
    const int parameter = telemetry->addParameter(0, "Volt", 3, false, 1, {}, {});
    TelemetrySeries* live = telemetry->findSeries(telemetry->addSeries(parameter, 0, {}, {QPointF(1, 1)}));
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(api->postData(QStringLiteral("chartr"), live));
    EXPECT_EQ(chartr->data(), live);
    EXPECT_EQ(live->parent(), telemetry);

    // Replacing or clearing leaves it to its telemetry.
    chartr->clear();
    flushDeletes();
    EXPECT_EQ(telemetry->findSeries(live->id()), live);
    ASSERT_TRUE(api->postData(QStringLiteral("chartr"), live));

    QSignalSpy changed(chartr, &DataMailbox::dataChanged);
    delete telemetry;
    EXPECT_EQ(chartr->data(), nullptr);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(Mailbox, OfTwoMailboxesWithOneTagOnlyTheFirstReceives)
{
    DataMailbox second;
    second.setSource(api);
    second.setTag(QStringLiteral("chart"));
    TelemetrySeries* series = newSeries();
    ASSERT_TRUE(api->postData(QStringLiteral("chart"), series));
    EXPECT_EQ(chart->data(), series);
    EXPECT_EQ(second.data(), nullptr);
}

TEST_F(Mailbox, ClearDeletesOnlyWhatItOwnsAndTheMailboxTakesItsSeriesAlong)
{
    QPointer<TelemetrySeries> owned = newSeries();
    ASSERT_TRUE(api->postData(QStringLiteral("chart"), owned));
    QSignalSpy changed(chart, &DataMailbox::dataChanged);
    chart->clear();
    chart->clear();
    EXPECT_EQ(changed.count(), 1);
    flushDeletes();
    EXPECT_TRUE(owned.isNull());

    // A series posted as the post box's child is the mailbox's once taken;
    // one with another parent stays its parent's.
    QObject holder;
    QPointer<TelemetrySeries> child = newSeries(api);
    QPointer<TelemetrySeries> foreign = newSeries(&holder);
    QPointer<TelemetrySeries> last = newSeries();
    {
        DataMailbox mailbox;
        mailbox.setTag(QStringLiteral("mine"));
        mailbox.setSource(api);
        ASSERT_TRUE(api->postData(QStringLiteral("mine"), child));
        EXPECT_EQ(child->parent(), &mailbox);
        ASSERT_TRUE(api->postData(QStringLiteral("mine"), foreign));
        flushDeletes();
        EXPECT_TRUE(child.isNull()) << "replaced and owned";
        EXPECT_EQ(foreign->parent(), &holder);
        ASSERT_TRUE(api->postData(QStringLiteral("mine"), last));
        flushDeletes();
        EXPECT_FALSE(foreign.isNull());
        EXPECT_FALSE(last.isNull());
    }
    EXPECT_TRUE(last.isNull()) << "an owned series goes with its mailbox";
    EXPECT_FALSE(foreign.isNull());
}

TEST_F(Mailbox, ASourceChangeMovesTheListening)
{
    SessionLuaAPI* other = addSession(2);
    QSignalSpy sourceChanged(chart, &DataMailbox::sourceChanged);
    chart->setSource(other);
    chart->setSource(other);
    EXPECT_EQ(sourceChanged.count(), 1);
    EXPECT_FALSE(api->postData(QStringLiteral("chart"), nullptr)) << "chartr and nobody else";
    TelemetrySeries* series = newSeries();
    ASSERT_TRUE(other->postData(QStringLiteral("chart"), series));
    EXPECT_EQ(chart->data(), series);
    // A source that goes away is forgotten.
    host.removeSession(2);
    EXPECT_EQ(chart->source(), nullptr);
    EXPECT_EQ(chart->data(), series);
}

} // namespace

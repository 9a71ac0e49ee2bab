// The injectable connectivity probe and URL opener of the platform layer.

#include "platform/Connectivity.h"
#include "platform/UrlOpener.h"

#include <QList>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST(ConnectivityProbe, InstalledProbeAnswersAndIsHandedBackOnReplacement)
{
    for (bool online : {true, false}) {
        platform::ConnectivityProbe previous = platform::setConnectivityProbe([online] { return online; });
        EXPECT_FALSE(previous) << "no probe was installed before";
        EXPECT_EQ(platform::isOnline(), online);

        // Putting the system's back returns the test's probe.
        platform::ConnectivityProbe mine = platform::setConnectivityProbe(nullptr);
        ASSERT_TRUE(mine);
        EXPECT_EQ(mine(), online);
    }
}

TEST(UrlOpener, InstalledOpenerReceivesTheUrlAndItsAnswerIsReturned)
{
    QList<QUrl> opened;
    bool accept = true;
    EXPECT_FALSE(platform::setUrlOpener([&](const QUrl& url) {
        opened << url;
        return accept;
    }));
    EXPECT_TRUE(platform::openUrl(QUrl(QStringLiteral("https://example.com/a"))));
    accept = false;
    EXPECT_FALSE(platform::openUrl(QUrl(QStringLiteral("mailto:x@example.com"))));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.com/a")),
                                   QUrl(QStringLiteral("mailto:x@example.com"))}));
    EXPECT_TRUE(platform::setUrlOpener(nullptr));
}

} // namespace

// Product information: the facts of a device type from the fixture
// database, the change signals, and which links and documents it opens.

#include "app/packs/PackManager.h"
#include "app/packs/ProductInfo.h"
#include "tagdb/TagDB.h"
#include "platform/Connectivity.h"
#include "platform/FileBrowser.h"
#include "platform/UrlOpener.h"
#include "session/DeviceInfo.h"
#include "session/Session.h"

#include "tests/app/packs/PackTestSupport.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/QtPrinters.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace packtest;

namespace {

// The program folder of the fixture database: packs abc (2.39.1.0) and xyz
// (2.39.1.7) and the program's own products file. The desktop is replaced
// by recorders: the URL opener, the connectivity probe and the file browser.
class ProductInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        const QString program = m_root.filePath(QStringLiteral("program"));
        ASSERT_TRUE(copyTree(QDir(fixtures()).filePath(QStringLiteral("abc")), program + QStringLiteral("/packs/abc")));
        ASSERT_TRUE(copyTree(QDir(fixtures()).filePath(QStringLiteral("xyz")), program + QStringLiteral("/packs/xyz")));
        ASSERT_TRUE(copyTree(QDir(fixtures()).filePath(QStringLiteral("program-db")), program + QStringLiteral("/db")));
        m_packs = std::make_unique<PackManager>(nullptr, &m_db);
        m_packs->refresh({program, program, m_root.filePath(QStringLiteral("user/db"))});
        ASSERT_EQ(m_packs->rowCount(), 2);

        platform::setUrlOpener([this](const QUrl& url) {
            m_opened << url.toString(QUrl::FullyEncoded);
            return m_openSucceeds;
        });
        platform::setConnectivityProbe([this] {
            ++m_probes;
            return m_online;
        });
        platform::setFileBrowserOpener([this](const QString& nativePath, bool selectItem) {
            m_shown << QStringLiteral("%1 %2").arg(selectItem ? "select" : "open",
                                                   QDir::fromNativeSeparators(nativePath));
        });
    }
    void TearDown() override
    {
        platform::setUrlOpener(nullptr);
        platform::setConnectivityProbe(nullptr);
        platform::setFileBrowserOpener(nullptr);
    }

    QString packPath(const char* name) const { return m_root.filePath(QStringLiteral("program/packs/") + name); }
    QString fileUrl(const QString& path) const { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

    void clearRecords()
    {
        m_opened.clear();
        m_shown.clear();
        m_probes = 0;
    }

    QTemporaryDir m_root;
    TagDB m_db;
    std::unique_ptr<PackManager> m_packs;
    QStringList m_opened;
    QStringList m_shown;
    int m_probes = 0;
    bool m_online = true;
    bool m_openSucceeds = true;
};

// The names of the change signals in the order they come.
void recordSignals(ProductInfo* info, QStringList* order)
{
    const std::pair<void (ProductInfo::*)(), const char*> all[] = {
        {&ProductInfo::deviceTypeChanged, "deviceType"},   {&ProductInfo::deviceInfoChanged, "deviceInfo"},
        {&ProductInfo::productChanged, "product"},         {&ProductInfo::supportedChanged, "supported"},
        {&ProductInfo::packNameChanged, "packName"},       {&ProductInfo::packPathChanged, "packPath"},
        {&ProductInfo::packVersionChanged, "packVersion"},
    };
    for (const auto& [signal, name] : all)
        QObject::connect(info, signal, info, [order, n = QString::fromLatin1(name)] { order->append(n); });
}

TEST_F(ProductInfoTest, FactsOfEachDeviceTypeComeFromItsPacksSegmentThenTheDefaultOne)
{
    const QString support = QStringLiteral("https://example.com/support");
    const struct {
        const char* type;
        QString name, icon, home, email, supportUrl;
        bool datasheet, guide, supported;
        const char* pack;
        const char* version;
    } cases[] = {
        {"", ProductInfo::DefaultName, "oscillarium", ProductInfo::DefaultHomeUrl, ProductInfo::DefaultSupportEmail,
         support, false, false, false, "", "0.0.0"},
        // The pack's own name beats a more specific one of the default
        // segment; "factory" is "1" in every query.
        {"abc1", "ABC Clock", "device-abc1", "https://example.com/abc", "abc-support@example.com",
         "https://example.com/abc/factory-support", true, true, true, "abc", "2.39.1"},
        // A value that is no string (the e-mail address 42) gives the default.
        {"xyz1", "XYZ Reference", "device-xyz1", "javascript:alert(1)", ProductInfo::DefaultSupportEmail, support, true,
         true, true, "xyz", "2.39.1"},
        {"xyz3", ProductInfo::DefaultName, "device-xyz3", ProductInfo::DefaultHomeUrl, ProductInfo::DefaultSupportEmail,
         support, false, false, false, "", "0.0.0"},
        {"plain", "Plain Counter", "device-plain", ProductInfo::DefaultHomeUrl, ProductInfo::DefaultSupportEmail,
         support, false, false, false, "", "0.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ProductInfo info(m_packs.get(), nullptr);
        info.setDeviceType(QString::fromUtf8(c.type));
        EXPECT_EQ(info.deviceType(), QString::fromUtf8(c.type));
        EXPECT_EQ(info.name(), c.name);
        EXPECT_EQ(info.iconName(), c.icon);
        EXPECT_EQ(info.productHomeUrl(), c.home);
        EXPECT_EQ(info.supportEmail(), c.email);
        EXPECT_EQ(info.supportUrl(), c.supportUrl);
        EXPECT_EQ(info.hasDatasheet(), c.datasheet);
        EXPECT_EQ(info.hasUserGuide(), c.guide);
        EXPECT_EQ(info.supported(), c.supported);
        EXPECT_EQ(info.packName(), QString::fromUtf8(c.pack));
        EXPECT_EQ(info.packPath(), *c.pack ? packPath(c.pack) : QString());
        EXPECT_EQ(info.packVersion(), QString::fromUtf8(c.version));
        // QML reads the same through the properties.
        EXPECT_EQ(info.property("name").toString(), c.name);
        EXPECT_EQ(info.property("packVersion").toString(), QString::fromUtf8(c.version));
    }

    // No pack manager at all: every fact is its default.
    ProductInfo bare(nullptr, nullptr);
    bare.setDeviceType(QStringLiteral("abc1"));
    EXPECT_EQ(bare.name(), ProductInfo::DefaultName);
    EXPECT_EQ(bare.supportUrl(), ProductInfo::DefaultSupportUrl);
    EXPECT_FALSE(bare.hasDatasheet());
    EXPECT_FALSE(bare.supported());
}

TEST_F(ProductInfoTest, ChangingTheDeviceTypeSignalsWhatChanged)
{
    ProductInfo info(m_packs.get(), nullptr);
    QStringList order;
    recordSignals(&info, &order);
    const struct {
        const char* type;
        QStringList expected;
    } steps[] = {
        {"abc1", {"deviceType", "product", "packPath", "packName", "packVersion", "supported"}},
        {"abc2", {"deviceType", "product"}}, // the same pack
        {"abc2", {}},                        // the same text: nothing
        {"xyz1", {"deviceType", "product", "packPath", "packName", "packVersion"}},
        {"plain", {"deviceType", "product", "packPath", "packName", "packVersion", "supported"}},
        {"", {"deviceType", "product"}},
    };
    for (const auto& s : steps) {
        order.clear();
        info.setDeviceType(QString::fromUtf8(s.type));
        EXPECT_EQ(order, s.expected) << s.type;
    }
}

TEST_F(ProductInfoTest, DeviceTypeFollowsTheBoundDeviceRecord)
{
    auto session = std::make_unique<Session>(1);
    DeviceInfo* device = session->deviceInfo();
    ProductInfo info(m_packs.get(), nullptr);
    QStringList order;
    recordSignals(&info, &order);

    info.setDeviceInfo(device); // no record yet: the type stays empty
    EXPECT_EQ(order, QStringList{"deviceInfo"});
    EXPECT_EQ(info.property("deviceInfo").value<DeviceInfo*>(), device);

    kest::Value record = kest::Value::makeMap();
    record.set(kest::Value::fromStatic("type"), kest::Value::makeString("abc7"), false);
    order.clear();
    device->update(QStringLiteral("COM3"), record);
    EXPECT_EQ(info.deviceType(), QStringLiteral("abc7"));
    EXPECT_EQ(info.packName(), QStringLiteral("abc"));
    EXPECT_EQ(order, (QStringList{"deviceType", "product", "packPath", "packName", "packVersion", "supported"}));

    order.clear();
    info.setDeviceInfo(device);
    EXPECT_TRUE(order.isEmpty());

    // Unbound: the type is emptied, and the record no longer reaches it.
    order.clear();
    info.setDeviceInfo(nullptr);
    EXPECT_EQ(order,
              (QStringList{"deviceType", "product", "packPath", "packName", "packVersion", "supported", "deviceInfo"}));
    record.set(kest::Value::fromStatic("type"), kest::Value::makeString("xyz1"), false);
    device->update(QStringLiteral("COM3"), record);
    EXPECT_EQ(info.deviceType(), QString());

    // Bound to a record that already has a type; the session then goes away.
    info.setDeviceInfo(device);
    EXPECT_EQ(info.deviceType(), QStringLiteral("xyz1"));
    session.reset();
    EXPECT_EQ(info.deviceInfo(), nullptr);
}

TEST_F(ProductInfoTest, DocumentsOpenOnlineOrFromThePacksDocsFolder)
{
    ProductInfo info(m_packs.get(), nullptr);

    // A datasheet given only as a file: opened locally, the network never asked.
    info.setDeviceType(QStringLiteral("abc1"));
    info.openDatasheet();
    EXPECT_EQ(m_probes, 0);
    EXPECT_EQ(m_opened, QStringList{fileUrl(packPath("abc") + QStringLiteral("/docs/abc-datasheet.pdf"))});

    // With a URL: online it is opened; offline the local copy instead.
    info.setDeviceType(QStringLiteral("xyz1"));
    const QString xyzLocal = fileUrl(packPath("xyz") + QStringLiteral("/docs/xyz.pdf"));
    const struct {
        bool online;
        bool openSucceeds;
        QStringList opened;
        QStringList shown;
    } cases[] = {
        {true, true, {QStringLiteral("https://example.com/xyz1.pdf")}, {}},
        {false, true, {xyzLocal}, {}},
        // The desktop takes neither: the local file is shown in its folder.
        {true,
         false,
         {QStringLiteral("https://example.com/xyz1.pdf"), xyzLocal},
         {QStringLiteral("select ") + packPath("xyz") + QStringLiteral("/docs/xyz.pdf")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.online);
        clearRecords();
        m_online = c.online;
        m_openSucceeds = c.openSucceeds;
        info.openDatasheet();
        EXPECT_EQ(m_probes, 1);
        EXPECT_EQ(m_opened, c.opened);
        EXPECT_EQ(m_shown, c.shown);
    }
}

TEST_F(ProductInfoTest, LinksOutsideWhatMayBeOpenedOpenNothing)
{
    ProductInfo info(m_packs.get(), nullptr);
    info.setDeviceType(QStringLiteral("xyz1"));

    // A file: URL for the guide and "../manifest.json" as its local copy.
    {
        MessageCapture log;
        info.openUserGuide();
        EXPECT_TRUE(m_opened.isEmpty());
        EXPECT_TRUE(m_shown.isEmpty());
        EXPECT_EQ(m_probes, 0);
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("ProductInfo: Refused to open file:///etc/passwd")), 1);
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("ProductInfo: Refused to open ../manifest.json")), 1);
    }
    // A product page that is no web page.
    {
        MessageCapture log;
        info.openProductPage();
        EXPECT_TRUE(m_opened.isEmpty());
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("ProductInfo: Refused to open javascript:alert(1)")), 1);
    }
    // A program in the docs folder is shown in its folder, never opened.
    {
        info.setDeviceType(QStringLiteral("xyz2"));
        MessageCapture log;
        info.openUserGuide();
        EXPECT_TRUE(m_opened.isEmpty());
        EXPECT_EQ(m_shown,
                  QStringList{QStringLiteral("select ") + packPath("xyz") + QStringLiteral("/docs/setup.exe")});
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("ProductInfo: Refused to open setup.exe")), 1);
    }
}

TEST_F(ProductInfoTest, OpenDocumentJudgesTheUrlAndTheFileNameApart)
{
    ProductInfo info(m_packs.get(), nullptr);
    info.setDeviceType(QStringLiteral("abc1"));
    const QString docs = packPath("abc") + QStringLiteral("/docs/");
    const struct {
        const char* url;
        const char* file;
        bool online;
        QStringList opened;
    } cases[] = {
        {"", "", true, {}},
        {"https://example.com/a.pdf", "", true, {QStringLiteral("https://example.com/a.pdf")}},
        {"https://example.com/a.pdf", "", false, {}},
        {"file:///etc/passwd", "", true, {}},
        {"ftp://example.com/a.pdf", "abc-datasheet.pdf", true, {fileUrl(docs + QStringLiteral("abc-datasheet.pdf"))}},
        {"", "lua/index.html", true, {fileUrl(docs + QStringLiteral("lua/index.html"))}},
        {"", "abc-guide.html", true, {fileUrl(docs + QStringLiteral("abc-guide.html"))}},
        {"", "../x", true, {}},
        {"", "lua/../../manifest.json", true, {}},
        {"", "/etc/passwd", true, {}},
        {"", "..\\x.pdf", true, {}},
        {"", "C:/x.pdf", true, {}},
        {"", "setup.exe", true, {}},
        {"", "missing.pdf", false, {fileUrl(docs + QStringLiteral("missing.pdf"))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " | " + c.file);
        clearRecords();
        m_online = c.online;
        info.openDocument(QUrl(QString::fromUtf8(c.url), QUrl::TolerantMode), QString::fromUtf8(c.file));
        EXPECT_EQ(m_opened, c.opened);
        EXPECT_TRUE(m_shown.isEmpty());
    }
}

TEST_F(ProductInfoTest, WebLinksAndTheSupportAddress)
{
    ProductInfo info(m_packs.get(), nullptr);
    info.setDeviceType(QStringLiteral("abc1"));
    info.openProductPage();
    info.openSupportUrl();
    info.openSupportEmail();
    EXPECT_EQ(m_opened, (QStringList{QStringLiteral("https://example.com/abc"),
                                     QStringLiteral("https://example.com/abc/factory-support"),
                                     QStringLiteral("mailto:abc-support@example.com")}));
    EXPECT_EQ(m_probes, 0);

    // A type without datasheet or guide opens nothing for them.
    clearRecords();
    info.setDeviceType(QStringLiteral("plain"));
    info.openDatasheet();
    info.openUserGuide();
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_EQ(m_probes, 0);
}

// What the support address may add to the mail it starts: nothing but its
// one recipient. Query parts (attachments, more recipients, headers), lists,
// escapes and text that is no address give no URL.
TEST(ProductInfoMail, OnlyAPlainAddressBecomesAMailtoUrl)
{
    const struct {
        const char* address;
        const char* url; // empty: refused
    } cases[] = {
        {"help@example.com", "mailto:help@example.com"},
        {"first.last+tag@sub.example.co", "mailto:first.last+tag@sub.example.co"},
        {"help@example.com?attach=/etc/passwd", ""},
        {"help@example.com?cc=other@example.com", ""},
        {"help@example.com&bcc=other@example.com", ""},
        {"help@example.com,other@example.com", ""},
        {"help@example.com%0Abcc:other@example.com", ""},
        {"help@example.com\nbcc: other@example.com", ""},
        {"help@example.com#x", ""},
        {"help @example.com", ""},
        {"?attach=/etc/passwd@example.com", ""},
        {"mailto:help@example.com", ""},
        {"help@-example.com", ""},
        {"help", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const QUrl url = ProductInfo::supportMailUrl(QString::fromUtf8(c.address));
        if (*c.url == 0) {
            EXPECT_FALSE(url.isValid() && !url.isEmpty()) << url.toString().toStdString();
        } else {
            EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromUtf8(c.url));
            EXPECT_FALSE(url.hasQuery());
        }
    }
}

} // namespace

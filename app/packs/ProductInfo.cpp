#include "app/packs/ProductInfo.h"

#include "app/Application.h"
#include "app/packs/PackManager.h"
#include "app/packs/PackToolPage.h"
#include "app/PathSupport.h"
#include "tagdb/TagDB.h"
#include "qtvalue/QtValue.h"
#include "platform/Connectivity.h"
#include "platform/UrlOpener.h"
#include "session/DeviceInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtDebug>

const QString ProductInfo::DefaultName = QStringLiteral("Unknown Product");
const QString ProductInfo::DefaultHomeUrl = QStringLiteral("https://www.quellstar.com/products/atomic-clocks");
const QString ProductInfo::DefaultSupportEmail = QStringLiteral("support@quellstar.com");
const QString ProductInfo::DefaultSupportUrl = QStringLiteral("https://www.quellstar.com/support");

namespace {

const QStringList kWebSchemes = {QStringLiteral("http"), QStringLiteral("https")};
// Local documents that are opened; other files are shown in their folder.
const QStringList kDocumentSuffixes = {QStringLiteral("pdf"), QStringLiteral("html"), QStringLiteral("htm"),
                                       QStringLiteral("txt")};

} // namespace

ProductInfo::ProductInfo(QObject* parent) : ProductInfo(Application::instance()->packManager(), parent) {}

ProductInfo::ProductInfo(const PackManager* packs, QObject* parent) : QObject(parent), m_packs(packs) {}

ProductInfo::~ProductInfo() = default;

void ProductInfo::setDeviceType(const QString& deviceType)
{
    if (deviceType == m_deviceType)
        return;
    m_deviceType = deviceType;
    const PackInfo old = m_pack;
    m_pack = m_packs ? m_packs->packForDevice(deviceType) : PackInfo();
    emit deviceTypeChanged();
    emit productChanged();
    if (m_pack.path != old.path)
        emit packPathChanged();
    if (m_pack.name != old.name)
        emit packNameChanged();
    if (m_pack.version != old.version)
        emit packVersionChanged();
    if ((m_pack.version != 0) != (old.version != 0))
        emit supportedChanged();
}

void ProductInfo::setDeviceInfo(DeviceInfo* deviceInfo)
{
    if (deviceInfo == m_deviceInfo)
        return;
    if (m_deviceInfo)
        disconnect(m_deviceInfo, nullptr, this, nullptr);
    m_deviceInfo = deviceInfo;
    if (deviceInfo)
        connect(deviceInfo, &DeviceInfo::typeChanged, this, &ProductInfo::onDeviceInfoTypeChanged);
    setDeviceType(deviceInfo ? deviceInfo->type() : QString());
    emit deviceInfoChanged();
}

void ProductInfo::onDeviceInfoTypeChanged()
{
    if (m_deviceInfo)
        setDeviceType(m_deviceInfo->type());
}

bool ProductInfo::lookupProduct(const char* entry, kest::Value& out) const
{
    if (!m_packs || !m_packs->database())
        return false;
    const TagDB::Tags tags = {{"dev", m_deviceType.toStdString()}, {"factory", "1"}};
    kest::Value found;
    if (!m_packs->database()->lookup(m_pack.name.toStdString(), entry, tags, found) || !found.isString())
        return false;
    out = found;
    return true;
}

QString ProductInfo::lookupText(const char* entry, const QString& fallback) const
{
    kest::Value value;
    return lookupProduct(entry, value) ? QtValue::toString(value) : fallback;
}

QString ProductInfo::name() const { return lookupText("products.name", DefaultName); }

QString ProductInfo::iconName() const
{
    return m_deviceType.isEmpty() ? QStringLiteral("oscillarium") : QStringLiteral("device-") + m_deviceType;
}

QString ProductInfo::productHomeUrl() const { return lookupText("products.urlHome", DefaultHomeUrl); }
QString ProductInfo::supportEmail() const { return lookupText("products.emailSupport", DefaultSupportEmail); }
QString ProductInfo::supportUrl() const { return lookupText("products.urlSupport", DefaultSupportUrl); }

bool ProductInfo::hasDocument(const char* urlEntry, const char* fileEntry) const
{
    if (m_deviceType.isEmpty())
        return false;
    kest::Value value;
    if (lookupProduct(urlEntry, value) && value.size() > 0)
        return true;
    return lookupProduct(fileEntry, value) && value.size() > 0;
}

bool ProductInfo::hasDatasheet() const { return hasDocument("products.urlDatasheet", "products.fileDatasheet"); }
bool ProductInfo::hasUserGuide() const { return hasDocument("products.urlUserGuide", "products.fileUserGuide"); }

QString ProductInfo::packVersion() const
{
    return QStringLiteral("%1.%2.%3")
        .arg(m_pack.version >> 24)
        .arg((m_pack.version >> 16) & 0xff)
        .arg((m_pack.version >> 8) & 0xff);
}

void ProductInfo::openWebLink(const QString& text, const QStringList& schemes)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || !schemes.contains(url.scheme(), Qt::CaseInsensitive)) {
        qWarning("ProductInfo: Refused to open %s", qUtf8Printable(text));
        return;
    }
    platform::openUrl(url);
}

void ProductInfo::openProductPage() { openWebLink(productHomeUrl(), kWebSchemes); }
void ProductInfo::openSupportUrl() { openWebLink(supportUrl(), kWebSchemes); }
QUrl ProductInfo::supportMailUrl(const QString& address)
{
    // local@domain with nothing a mailto URL reads as a query, a further
    // recipient, an escape or a fragment.
    static const QRegularExpression plain(
        QStringLiteral(R"(^[A-Za-z0-9.!#$'*+/=^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)"
                       R"((?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*$)"));
    if (!plain.match(address).hasMatch())
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address, QUrl::DecodedMode);
    return url;
}

void ProductInfo::openSupportEmail()
{
    const QString address = supportEmail();
    const QUrl url = supportMailUrl(address);
    if (!url.isValid() || url.isEmpty()) {
        qWarning("ProductInfo: Refused to open mailto:%s", qUtf8Printable(address));
        return;
    }
    platform::openUrl(url);
}

void ProductInfo::openDocumentEntries(const char* urlEntry, const char* fileEntry)
{
    kest::Value url = kest::Value::makeString("");
    kest::Value file = kest::Value::makeString("");
    lookupProduct(urlEntry, url);
    lookupProduct(fileEntry, file);
    openDocument(QUrl(QtValue::toString(url), QUrl::TolerantMode), QtValue::toString(file));
}

void ProductInfo::openDatasheet()
{
    if (hasDatasheet())
        openDocumentEntries("products.urlDatasheet", "products.fileDatasheet");
}

void ProductInfo::openUserGuide()
{
    if (hasUserGuide())
        openDocumentEntries("products.urlUserGuide", "products.fileUserGuide");
}

QVariantMap ProductInfo::packToolPage(const QString& toolQml) const
{
    const PackToolPage page = resolvePackToolPage(m_pack.path, toolQml);
    return {{QStringLiteral("url"), page.url}, {QStringLiteral("error"), page.error}};
}

void ProductInfo::openDocument(const QUrl& url, const QString& fileName)
{
    if (url.isValid()) {
        if (!kWebSchemes.contains(url.scheme(), Qt::CaseInsensitive))
            qWarning("ProductInfo: Refused to open %s", qUtf8Printable(url.toString()));
        else if (platform::isOnline() && platform::openUrl(url))
            return;
    }
    openLocalDocument(fileName);
}

void ProductInfo::openLocalDocument(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    // An empty pack path is the working folder, which start-up sets to the
    // program's own folder.
    const QFileInfo packFolder(m_pack.path.isEmpty() ? QStringLiteral(".") : m_pack.path);
    if (!packFolder.isDir())
        return;
    const QString docs = QDir::cleanPath(packFolder.absoluteFilePath() + QStringLiteral("/docs"));
    const QString path = QDir::cleanPath(docs + QLatin1Char('/') + fileName);
    const bool inside = QDir::isRelativePath(fileName) && !fileName.contains(QLatin1Char('\\')) &&
                        !fileName.contains(QLatin1Char(':')) &&
                        !fileName.split(QLatin1Char('/')).contains(QStringLiteral("..")) &&
                        path.startsWith(docs + QLatin1Char('/'));
    if (!inside) {
        qWarning("ProductInfo: Refused to open %s", qUtf8Printable(fileName));
        return;
    }
    const QFileInfo file(path);
    if (!kDocumentSuffixes.contains(file.suffix(), Qt::CaseInsensitive)) {
        // Not a document: it might run as a program. Show it, never open it.
        qWarning("ProductInfo: Refused to open %s", qUtf8Printable(fileName));
        if (file.exists())
            PathSupport::showInExplorer(path);
        return;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    if (url.isValid() && platform::openUrl(url))
        return;
    if (file.exists())
        PathSupport::showInExplorer(path);
}

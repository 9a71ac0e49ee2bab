#pragma once

// What the program knows about one device type, for the pages that show a
// product: its name, icon, web page, support contacts, datasheet and user's
// guide, and the device-support pack that serves it. The facts are entries
// "products.*" of the device database, read from the segment of the pack
// that serves the type on every property read (nothing is cached). Opens
// those documents on request: online when the machine can reach the
// internet, else from the pack's own "docs" folder.
//
// Links come from pack data, which is outside input: web pages open only as
// http or https, the support address only as mailto, local documents only
// from inside the pack's "docs" folder and only as pdf, html, htm or txt
// files (anything else is shown in its folder, never opened). A refused link
// opens nothing and logs a warning.

#include "app/packs/PackInfo.h"
#include "core/value/Value.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class DeviceInfo;
class PackManager;
Q_MOC_INCLUDE("session/DeviceInfo.h")

class ProductInfo : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString deviceType READ deviceType WRITE setDeviceType NOTIFY deviceTypeChanged)
    Q_PROPERTY(DeviceInfo* deviceInfo READ deviceInfo WRITE setDeviceInfo NOTIFY deviceInfoChanged)
    Q_PROPERTY(QString name READ name NOTIFY productChanged)
    Q_PROPERTY(QString iconName READ iconName NOTIFY productChanged)
    Q_PROPERTY(QString productHomeUrl READ productHomeUrl NOTIFY productChanged)
    Q_PROPERTY(QString supportEmail READ supportEmail NOTIFY productChanged)
    Q_PROPERTY(QString supportUrl READ supportUrl NOTIFY productChanged)
    Q_PROPERTY(bool hasDatasheet READ hasDatasheet NOTIFY productChanged)
    Q_PROPERTY(bool hasUserGuide READ hasUserGuide NOTIFY productChanged)
    Q_PROPERTY(bool supported READ supported NOTIFY supportedChanged)
    Q_PROPERTY(QString packName READ packName NOTIFY packNameChanged)
    Q_PROPERTY(QString packPath READ packPath NOTIFY packPathChanged)
    Q_PROPERTY(QString packVersion READ packVersion NOTIFY packVersionChanged)

public:
    // Built-in defaults, used when the device database has no entry.
    static const QString DefaultName;
    static const QString DefaultHomeUrl;
    static const QString DefaultSupportEmail;
    static const QString DefaultSupportUrl;

    // Reads the application's device database through its pack manager.
    explicit ProductInfo(QObject* parent = nullptr);
    // Reads through the given pack manager (and its database); null for
    // none, which leaves every fact at its default.
    ProductInfo(const PackManager* packs, QObject* parent);
    ~ProductInfo() override;

    QString deviceType() const { return m_deviceType; }
    void setDeviceType(const QString& deviceType);
    DeviceInfo* deviceInfo() const { return m_deviceInfo; }
    void setDeviceInfo(DeviceInfo* deviceInfo);

    QString name() const;
    QString iconName() const;
    QString productHomeUrl() const;
    QString supportEmail() const;
    QString supportUrl() const;
    bool hasDatasheet() const;
    bool hasUserGuide() const;
    bool supported() const { return m_pack.version != 0; }
    QString packName() const { return m_pack.name; }
    QString packPath() const { return m_pack.path; }
    // "a.b.c" from the top three bytes of the packed version.
    QString packVersion() const;

    Q_INVOKABLE void openDatasheet();
    Q_INVOKABLE void openProductPage();
    Q_INVOKABLE void openSupportEmail();
    Q_INVOKABLE void openSupportUrl();
    Q_INVOKABLE void openUserGuide();

    // The tool page of the pack that a tool row's "./" file names
    // (resolvePackToolPage over packPath): {"url": the file URL, empty when
    // refused; "error": why it was refused}.
    Q_INVOKABLE QVariantMap packToolPage(const QString& toolQml) const;

    // The string of the device database entry for this device type (tags
    // "dev" = deviceType, "factory" = "1") in the pack's segment, then the
    // default one. False, and out untouched, when no variant matches or its
    // value is no string.
    bool lookupProduct(const char* entry, kest::Value& out) const;

    // The "mailto:" URL of a support address: the address alone, never its
    // query or extra recipients (a mail program would attach files or add
    // headers from those). An invalid URL when the text is no single plain
    // address.
    static QUrl supportMailUrl(const QString& address);

    // Opens url when the machine is online (an invalid or refused URL skips
    // this without asking), else the local document fileName from the
    // pack's "docs" folder; a local document that cannot be opened is shown
    // in its folder.
    void openDocument(const QUrl& url, const QString& fileName);

signals:
    void deviceTypeChanged();
    void deviceInfoChanged();
    void productChanged();
    void supportedChanged();
    void packNameChanged();
    void packPathChanged();
    void packVersionChanged();

private:
    QString lookupText(const char* entry, const QString& fallback) const;
    bool hasDocument(const char* urlEntry, const char* fileEntry) const;
    void openDocumentEntries(const char* urlEntry, const char* fileEntry);
    void openWebLink(const QString& text, const QStringList& schemes);
    void openLocalDocument(const QString& fileName);
    void onDeviceInfoTypeChanged();

    const PackManager* m_packs;
    QString m_deviceType;
    QPointer<DeviceInfo> m_deviceInfo;
    PackInfo m_pack;
};

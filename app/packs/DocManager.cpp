#include "app/packs/DocManager.h"

#include "app/Application.h"
#include "app/packs/PackManager.h"
#include "app/PathSupport.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

// The file URL of a local path, fully percent-encoded (blanks and non-ASCII
// letters too), escaped for an attribute value.
QString fileUrl(const QString& localPath)
{
    return QUrl::fromLocalFile(localPath).toString(QUrl::FullyEncoded).toHtmlEscaped();
}

} // namespace

DocManager::DocManager(QObject* parent, const PackManager* packs) : QObject(parent), m_packs(packs) {}

QString DocManager::indexPage(const QString& programFolder, const QList<PackInfo>& packs)
{
    // One line, as browsers and the page's style sheet expect it. The page
    // is well-formed XML: attribute values are written out ("nowrap") and
    // the trade mark is a character reference, because XHTML's named
    // entities are only known to readers that load its DTD.
    QString page;
    page += QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">");
    page += QStringLiteral("<html><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>"
                           "<head><title>Oscillarium Lua Reference</title>");
    page += QStringLiteral("<link rel=\"stylesheet\" href=\"%1\" type=\"text/css\" />")
                .arg(fileUrl(programFolder + QStringLiteral("/docs/lua/ldoc_list.css")));
    page += QStringLiteral("</head><body><div id=\"container\"><h1>Oscillarium&#8482; Software</h1>"
                           "<h2>Lua API Reference</h2><table class=\"module_list\"><tr>");
    page += QStringLiteral("<td class=\"name\"  nowrap=\"nowrap\"><a href=\"%1\">Lua Environment</a></td>")
                .arg(fileUrl(programFolder + QStringLiteral("/docs/api/index.html")));
    page += QStringLiteral("<td class=\"summary\">Built-in libraries, types, and globals.</td></tr><tr>");
    page += QStringLiteral("<td class=\"name\"  nowrap=\"nowrap\"><a href=\"%1\">Standard Lua Modules</a></td>")
                .arg(fileUrl(programFolder + QStringLiteral("/docs/lua/index.html")));
    page += QStringLiteral("<td class=\"summary\">Standard lua modules available with <code>require('modname')</code>"
                           "</td></tr></table><h2>Device Support Packs</h2><table class=\"module_list\">");
    for (const PackInfo& pack : packs) {
        if (pack.documentation.isEmpty())
            continue;
        page += QStringLiteral("<tr>");
        page += QStringLiteral("<td class=\"name\" nowrap=\"nowrap\"><a href=\"%1\">%2</a></td>")
                    .arg(fileUrl(pack.documentation), pack.name.toHtmlEscaped());
        page += QStringLiteral("<td class=\"summary\">%1</td>").arg(pack.description.toHtmlEscaped());
        page += QStringLiteral("</tr>");
    }
    page += QStringLiteral("</table></div> <!-- id=\"container\" --></body></html>");
    return page;
}

bool DocManager::writeIndex(const QString& path, const QString& programFolder, const QList<PackInfo>& packs)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    file.write(indexPage(programFolder, packs).toUtf8());
    return true;
}

QString DocManager::getLuaDocIndexPath() const
{
    const QString path =
        QDir::cleanPath(PathSupport::configFolder() + QDir::separator() + QStringLiteral("index.html"));
    const PackManager* packs = m_packs ? m_packs : Application::instance()->packManager();
    const QList<PackInfo> list = packs ? packs->installedPacks() : QList<PackInfo>();
    if (!writeIndex(path, PathSupport::executable(), list))
        return {};
    return path;
}

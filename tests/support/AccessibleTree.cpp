#include "AccessibleTree.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// The roles of the controls a user acts on, as AT-SPI names them.
const QSet<QString>& actedOnRoles()
{
    static const QSet<QString> roles{
        QStringLiteral("push button"),     QStringLiteral("toggle button"), QStringLiteral("check box"),
        QStringLiteral("radio button"),    QStringLiteral("menu item"),     QStringLiteral("check menu item"),
        QStringLiteral("radio menu item"), QStringLiteral("menu"),          QStringLiteral("page tab"),
        QStringLiteral("combo box"),       QStringLiteral("link"),          QStringLiteral("slider"),
        QStringLiteral("spin button"),     QStringLiteral("text"),
    };
    return roles;
}

// The roles of one control, whose parts share its state (a menu or a list
// holds controls of their own, each with its state).
const QSet<QString>& singleControlRoles()
{
    static const QSet<QString> roles{
        QStringLiteral("push button"),     QStringLiteral("toggle button"),
        QStringLiteral("check box"),       QStringLiteral("radio button"),
        QStringLiteral("menu item"),       QStringLiteral("check menu item"),
        QStringLiteral("radio menu item"), QStringLiteral("page tab"),
        QStringLiteral("combo box"),       QStringLiteral("link"),
        QStringLiteral("slider"),          QStringLiteral("spin button"),
    };
    return roles;
}

// Roles that tell a screen reader nothing of what the node is.
bool isUnplaceableRole(const QString& role)
{
    return role.isEmpty() || role == QLatin1String("unknown") || role == QLatin1String("invalid");
}

// What in the child's state the parent's contradicts; empty when nothing.
QString stateContradiction(const AccessibleNode& parent, const AccessibleNode& child)
{
    if (child.isEnabled() && !parent.isEnabled())
        return QStringLiteral("reads enabled inside the disabled %1").arg(parent.label());
    if (child.isShowing() && !parent.isShowing())
        return QStringLiteral("reads showing inside the hidden %1").arg(parent.label());
    if (!child.isEnabled() && parent.isEnabled() && singleControlRoles().contains(parent.role))
        return QStringLiteral("reads disabled inside the enabled %1").arg(parent.label());
    return QString();
}

AccessibleNode nodeFrom(const QJsonObject& object)
{
    AccessibleNode node;
    node.role = object.value(QStringLiteral("role")).toString();
    node.name = object.value(QStringLiteral("name")).toString();
    node.description = object.value(QStringLiteral("description")).toString();
    node.text = object.value(QStringLiteral("text")).toString();
    const int width = object.value(QStringLiteral("width")).toInt(-1);
    const int height = object.value(QStringLiteral("height")).toInt(-1);
    if (width >= 0 && height >= 0)
        node.extents =
            QRect(object.value(QStringLiteral("x")).toInt(), object.value(QStringLiteral("y")).toInt(), width, height);
    for (const QJsonValue& action : object.value(QStringLiteral("actions")).toArray())
        node.actions.append(action.toString());
    for (const QJsonValue& keys : object.value(QStringLiteral("keyBindings")).toArray())
        node.keyBindings.append(keys.toString());
    for (const QJsonValue& state : object.value(QStringLiteral("states")).toArray())
        node.states.append(state.toString());
    for (const QJsonValue& child : object.value(QStringLiteral("children")).toArray())
        node.children.push_back(nodeFrom(child.toObject()));
    return node;
}

const AccessibleNode* findIn(const AccessibleNode& node, const QString& role, const QString& name)
{
    if (node.isShowing() && node.role == role && node.name == name)
        return &node;
    for (const AccessibleNode& child : node.children) {
        if (const AccessibleNode* found = findIn(child, role, name))
            return found;
    }
    return nullptr;
}

// A title of a menu bar is acted on whatever role it reports (Qt 6.4 gives
// it the role of the bar itself).
void collectUnnamed(const AccessibleNode& node, const QString& path, bool inMenuBar, QStringList& out)
{
    const QString here = path.isEmpty() ? node.label() : path + QStringLiteral(" > ") + node.label();
    if (node.name.trimmed().isEmpty() && (inMenuBar || actedOnRoles().contains(node.role)))
        out.append(here);
    const bool isMenuBar = node.role == QLatin1String("menu bar");
    for (const AccessibleNode& child : node.children)
        collectUnnamed(child, here, isMenuBar, out);
}

// within: what the node's window and the nodes around it cover; a node
// outside it is scrolled or clipped away.
void collectFaults(const AccessibleNode& node, const QString& path, const QRect& within, bool inMenuBar,
                   const QSet<QString>& iconNames, QStringList& out)
{
    const QString here = path.isEmpty() ? node.label() : path + QStringLiteral(" > ") + node.label();
    const bool isWindow = path.isEmpty();
    const bool hasSize = node.extents.width() > 0 && node.extents.height() > 0;
    if (!node.states.contains(QStringLiteral("visible")) && (!hasSize || isWindow || within.contains(node.extents)))
        out.append(here + QStringLiteral(": hidden, yet in the tree"));
    if (node.isShowing() && !hasSize)
        out.append(here + QStringLiteral(": showing, without a size"));
    if (node.name.trimmed().isEmpty() && (inMenuBar || actedOnRoles().contains(node.role)))
        out.append(here + QStringLiteral(": a control without a name"));
    if (iconNames.contains(node.name))
        out.append(here + QStringLiteral(": named by an icon file"));
    if (isUnplaceableRole(node.role))
        out.append(here + QStringLiteral(": a role a screen reader cannot place"));
    QRect inner = within;
    if (hasSize)
        inner = isWindow ? node.extents : within.intersected(node.extents);
    const bool isMenuBar = node.role == QLatin1String("menu bar");
    for (const AccessibleNode& child : node.children) {
        const QString contradiction = stateContradiction(node, child);
        if (!contradiction.isEmpty())
            out.append(here + QStringLiteral(" > ") + child.label() + QStringLiteral(": ") + contradiction);
        collectFaults(child, here, inner, isMenuBar, iconNames, out);
    }
}

// Containers the keyboard acts on nothing in: one that reads focused hides
// the control that has the keyboard from a screen reader.
bool isContainerRole(const QString& role) { return role == QLatin1String("panel") || role == QLatin1String("filler"); }

// A node and its path from its window.
using PathNode = std::pair<QString, const AccessibleNode*>;

void collectFocused(const AccessibleNode& node, const QString& path, QList<PathNode>& out)
{
    const QString here = path.isEmpty() ? node.label() : path + QStringLiteral(" > ") + node.label();
    if (node.states.contains(QStringLiteral("focused")))
        out.append({here, &node});
    for (const AccessibleNode& child : node.children)
        collectFocused(child, here, out);
}

// Whether the node is read as a whole of its own: a panel (a tab's page, a
// tool, a row of a list that names its device), a dialog, an open menu, a
// tab with the buttons it carries.
bool isPage(const AccessibleNode& node)
{
    static const QSet<QString> roles{QStringLiteral("panel"), QStringLiteral("dialog"), QStringLiteral("popup menu"),
                                     QStringLiteral("menu"), QStringLiteral("page tab")};
    return roles.contains(node.role);
}

// The named showing controls of one page; the pages within it go to
// `pages`, each read on its own.
void collectPageControls(const AccessibleNode& page, const QString& path, QList<PathNode>& controls,
                         QList<PathNode>& pages)
{
    for (const AccessibleNode& child : page.children) {
        if (!child.isShowing())
            continue;
        const QString here = path + QStringLiteral(" > ") + child.label();
        if (isPage(child)) {
            pages.append({here, &child});
            continue;
        }
        if (actedOnRoles().contains(child.role) && !child.name.trimmed().isEmpty())
            controls.append({here, &child});
        collectPageControls(child, here, controls, pages);
    }
}

// What a screen reader could not tell apart or would read in the wrong
// place, one line each: two controls of one page that read alike (the
// same name and description), more than one focused node, a focused
// container.
QStringList readingFaults(const std::vector<AccessibleNode>& windows)
{
    QStringList out;
    QList<PathNode> focused;
    for (const AccessibleNode& window : windows)
        collectFocused(window, QString(), focused);
    if (focused.size() > 1) {
        QStringList paths;
        for (const PathNode& node : focused)
            paths.append(node.first);
        out.append(
            QStringLiteral("%1 nodes read focused: %2").arg(focused.size()).arg(paths.join(QStringLiteral(", "))));
    }
    for (const PathNode& node : focused) {
        if (isContainerRole(node.second->role))
            out.append(node.first + QStringLiteral(": a container reads focused"));
    }
    QList<PathNode> pages;
    for (const AccessibleNode& window : windows) {
        if (window.isShowing())
            pages.append({window.label(), &window});
    }
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // A copy: the pages found are added to the list being read.
        const PathNode page = pages.at(i);
        QList<PathNode> controls;
        collectPageControls(*page.second, page.first, controls, pages);
        QHash<QString, QString> firstPath;
        for (const PathNode& control : controls) {
            const QString key = control.second->name + QLatin1Char('\n') + control.second->description;
            const auto seen = firstPath.constFind(key);
            if (seen == firstPath.constEnd())
                firstPath.insert(key, control.first);
            else
                out.append(control.first + QStringLiteral(": reads as ") + seen.value() + QStringLiteral(" does"));
        }
    }
    return out;
}

void listNode(const AccessibleNode& node, int depth, QString& out)
{
    out += QString(depth * 2, QLatin1Char(' ')) + node.label();
    if (!node.actions.isEmpty())
        out += QStringLiteral(" [") + node.actions.join(QStringLiteral(", ")) + QLatin1Char(']');
    out += QLatin1Char('\n');
    for (const AccessibleNode& child : node.children)
        listNode(child, depth + 1, out);
}

void collectMatching(const AccessibleNode& node, const QRegularExpression& pattern, QStringList& out)
{
    if (node.isShowing() && pattern.match(node.name).hasMatch())
        out.append(node.name);
    for (const AccessibleNode& child : node.children)
        collectMatching(child, pattern, out);
}

} // namespace

QString AccessibleNode::label() const { return role + QStringLiteral(" '") + name + QLatin1Char('\''); }

std::optional<AccessibleTree> AccessibleTree::fromJson(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    const QJsonObject root = document.object();
    if (parseError.error != QJsonParseError::NoError || !root.value(QStringLiteral("found")).isBool() ||
        !root.value(QStringLiteral("windows")).isArray()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("no \"found\" and \"windows\"");
        return std::nullopt;
    }
    AccessibleTree tree;
    tree.m_found = root.value(QStringLiteral("found")).toBool();
    for (const QJsonValue& window : root.value(QStringLiteral("windows")).toArray())
        tree.m_windows.push_back(nodeFrom(window.toObject()));
    return tree;
}

const AccessibleNode* AccessibleTree::find(const QString& role, const QString& name) const
{
    for (const AccessibleNode& window : m_windows) {
        if (const AccessibleNode* found = findIn(window, role, name))
            return found;
    }
    return nullptr;
}

QStringList AccessibleTree::namesMatching(const QRegularExpression& pattern) const
{
    QStringList out;
    for (const AccessibleNode& window : m_windows)
        collectMatching(window, pattern, out);
    return out;
}

QStringList AccessibleTree::unnamedControls() const
{
    QStringList out;
    for (const AccessibleNode& window : m_windows)
        collectUnnamed(window, QString(), false, out);
    return out + readingFaults(m_windows);
}

QStringList AccessibleTree::faults(const QSet<QString>& iconNames) const
{
    QStringList out;
    for (const AccessibleNode& window : m_windows)
        collectFaults(window, QString(), QRect(), false, iconNames, out);
    return out + readingFaults(m_windows);
}

QString AccessibleTree::text() const
{
    QString out;
    for (const AccessibleNode& window : m_windows)
        listNode(window, 0, out);
    return out;
}

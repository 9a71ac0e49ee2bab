#pragma once

// What the accessibility tree of a program shows: its windows as nodes with
// a role and a name ("push button" "Quit"), screen extents, the actions a
// screen reader can call and the states, read by accessible_tree.py (see
// there for the text it prints). ProgramDriver reads it from a running
// program; the queries here work on any tree, so that they can be checked
// on fixtures.

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct AccessibleNode {
    QString role;
    QString name;
    QString description;
    QString text;  // an entry field's contents (role "text"), else empty
    QRect extents; // screen coordinates; null when the node has none
    QStringList actions;
    QStringList keyBindings; // the keys of each action ("Ctrl+O"), "" where none
    QStringList states;
    std::vector<AccessibleNode> children;

    bool isShowing() const { return states.contains(QStringLiteral("showing")); }
    bool isEnabled() const { return states.contains(QStringLiteral("enabled")); }
    QPoint centre() const { return extents.center(); }
    // "role 'name'", as failure messages name a node.
    QString label() const;
};

class AccessibleTree
{
public:
    // The tree from the script's text; nothing (with *error) when the text
    // is no such tree.
    static std::optional<AccessibleTree> fromJson(const QByteArray& json, QString* error = nullptr);

    // Whether the process was found on the accessibility bus at all.
    bool found() const { return m_found; }
    const std::vector<AccessibleNode>& windows() const { return m_windows; }

    // The first showing node of that role and name, depth first; nullptr
    // when there is none.
    const AccessibleNode* find(const QString& role, const QString& name) const;

    // Every control a user acts on (buttons, menu items, menus and the
    // titles of a menu bar, tabs, check and radio boxes, combo boxes, links,
    // sliders, spin boxes, entry fields) that has no name, each as its path
    // from its window ("frame 'Title' > menu bar '' > push button ''").
    QStringList unnamedControls() const;

    // What would mislead a screen reader or a magnifier, one line each,
    // naming the node by its path from its window: a node that does not
    // read as visible although it lies within everything around it (one
    // scrolled or clipped away lies outside something and may), a showing
    // node without a size, a control a user acts on without a name, a node
    // named by one of iconNames (the file names of the icon theme), a role
    // a screen reader cannot place ("unknown", "invalid"), and a child whose
    // state contradicts its parent's: enabled or showing inside a parent
    // that is not, or a disabled part of an enabled control (the field of
    // a combo box).
    QStringList faults(const QSet<QString>& iconNames) const;

    // The names of the showing nodes that the pattern matches, depth first.
    QStringList namesMatching(const QRegularExpression& pattern) const;

    // The whole tree, one node a line, indented by depth.
    QString text() const;

private:
    bool m_found = false;
    std::vector<AccessibleNode> m_windows;
};

#include "platform/WidgetTheme.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace platform {

namespace {

// Set and read on the GUI thread only.
bool darkWidgets = false;

// The dark Universal look: dark grey surfaces, white text, the window's
// cobalt accent for selections.
QPalette darkWidgetPalette()
{
    QPalette palette;
    const QColor text(0xFF, 0xFF, 0xFF);
    const QColor dimmed(0x7A, 0x7A, 0x7A);
    palette.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    palette.setColor(QPalette::AlternateBase, QColor(0x2B, 0x2B, 0x2B));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x99, 0x99, 0x99));
    palette.setColor(QPalette::Button, QColor(0x3C, 0x3C, 0x3C));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, text);
    palette.setColor(QPalette::Highlight, QColor(0x00, 0x50, 0xEF));
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::Link, QColor(0x5C, 0xA8, 0xFF));
    palette.setColor(QPalette::LinkVisited, QColor(0xB0, 0x8C, 0xFF));
    palette.setColor(QPalette::ToolTipBase, QColor(0x2B, 0x2B, 0x2B));
    palette.setColor(QPalette::ToolTipText, text);
    // The bevels the widget style draws.
    palette.setColor(QPalette::Light, QColor(0x55, 0x55, 0x55));
    palette.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::Dark, QColor(0x1A, 0x1A, 0x1A));
    palette.setColor(QPalette::Shadow, QColor(0x00, 0x00, 0x00));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    return palette;
}

} // namespace

void setWidgetTheme(bool dark) { darkWidgets = dark; }

bool isWidgetThemeDark() { return darkWidgets; }

QPalette widgetPalette() { return darkWidgets ? darkWidgetPalette() : QGuiApplication::palette(); }

void applyWidgetTheme(QWidget* widget)
{
    // Set on the window, it reaches every widget in it (its buttons, the
    // labels); a light theme keeps what the widget would have had anyway.
    if (widget && darkWidgets)
        widget->setPalette(darkWidgetPalette());
}

} // namespace platform

#pragma once

// The program's widget windows (its message boxes) drawn in the theme of
// its Qt Quick window: the Quick style keeps colours of its own that widgets
// never see, so a dark window would otherwise ask its questions in light
// boxes.

class QPalette;
class QWidget;

namespace platform {

// Dark or light (the default) from now on. GUI thread.
void setWidgetTheme(bool dark);
bool isWidgetThemeDark();

// The palette of a widget window in the theme set: a dark grey one with
// white text and the window's cobalt accent, or the application's own.
QPalette widgetPalette();

// Gives a widget window about to show the theme's palette (a light theme
// leaves it as it is). The application's palette, which the Quick window
// reads, is never changed.
void applyWidgetTheme(QWidget* widget);

} // namespace platform

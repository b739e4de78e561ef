#pragma once

#include "kit/core/config.h"

#include <QColor>
#include <QObject>
#include <QPalette>

#include <optional>

namespace fluent {

// The colour tokens of one theme. Every widget of the kit paints from these, so a theme
// change restyles everything at once.
struct Tokens
{
    QColor windowBackground;
    QColor cardBackground;
    QColor cardStroke;
    QColor controlStroke;
    QColor controlStrongStroke; // thin lines that must read on their own: progress rails
    QColor controlFill;
    QColor controlFillHover;
    QColor controlFillPressed;
    QColor subtleHover;
    QColor subtlePressed;
    QColor divider;
    QColor textPrimary;
    QColor textSecondary;
    QColor textDisabled;
    QColor accent;
    QColor accentHover;
    QColor accentPressed;
    QColor textOnAccent;
    QColor overlayBackground; // tooltips, tips, drop-down lists
    QColor overlayStroke;
    QColor successIcon;
    QColor warningIcon;
    QColor errorIcon;
    QColor successBackground; // info bars
    QColor warningBackground;
    QColor errorBackground;
    QColor layerBackground; // page area of a navigation window
    QColor layerStroke;
    QColor focusStroke;   // the keyboard focus ring
    QColor severityGlyph; // the mark on a severity icon's filled circle
    QColor scrollTrack;   // page scroll bars
    QColor scrollHandle;
    QColor scrollHandleHover;
};

const Tokens &lightTokens();
const Tokens &darkTokens();
// Tokens made of a system palette for high contrast: text, backgrounds, strokes and focus
// are its colours (window text on window, highlight for accent and hover), none the kit's.
Tokens highContrastTokens(const QPalette &system);
// Tokens of the theme in effect.
const Tokens &tokens();

// The theme asked for (may be Auto) and whether the effect is dark.
Theme theme();
bool isDarkTheme();

// Whether the system asks for high contrast: Windows' high-contrast setting
// (SPI_GETHIGHCONTRAST); elsewhere no, unless the environment variable FLUENT_HIGH_CONTRAST
// is 1. forceHighContrast() fixes the answer (tests, screenshots); std::nullopt asks the
// system again. The next setTheme() applies it.
bool systemHighContrast();
void forceHighContrast(std::optional<bool> on);
// The system's own colours: on Windows its system colours (GetSysColor), elsewhere the
// palette the platform gave the application before the kit replaced it.
QPalette systemPalette();
// True while the kit paints with the system palette (setTheme() found high contrast on):
// light or dark then only decides what Auto reports.
bool isHighContrast();

// Switches the whole application to theme: palette, style sheets of kit widgets and
// every open window, release-notes windows included. Auto follows the system (Windows:
// the AppsUseLightTheme setting; elsewhere the palette's window colour). With high
// contrast on, the system palette is used whatever the theme.
void setTheme(Theme theme);

// Emits changed() after every effective theme switch (light, dark or high contrast).
class ThemeNotifier : public QObject
{
    Q_OBJECT
public:
    static ThemeNotifier *instance();
signals:
    void changed(bool dark);
};

} // namespace fluent

#pragma once

#include "kit/core/config.h"

#include <QColor>
#include <QObject>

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
};

const Tokens &lightTokens();
const Tokens &darkTokens();
// Tokens of the theme in effect.
const Tokens &tokens();

// The theme asked for (may be Auto) and whether the effect is dark.
Theme theme();
bool isDarkTheme();

// Switches the whole application to theme: palette, style sheets of kit widgets and
// every open window, release-notes windows included. Auto follows the system (Windows:
// the AppsUseLightTheme setting; elsewhere the palette's window colour).
void setTheme(Theme theme);

// Emits changed() after every effective theme switch.
class ThemeNotifier : public QObject
{
    Q_OBJECT
public:
    static ThemeNotifier *instance();
signals:
    void changed(bool dark);
};

} // namespace fluent

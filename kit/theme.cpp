/*
 * Keeps one process-wide theme state and turns it into colour tokens and an application palette.
 * setTheme works out darkness and high contrast from the asked theme and the system, stores them,
 * and restyles every widget. It emits ThemeNotifier::changed only when the outcome differs, and
 * custom-painted widgets read tokens() while painting. The platform's own palette is captured
 * once, before the kit first replaces it. On Windows, a native event filter calls setTheme again
 * when system colours or app mode change, and an application event filter gives each newly shown
 * window a title bar that matches.
 */
#include "kit/theme.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QPalette>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace fluent {
namespace {

// Turns an alpha fraction into 0..255 with rounding: 0.06 * 255 = 15.3 becomes 15.
QColor rgba(int r, int g, int b, qreal alpha)
{
    return QColor(r, g, b, qRound(alpha * 255));
}

Tokens makeLightTokens()
{
    Tokens t;
    t.windowBackground = QColor(0xF3, 0xF3, 0xF3);
    t.cardBackground = rgba(255, 255, 255, 0.70);
    t.cardStroke = rgba(0, 0, 0, 0.06);
    t.controlStroke = rgba(0, 0, 0, 0.06);
    t.controlStrongStroke = rgba(0, 0, 0, 0.45);
    t.controlFill = rgba(255, 255, 255, 0.70);
    t.controlFillHover = rgba(249, 249, 249, 0.50);
    t.controlFillPressed = rgba(249, 249, 249, 0.30);
    t.subtleHover = rgba(0, 0, 0, 0.035);
    t.subtlePressed = rgba(0, 0, 0, 0.024);
    t.divider = rgba(0, 0, 0, 0.06);
    t.textPrimary = rgba(0, 0, 0, 0.89);
    t.textSecondary = rgba(0, 0, 0, 0.62);
    t.textDisabled = rgba(0, 0, 0, 0.36);
    t.accent = QColor(0x00, 0x67, 0xC0);
    t.accentHover = QColor(0x19, 0x75, 0xC5);
    t.accentPressed = QColor(0x31, 0x83, 0xCA);
    t.textOnAccent = QColor(0xFF, 0xFF, 0xFF);
    t.overlayBackground = QColor(0xF9, 0xF9, 0xF9);
    t.overlayStroke = rgba(0, 0, 0, 0.10);
    t.successIcon = QColor(0x0F, 0x7B, 0x0F);
    t.warningIcon = QColor(0x9D, 0x5D, 0x00);
    t.errorIcon = QColor(0xC4, 0x2B, 0x1C);
    t.successBackground = QColor(0xDF, 0xF6, 0xDD);
    t.warningBackground = QColor(0xFF, 0xF4, 0xCE);
    t.errorBackground = QColor(0xFD, 0xE7, 0xE9);
    t.layerBackground = rgba(255, 255, 255, 0.50);
    t.layerStroke = rgba(0, 0, 0, 0.06);
    // The focus ring uses the same colour as primary text in both themes.
    t.focusStroke = t.textPrimary;
    t.severityGlyph = QColor(0xFF, 0xFF, 0xFF);
    t.scrollTrack = QColor(0xE5, 0xDD, 0xF8);
    t.scrollHandle = rgba(0, 0, 0, 0.30);
    t.scrollHandleHover = rgba(0, 0, 0, 0.50);
    return t;
}

Tokens makeDarkTokens()
{
    Tokens t;
    t.windowBackground = QColor(0x20, 0x20, 0x20);
    t.cardBackground = rgba(255, 255, 255, 0.05);
    t.cardStroke = rgba(255, 255, 255, 0.10);
    t.controlStroke = rgba(255, 255, 255, 0.07);
    t.controlStrongStroke = rgba(255, 255, 255, 0.54);
    t.controlFill = rgba(255, 255, 255, 0.06);
    t.controlFillHover = rgba(255, 255, 255, 0.084);
    t.controlFillPressed = rgba(255, 255, 255, 0.033);
    t.subtleHover = rgba(255, 255, 255, 0.06);
    t.subtlePressed = rgba(255, 255, 255, 0.04);
    t.divider = rgba(255, 255, 255, 0.08);
    t.textPrimary = QColor(0xFF, 0xFF, 0xFF);
    t.textSecondary = rgba(255, 255, 255, 0.77);
    t.textDisabled = rgba(255, 255, 255, 0.36);
    t.accent = QColor(0x4C, 0xC2, 0xFF);
    t.accentHover = QColor(0x47, 0xB1, 0xE8);
    t.accentPressed = QColor(0x42, 0xA1, 0xD2);
    t.textOnAccent = QColor(0x00, 0x00, 0x00);
    t.overlayBackground = QColor(0x2C, 0x2C, 0x2C);
    t.overlayStroke = rgba(255, 255, 255, 0.09);
    t.successIcon = QColor(0x6C, 0xCB, 0x5F);
    t.warningIcon = QColor(0xFC, 0xE1, 0x00);
    t.errorIcon = QColor(0xFF, 0x99, 0xA4);
    t.successBackground = QColor(0x39, 0x3D, 0x1B);
    t.warningBackground = QColor(0x43, 0x35, 0x19);
    t.errorBackground = QColor(0x44, 0x27, 0x26);
    t.layerBackground = rgba(58, 58, 58, 0.30);
    t.layerStroke = rgba(0, 0, 0, 0.10);
    t.focusStroke = t.textPrimary;
    t.severityGlyph = QColor(0x00, 0x00, 0x00);
    // The light track's lavender, deep enough for the dark pages; the handle light enough
    // to stand out from it (about 3:1).
    t.scrollTrack = QColor(0x2E, 0x2A, 0x3D);
    t.scrollHandle = rgba(255, 255, 255, 0.35);
    t.scrollHandleHover = rgba(255, 255, 255, 0.55);
    return t;
}

// Translucent token colours flattened onto a background, for palette roles that some
// styles paint without blending.
QColor over(const QColor &top, const QColor &bottom)
{
    // Blends top over an opaque bottom and drops the alpha, so the result is always opaque.
    // Example: black at 0.89 over a channel of 243 gives 243 * 0.11 ≈ 27 per channel.
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                            top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

// Flattens each translucent token onto the surface it appears on: window text onto the window,
// Text and PlaceholderText onto base, tooltip text onto the overlay background.
QPalette paletteFor(const Tokens &t, bool dark)
{
    const QColor window = t.windowBackground;
    const QColor base = dark ? QColor(0x2B, 0x2B, 0x2B) : QColor(0xFF, 0xFF, 0xFF);
    const QColor alternateBase = dark ? QColor(0x32, 0x32, 0x32) : QColor(0xF9, 0xF9, 0xF9);
    const QColor text = over(t.textPrimary, window);
    const QColor button = over(t.controlFill, window);
    const QColor disabledText = over(t.textDisabled, window);

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternateBase);
    p.setColor(QPalette::Text, over(t.textPrimary, base));
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, dark ? QColor(0xFF, 0x99, 0xA4) : QColor(0xC4, 0x2B, 0x1C));
    p.setColor(QPalette::Highlight, t.accent);
    p.setColor(QPalette::HighlightedText, t.textOnAccent);
    p.setColor(QPalette::ToolTipBase, t.overlayBackground);
    p.setColor(QPalette::ToolTipText, over(t.textPrimary, t.overlayBackground));
    p.setColor(QPalette::PlaceholderText, over(t.textSecondary, base));
    p.setColor(QPalette::Link, dark ? QColor(0x99, 0xEB, 0xFF) : QColor(0x00, 0x3E, 0x92));
    p.setColor(QPalette::LinkVisited, dark ? QColor(0xC2, 0xA4, 0xFF) : QColor(0x6B, 0x2E, 0xA6));
    p.setColor(QPalette::Light, dark ? QColor(0x3C, 0x3C, 0x3C) : QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Midlight, dark ? QColor(0x34, 0x34, 0x34) : QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Mid, dark ? QColor(0x48, 0x48, 0x48) : QColor(0xC8, 0xC8, 0xC8));
    p.setColor(QPalette::Dark, dark ? QColor(0x14, 0x14, 0x14) : QColor(0xA0, 0xA0, 0xA0));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));

    // Disabled text in every role uses the disabled token flattened onto the window, not onto each
    // role's own background.
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight,
               dark ? QColor(0x4A, 0x4A, 0x4A) : QColor(0xC5, 0xC5, 0xC5));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return p;
}

struct ThemeState
{
    // The theme as requested, which may be Auto. dark and highContrast hold what it resolved to.
    Theme asked = Theme::Light;
    bool dark = false;
    bool highContrast = false;
    // Filled by setTheme only while high contrast is on; otherwise left as it was.
    Tokens contrast; // in effect while highContrast
    QPalette contrastPalette;
    // When set, this replaces system detection of high contrast; empty means detect.
    std::optional<bool> forcedContrast;
    // The captured system palette is kept for the process, since after setTheme the application
    // palette is the kit's own.
    bool systemPaletteKnown = false;
    bool systemPaletteDark = false;
    QPalette systemPalette;
};

ThemeState &state()
{
    // A function-local static, so the state exists before any theme call and is built on first
    // use.
    static ThemeState s;
    return s;
}

bool isDarkColor(const QColor &color)
{
    // Anything below half lightness counts as dark, which is how a palette's window colour decides
    // dark mode.
    return color.lightnessF() < 0.5;
}

#ifdef Q_OS_WIN
bool windowsAppsUseDark()
{
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    // Absent value (older systems): light.
    return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
}

// Follows the system when the user flips "app mode" while Auto is in effect.
class SystemThemeWatcher : public QAbstractNativeEventFilter
{
public:
    // Marks a colour change for WM_SYSCOLORCHANGE or a high-contrast setting change. Marks an
    // app-mode change for a setting change naming ImmersiveColorSet. Every other message is
    // ignored. It always returns false, so each message still reaches Qt and the windows.
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *) override
    {
        if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_SYSCOLORCHANGE) {
            m_colours = true; // a high-contrast scheme changed its colours
        } else if (msg->message == WM_SETTINGCHANGE) {
            if (msg->wParam == SPI_SETHIGHCONTRAST) {
                m_colours = true;
            } else if (msg->lParam != 0) {
                const auto *area = reinterpret_cast<const wchar_t *>(msg->lParam);
                if (QString::fromWCharArray(area) != QLatin1String("ImmersiveColorSet"))
                    return false;
                m_appMode = true;
            } else {
                return false;
            }
        } else {
            return false;
        }
        // Several top-level windows receive the broadcast: coalesce into one switch.
        if (!m_pending) {
            m_pending = true;
            // A zero timer runs after the current burst of messages. Colour changes always
            // re-apply the theme, while app-mode changes do so only under Auto. The flags are
            // cleared before setTheme so new messages can schedule the next pass.
            QTimer::singleShot(0, qApp, [this] {
                const bool follow = m_colours || (m_appMode && state().asked == Theme::Auto);
                m_pending = m_colours = m_appMode = false;
                if (follow)
                    setTheme(state().asked);
            });
        }
        return false;
    }

private:
    bool m_pending = false;
    bool m_colours = false;
    bool m_appMode = false;
};

void ensureSystemWatcher()
{
    // Installed at most once, and only once an application object exists. Calls made earlier do
    // nothing and leave the next call to install it.
    static SystemThemeWatcher *watcher = nullptr;
    if (!watcher && QCoreApplication::instance()) {
        watcher = new SystemThemeWatcher;
        QCoreApplication::instance()->installNativeEventFilter(watcher);
    }
}

// The native title bar follows the theme too (Windows 10 1809 and later; elsewhere the
// call fails and the frame stays as it is). dwmapi is looked up at run time so nothing
// more needs linking.
void applyNativeFrame(QWidget *window, bool dark)
{
    using SetAttribute = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);
    // Looked up once per process. It stays null when the library or the function is missing, and
    // every later call then returns early.
    static const SetAttribute setAttribute = []() -> SetAttribute {
        const HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
        if (!dwm)
            return nullptr;
        return reinterpret_cast<SetAttribute>(
            reinterpret_cast<void (*)()>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    }();
    // Only windows that already have a native handle are touched, since winId() would otherwise
    // create one.
    if (!setAttribute || !window->testAttribute(Qt::WA_WState_Created))
        return;
    const BOOL value = dark ? TRUE : FALSE;
    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    // DWMWA_USE_IMMERSIVE_DARK_MODE is 20 since Windows 10 20H1, 19 before it.
    if (FAILED(setAttribute(hwnd, 20, &value, sizeof(value))))
        setAttribute(hwnd, 19, &value, sizeof(value));
}

// Gives every window that appears later (release-notes windows, message boxes) the
// frame of the theme in effect.
class NativeFrameFollower : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Installed on the application, so it sees every Show event. It acts on top-level windows
        // and returns false so the show goes on.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow())
                applyNativeFrame(widget, state().dark);
        }
        return false;
    }
};

void followNativeFrames(QApplication *app, bool dark)
{
    // The follower is created once, parented to the application. The window list below updates the
    // windows already open.
    static NativeFrameFollower *follower = nullptr;
    if (!follower) {
        follower = new NativeFrameFollower(app);
        app->installEventFilter(follower);
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        applyNativeFrame(window, dark);
}
#endif

// The palette the platform gave the application, before the kit replaced it.
void rememberSystemPalette()
{
    // Captures only the first time a QApplication exists. Later calls, including those after the
    // kit set its own palette, change nothing.
    ThemeState &s = state();
    if (s.systemPaletteKnown || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    s.systemPaletteKnown = true;
    s.systemPalette = QApplication::palette();
    s.systemPaletteDark = isDarkColor(s.systemPalette.color(QPalette::Window));
}

// On Windows it reads the registry on every call and makes sure the watcher is installed.
// Elsewhere it answers from the palette captured at the first capture, so it does not follow later
// system changes.
bool systemIsDark()
{
#ifdef Q_OS_WIN
    ensureSystemWatcher();
    return windowsAppsUseDark();
#else
    rememberSystemPalette();
    return state().systemPaletteDark;
#endif
}

void restyleApplication(bool dark, bool contrast)
{
    // Without a QApplication, such as a plain QCoreApplication, nothing is restyled, though the
    // state is still updated by setTheme.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    rememberSystemPalette();
    QApplication::setPalette(contrast ? state().contrastPalette
                                      : paletteFor(dark ? darkTokens() : lightTokens(), dark));
    const QWidgetList widgets = QApplication::allWidgets();
    // A widget under a style sheet holds a copy of the palette it had when the sheet was
    // applied, so the new application palette does not reach it: re-apply the sheets.
    for (QWidget *widget : widgets) {
        // Setting the same sheet again makes the widget rebuild its style against the new
        // application palette.
        if (!widget->styleSheet().isEmpty())
            widget->setStyleSheet(widget->styleSheet());
    }
    if (!app->styleSheet().isEmpty())
        app->setStyleSheet(app->styleSheet());
    // Custom-painted widgets read the tokens in paintEvent: make every one repaint now.
    for (QWidget *widget : widgets)
        widget->update();
#ifdef Q_OS_WIN
    followNativeFrames(app, dark);
#endif
}

} // namespace

const Tokens &lightTokens()
{
    // Built on first use and then shared. References to it stay valid for the whole run.
    static const Tokens tokens = makeLightTokens();
    return tokens;
}

const Tokens &darkTokens()
{
    static const Tokens tokens = makeDarkTokens();
    return tokens;
}

// Maps every token to one of a few system palette colours: backgrounds to the window colour,
// strokes and icons to text, the accent to highlight. Only the hover and press tints are
// translucent.
Tokens highContrastTokens(const QPalette &system)
{
    const QColor window = system.color(QPalette::Active, QPalette::Window);
    const QColor text = system.color(QPalette::Active, QPalette::WindowText);
    const QColor button = system.color(QPalette::Active, QPalette::Button);
    const QColor buttonText = system.color(QPalette::Active, QPalette::ButtonText);
    const QColor highlight = system.color(QPalette::Active, QPalette::Highlight);
    const QColor highlightedText = system.color(QPalette::Active, QPalette::HighlightedText);
    // Returns a copy of the colour with only its alpha changed; the palette's colour is untouched.
    const auto faint = [](QColor colour, qreal alpha) {
        colour.setAlphaF(alpha);
        return colour;
    };

    Tokens t;
    t.windowBackground = t.cardBackground = t.overlayBackground = t.layerBackground = window;
    t.successBackground = t.warningBackground = t.errorBackground = window;
    t.cardStroke = t.controlStrongStroke = t.divider = t.overlayStroke = t.layerStroke = text;
    t.controlStroke = buttonText;
    t.controlFill = t.controlFillHover = t.controlFillPressed = button;
    // Hover and press tint the row with the highlight; its text stays window text.
    t.subtleHover = faint(highlight, 0.25);
    t.subtlePressed = faint(highlight, 0.40);
    t.textPrimary = t.textSecondary = text;
    t.textDisabled = system.color(QPalette::Disabled, QPalette::WindowText);
    t.accent = t.accentHover = t.accentPressed = highlight;
    t.textOnAccent = highlightedText;
    t.successIcon = t.warningIcon = t.errorIcon = text;
    t.severityGlyph = window;
    t.focusStroke = text;
    t.scrollTrack = window;
    t.scrollHandle = text;
    t.scrollHandleHover = highlight;
    return t;
}

// While high contrast is on, the reference points into the theme state, and its values change at
// the next setTheme. Otherwise it points to the shared light or dark set.
const Tokens &tokens()
{
    const ThemeState &s = state();
    if (s.highContrast)
        return s.contrast;
    return s.dark ? darkTokens() : lightTokens();
}

// A forced value wins. On Windows, a failed system query counts as off. Elsewhere high contrast is
// on only when FLUENT_HIGH_CONTRAST is exactly "1".
bool systemHighContrast()
{
    const ThemeState &s = state();
    if (s.forcedContrast)
        return *s.forcedContrast;
#ifdef Q_OS_WIN
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof(contrast);
    if (!SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0))
        return false;
    return (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
#else
    return qgetenv("FLUENT_HIGH_CONTRAST") == "1";
#endif
}

// Takes effect at the next setTheme; passing an empty optional returns to system detection.
void forceHighContrast(std::optional<bool> on)
{
    state().forcedContrast = on;
}

QPalette systemPalette()
{
#ifdef Q_OS_WIN
    // Reads the current system colours on each call, so a changed high-contrast scheme is seen at
    // once.
    const auto sys = [](int index) {
        const DWORD c = GetSysColor(index);
        return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
    };
    QPalette p;
    p.setColor(QPalette::Window, sys(COLOR_WINDOW));
    p.setColor(QPalette::WindowText, sys(COLOR_WINDOWTEXT));
    p.setColor(QPalette::Base, sys(COLOR_WINDOW));
    p.setColor(QPalette::AlternateBase, sys(COLOR_WINDOW));
    p.setColor(QPalette::Text, sys(COLOR_WINDOWTEXT));
    p.setColor(QPalette::Button, sys(COLOR_BTNFACE));
    p.setColor(QPalette::ButtonText, sys(COLOR_BTNTEXT));
    p.setColor(QPalette::BrightText, sys(COLOR_HIGHLIGHTTEXT));
    p.setColor(QPalette::Highlight, sys(COLOR_HIGHLIGHT));
    p.setColor(QPalette::HighlightedText, sys(COLOR_HIGHLIGHTTEXT));
    p.setColor(QPalette::ToolTipBase, sys(COLOR_INFOBK));
    p.setColor(QPalette::ToolTipText, sys(COLOR_INFOTEXT));
    p.setColor(QPalette::PlaceholderText, sys(COLOR_GRAYTEXT));
    p.setColor(QPalette::Link, sys(COLOR_HOTLIGHT));
    p.setColor(QPalette::LinkVisited, sys(COLOR_HOTLIGHT));
    p.setColor(QPalette::Light, sys(COLOR_3DHILIGHT));
    p.setColor(QPalette::Midlight, sys(COLOR_3DLIGHT));
    p.setColor(QPalette::Mid, sys(COLOR_3DSHADOW));
    p.setColor(QPalette::Dark, sys(COLOR_3DDKSHADOW));
    p.setColor(QPalette::Shadow, sys(COLOR_3DDKSHADOW));
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, sys(COLOR_GRAYTEXT));
    return p;
#else
    // The palette captured before the kit replaced it, or a default palette if it was never
    // captured.
    rememberSystemPalette();
    return state().systemPalette;
#endif
}

bool isHighContrast()
{
    return state().highContrast;
}

Theme theme()
{
    return state().asked;
}

bool isDarkTheme()
{
    return state().dark;
}

void setTheme(Theme theme)
{
    ThemeState &s = state();
    // Must come first, because restyleApplication below replaces the application palette that
    // would be captured.
    rememberSystemPalette(); // before the kit's palette replaces it
#ifdef Q_OS_WIN
    ensureSystemWatcher(); // high contrast can be switched on at any time
#endif
    // In high contrast, the system palette supplies both the tokens and the darkness; the asked
    // theme is still stored for later.
    const bool contrast = systemHighContrast();
    const QPalette palette = contrast ? systemPalette() : QPalette();
    // With high contrast the system's colours decide what is dark.
    const bool dark = contrast               ? isDarkColor(palette.color(QPalette::Window))
                      : theme == Theme::Auto ? systemIsDark()
                                             : theme == Theme::Dark;
    s.asked = theme;
    // Worked out before the stored values are overwritten. Switching between two high-contrast
    // schemes of the same darkness still counts as a change, through the palette comparison.
    const bool changed =
        dark != s.dark || contrast != s.highContrast || (contrast && palette != s.contrastPalette);
    s.dark = dark;
    s.highContrast = contrast;
    s.contrastPalette = palette;
    if (contrast)
        s.contrast = highContrastTokens(palette);
    // Restyling runs even when nothing changed, so calling setTheme again re-applies palette and
    // sheets. The signal follows, so listeners see the new palette.
    restyleApplication(dark, contrast);
    if (changed)
        emit ThemeNotifier::instance()->changed(dark);
}

ThemeNotifier *ThemeNotifier::instance()
{
    // Held in a guarded pointer with no parent, so if the notifier is deleted, the next call
    // creates a fresh one.
    static QPointer<ThemeNotifier> notifier;
    if (!notifier)
        notifier = new ThemeNotifier;
    return notifier;
}

} // namespace fluent

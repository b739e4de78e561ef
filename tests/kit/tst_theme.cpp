/*
 * Checks the theme switch: how Auto picks light or dark, how setTheme rewrites the colour tokens
 * and the application palette, and that ThemeNotifier::changed fires once for each real switch. It
 * also checks that forced high contrast replaces everything with the system palette, and that
 * custom-painted buttons, labels under a style sheet, subtitle labels and icons follow a switch at
 * once. QtTest runs the slots in declaration order, which this suite relies on. initTestCase first
 * checks the untouched state, then gives the application palette a dark Window colour to mimic a
 * dark platform. Most tests start and end on Light so the next one begins from a known theme.
 * Icons are judged by their most opaque pixel, the colour their strokes were drawn in.
 */
#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/subtitle_label.h"
#include "kit/theme.h"

#include <QAbstractEventDispatcher>
#include <QLabel>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <iterator>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace fluent;

// Lets FluentIcon values travel through a QTest data column.
Q_DECLARE_METATYPE(fluent::FluentIcon)

namespace {

// The most opaque pixel of an icon: the colour its strokes were drawn in.
QColor strokeColor(const QImage &image)
{
    // The scan starts from fully transparent and keeps a pixel only on strictly higher alpha, so
    // on ties the first one in row order wins. A blank image yields transparent black.
    QColor best(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > best.alpha())
                best = image.pixelColor(x, y);
    return best;
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void autoFollowsThePaletteTheApplicationStartedWith();
#ifdef Q_OS_WIN
    void autoReadsTheAppModeSettingAndFollowsItsChange();
#endif
    void darkChangesTokensPaletteAndNotifiesOnce();
    void highContrastPaintsWithTheSystemColoursOnly();
    void customPaintedWidgetRepaintsInNewColours();
    void plainWidgetUnderAStyleSheetFollowsTheTheme();
    void callerFontWinsOverSubtitleStyle();
    void everyIconDrawsInTheThemeTextColour_data();
    void everyIconDrawsInTheThemeTextColour();
    void iconWithAFixedColourKeepsIt();

private:
    bool m_startedDark = false;
};

void TestTheme::initTestCase()
{
    // Before any call: light, and the application palette is still the platform's.
    QCOMPARE(theme(), Theme::Light);
    QVERIFY(!isDarkTheme());
    QCOMPARE(tokens().windowBackground, lightTokens().windowBackground);

    // Pretend the platform started us dark (as a dark desktop would).
    QPalette platform = QApplication::palette();
    // A dark Window colour in the application palette is what Auto must read as a dark platform
    // when it does not consult the Windows setting.
    platform.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
    QApplication::setPalette(platform);
    // Recorded so the Auto test can confirm it runs after this set-up.
    m_startedDark = true;
}

void TestTheme::autoFollowsThePaletteTheApplicationStartedWith()
{
#ifdef Q_OS_WIN
    // On Windows, Auto goes by the registry value instead, which the next test covers.
    QSKIP("Auto reads the Windows personalisation setting here");
#else
    QVERIFY(m_startedDark);
    setTheme(Theme::Auto);
    QCOMPARE(theme(), Theme::Auto);
    QVERIFY(isDarkTheme());
    // The kit's own light palette must not be mistaken for the platform's.
    setTheme(Theme::Light);
    setTheme(Theme::Auto);
    QVERIFY(isDarkTheme());
    // Leaves the theme on Light for the tests that follow.
    setTheme(Theme::Light);
#endif
}

#ifdef Q_OS_WIN
// Drives Auto through the per-user AppsUseLightTheme value, where 0 means dark apps and 1 light.
// Only an ImmersiveColorSet change announcement makes Auto read it again.
void TestTheme::autoReadsTheAppModeSettingAndFollowsItsChange()
{
    QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QString key = QStringLiteral("AppsUseLightTheme");
    const QVariant before = personalize.value(key);
    // The guard restores the value as it was, or removes it if it did not exist, and returns to
    // Light on every exit path, including a failed check.
    const auto restore = qScopeGuard([&] {
        if (before.isValid())
            personalize.setValue(key, before);
        else
            personalize.remove(key);
        setTheme(Theme::Light);
    });
    // What Windows sends every top-level window when the user switches the app mode,
    // handed to the filters as Qt's window procedure hands it on.
    const auto announce = [](const wchar_t *area) {
        // Only the message id and lParam are filled. lParam points at the wide string naming the
        // changed area, and filterNativeEvent passes the message to the installed native event
        // filters.
        MSG message{};
        message.message = WM_SETTINGCHANGE;
        message.lParam = reinterpret_cast<LPARAM>(area);
        long result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &message,
                                                                &result);
    };

    setTheme(Theme::Light);
    personalize.setValue(key, 0);
    setTheme(Theme::Auto);
    QVERIFY(isDarkTheme());

    QSignalSpy changed(ThemeNotifier::instance(), &ThemeNotifier::changed);
    personalize.setValue(key, 1);
    // A change announced for another area is ignored: 100 ms later the theme is still dark
    // although the setting now says light.
    announce(L"Environment");
    QTest::qWait(100);
    QVERIFY(isDarkTheme());
    // The spy must count exactly one change, the switch to light.
    announce(L"ImmersiveColorSet");
    QTRY_VERIFY(!isDarkTheme());
    QCOMPARE(theme(), Theme::Auto);
    QCOMPARE(changed.count(), 1);

    // A fixed theme stays whatever the system says.
    setTheme(Theme::Light);
    // Light is set before the value changes, so the announcement finds a fixed theme and must
    // leave it.
    personalize.setValue(key, 0);
    announce(L"ImmersiveColorSet");
    QTest::qWait(100);
    QVERIFY(!isDarkTheme());
    QCOMPARE(theme(), Theme::Light);
}
#endif

void TestTheme::darkChangesTokensPaletteAndNotifiesOnce()
{
    // Starting from Light makes the switch to Dark a real one that must be announced.
    setTheme(Theme::Light);
    QSignalSpy changed(ThemeNotifier::instance(), &ThemeNotifier::changed);

    setTheme(Theme::Dark);
    QCOMPARE(tokens().windowBackground, QColor("#202020"));
    QCOMPARE(tokens().textPrimary, QColor("#FFFFFF"));
    QCOMPARE(tokens().accent, QColor("#4CC2FF"));
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor("#202020"));
    QCOMPARE(QApplication::palette().color(QPalette::WindowText), QColor("#FFFFFF"));
    // Base is only required to be dark (lightness under 0.3), not a particular colour.
    QVERIFY(QApplication::palette().color(QPalette::Base).lightnessF() < 0.3);
    QCOMPARE(changed.count(), 1);
    // The first emission's first argument is the new dark flag.
    QCOMPARE(changed.first().first().toBool(), true);

    setTheme(Theme::Dark); // no switch, no notice
    QCOMPARE(changed.count(), 1);

    setTheme(Theme::Light);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().first().toBool(), false);
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor("#F3F3F3"));
}

// While high contrast is forced, any setTheme call applies the system palette, whatever theme is
// asked for. Forcing it off and setting again returns to the kit colours. Finally the override is
// reset to nullopt so later tests are not forced either way.
void TestTheme::highContrastPaintsWithTheSystemColoursOnly()
{
    setTheme(Theme::Light);
    QWidget window;
    auto *plain = new PushButton("取消", &window);
    auto *accent = new PrimaryPushButton("下载", &window);
    plain->move(10, 10);
    accent->move(10, 60);
    window.resize(200, 110);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Tab focus together with WA_KeyboardFocusChange makes the plain button show its keyboard
    // focus ring, which is checked in the shot below.
    plain->setFocus(Qt::TabFocusReason);
    window.setAttribute(Qt::WA_KeyboardFocusChange);
    QSignalSpy changed(ThemeNotifier::instance(), &ThemeNotifier::changed);

    forceHighContrast(true);
    setTheme(Theme::Light); // whichever theme is asked for
    QVERIFY(isHighContrast());
    // Entering high contrast counts as one change even though Light was already in effect.
    QCOMPARE(changed.count(), 1);
    const QPalette system = systemPalette();
    QCOMPARE(QApplication::palette().color(QPalette::Window), system.color(QPalette::Window));
    QCOMPARE(QApplication::palette().color(QPalette::WindowText),
             system.color(QPalette::WindowText));
    QCOMPARE(tokens().windowBackground, system.color(QPalette::Window));
    QCOMPARE(tokens().textPrimary, system.color(QPalette::WindowText));
    QCOMPARE(tokens().focusStroke, system.color(QPalette::WindowText));
    QCOMPARE(tokens().accent, system.color(QPalette::Highlight));
    QCOMPARE(tokens().textOnAccent, system.color(QPalette::HighlightedText));
    QCOMPARE(tokens().scrollTrack, system.color(QPalette::Window));

    // What is drawn: the button face, the highlight for the accent button, and the focus
    // ring in window text.
    const QImage shot = window.grab().toImage();
    // Reads a pixel of the window shot at a point given relative to a child's top-left corner.
    const auto at = [&](QWidget *w, int x, int y) {
        return shot.pixelColor(w->geometry().topLeft() + QPoint(x, y));
    };
    // Five pixels in at mid height is the button face. Two pixels down at mid width is where the
    // focus ring must show in window text.
    QCOMPARE(at(plain, 5, plain->height() / 2), system.color(QPalette::Button));
    QCOMPARE(at(accent, 5, accent->height() / 2), system.color(QPalette::Highlight));
    QCOMPARE(at(plain, plain->width() / 2, 2), system.color(QPalette::WindowText));

    forceHighContrast(false);
    setTheme(Theme::Light);
    QVERIFY(!isHighContrast());
    // Leaving high contrast counts as a second change.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(tokens().windowBackground, lightTokens().windowBackground);
    forceHighContrast(std::nullopt);
}

void TestTheme::customPaintedWidgetRepaintsInNewColours()
{
    setTheme(Theme::Light);
    QWidget window;
    auto *button = new PrimaryPushButton("下载", &window);
    button->move(10, 10);
    window.resize(200, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Each shot is grabbed straight after setTheme, with no event processing, so the button must
    // already paint in the new colours.
    const QImage light = window.grab().toImage();
    setTheme(Theme::Dark);
    const QImage dark = window.grab().toImage();
    QVERIFY(light != dark);
    // The accent fill itself changed with the theme.
    const QPoint inside = button->geometry().topLeft() + QPoint(4, button->height() / 2);
    QCOMPARE(light.pixelColor(inside), lightTokens().accent);
    QCOMPARE(dark.pixelColor(inside), darkTokens().accent);
    setTheme(Theme::Light);
}

void TestTheme::plainWidgetUnderAStyleSheetFollowsTheTheme()
{
    setTheme(Theme::Light);
    // Pages put their content in scroll areas with a style sheet; a plain label in there
    // keeps a private copy of the palette unless the switch reaches it.
    QScrollArea area;
    area.setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { border: none;"
                       " background: transparent; }");
    auto *content = new QWidget;
    auto *label = new QLabel("README.png");
    (new QVBoxLayout(content))->addWidget(label);
    area.setWidget(content);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));

    setTheme(Theme::Dark);
    // Straight after the switch, with no events processed, the label's own palette must already
    // hold the dark text colour.
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor("#FFFFFF"));
    setTheme(Theme::Light);
    // Back on Light the text must be dark again; only its lightness is checked.
    QVERIFY(label->palette().color(QPalette::WindowText).lightnessF() < 0.2);
}

void TestTheme::callerFontWinsOverSubtitleStyle()
{
    setTheme(Theme::Light);
    SubtitleLabel label("作者");
    // A SubtitleLabel starts with 20-pixel text of at least DemiBold weight.
    QCOMPARE(label.font().pixelSize(), 20);
    QVERIFY(label.font().weight() >= QFont::DemiBold);

    // An 18-point font with the default family, set by the caller; it must survive a theme switch
    // while the text colour still follows the theme.
    QFont program(QString(), 18);
    label.setFont(program);
    setTheme(Theme::Dark); // the theme colour changes, the caller's font stays
    QCOMPARE(label.font().pointSize(), 18);
    QCOMPARE(label.palette().color(QPalette::WindowText), darkTokens().textPrimary);
    setTheme(Theme::Light);
}

void TestTheme::everyIconDrawsInTheThemeTextColour_data()
{
    QTest::addColumn<FluentIcon>("which");
    const char *names[] = {"home",        "setting",        "info",   "brush",  "zoom",
                           "transparent", "cloud download", "globe",  "folder", "chevron down",
                           "close",       "menu",           "accept", "cancel"};
    // A new icon needs its row name here.
    static_assert(std::size(names) == std::size_t(FluentIcon::Cancel) + 1);
    // Rows are made for every integer from 0 to Cancel, each named from the table at the same
    // index.
    for (int i = 0; i <= int(FluentIcon::Cancel); ++i)
        QTest::newRow(names[i]) << FluentIcon(i);
}

void TestTheme::everyIconDrawsInTheThemeTextColour()
{
    QFETCH(FluentIcon, which);
    // The icon is fetched once. Its colour is decided when a pixmap is drawn, so the same QIcon
    // must give light and dark strokes.
    const QIcon themed = icon(which);
    QVERIFY(!themed.isNull());

    setTheme(Theme::Light);
    const QImage light = themed.pixmap(QSize(32, 32)).toImage();
    setTheme(Theme::Dark);
    const QImage dark = themed.pixmap(QSize(32, 32)).toImage();
    setTheme(Theme::Light);

    // Something is drawn, in the primary text colour of the theme in effect when painted.
    QCOMPARE(strokeColor(light).rgb(), lightTokens().textPrimary.rgb());
    QCOMPARE(strokeColor(dark).rgb(), darkTokens().textPrimary.rgb());
}

void TestTheme::iconWithAFixedColourKeepsIt()
{
    const QColor red(0xC4, 0x2B, 0x1C);
    // An icon made with an explicit colour must keep it under both themes.
    const QIcon fixed = icon(FluentIcon::Cancel, red);
    setTheme(Theme::Dark);
    QCOMPARE(strokeColor(fixed.pixmap(QSize(24, 24)).toImage()).rgb(), red.rgb());
    setTheme(Theme::Light);
    QCOMPARE(strokeColor(fixed.pixmap(QSize(24, 24)).toImage()).rgb(), red.rgb());
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"

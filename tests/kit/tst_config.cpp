/*
 * Checks how TestConfig, a config with scale, flag, source and themeMode items, loads from and
 * saves to the JSON file at app/Settings/config.json. Loading reads only the values each item
 * admits, leaves an item as it was when its member is missing or rejected, and never writes. Each
 * set that changes a value saves the file at once, with typed JSON and with the members the config
 * does not own kept. A file that cannot be used is copied aside before that save replaces it,
 * failed saves raise saveFailed, and scale and theme changes raise restartRequired and
 * themeChanged. Every test follows one order: a WorkingDirectory, optionally a file, a TestConfig,
 * load(path), then set().
 */
#include "kit/core/config.h"
#include "tests/support/test_config.h"
#include "tests/support/working_dir.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using korvane::test::TestConfig;
using korvane::test::WorkingDirectory;

namespace {

// A relative path, so it resolves against whatever directory is current while a test runs; the
// damaged-copy checks build their paths in the same ./app/Settings form.
const QString path = QStringLiteral("./app/Settings/config.json");

// Parses the saved file back into its root object; unreadable or non-object content yields an
// empty object, so later value() lookups give undefined values rather than failing.
QJsonObject readRoot()
{
    return QJsonDocument::fromJson(WorkingDirectory::readFile(path)).object();
}

} // namespace

class ConfigTest : public QObject
{
    Q_OBJECT

private slots:
    void loadGivesStoredAdmittedValuesAndKeepsTheRest_data();
    void loadGivesStoredAdmittedValuesAndKeepsTheRest();
    void saveWritesTypedJsonAndKeepsForeignMembers();
    void unusableFileIsKeptAsideBeforeItIsReplaced_data();
    void unusableFileIsKeptAsideBeforeItIsReplaced();
    void setSignalsRestartAndThemeOnlyForTheirItems();
    void settingTheSameOrARejectedValueDoesNothing();
    void saveFailureIsReportedAndValueKept();
};

// Each row gives the file's bytes and what scale, flag, source and theme must hold after loading;
// a rejected member or group leaves only that item at its default ("Auto", false, "mirror",
// "Auto"), while the other members are still read, as "direct" survives a Window array in the last
// row.
void ConfigTest::loadGivesStoredAdmittedValuesAndKeepsTheRest_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<QVariant>("scale");
    QTest::addColumn<QVariant>("flag");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("theme");

    const QVariant autoScale = QStringLiteral("Auto");
    QTest::newRow("missing file") << QByteArray() << autoScale << QVariant(false) << "mirror"
                                  << "Auto";
    QTest::newRow("invalid json") << QByteArray("{\"Window\": {\"DpiScale\": 1.5,") << autoScale
                                  << QVariant(false) << "mirror"
                                  << "Auto";
    QTest::newRow("top level not an object")
        << QByteArray("[1, 2]") << autoScale << QVariant(false) << "mirror"
        << "Auto";
    QTest::newRow("numeric 1.25 accepted") << QByteArray(R"({"Window": {"DpiScale": 1.25}})")
                                           << QVariant(1.25) << QVariant(false) << "mirror"
                                           << "Auto";
    // The stored 1.0 must come back as the int 1, not as a double.
    QTest::newRow("1.0 keeps the option's integer type")
        << QByteArray(R"({"Window": {"DpiScale": 1.0}})") << QVariant(1) << QVariant(false)
        << "mirror"
        << "Auto";
    QTest::newRow("Auto text") << QByteArray(R"({"Window": {"DpiScale": "Auto", "Flag": true}})")
                               << autoScale << QVariant(true) << "mirror"
                               << "Auto";
    // Each member here is outside what its item admits: 3 for the scale, text for the flag, "1.25"
    // for the source and "Purple" for the theme.
    QTest::newRow("rejected values give defaults")
        << QByteArray(
               R"({"Window": {"DpiScale": 3, "Flag": "yes"}, "Update": {"source": "1.25"},
                   "Personalize": {"ThemeMode": "Purple"}})")
        << autoScale << QVariant(false) << "mirror"
        << "Auto";
    QTest::newRow("number as text is not the number")
        << QByteArray(R"({"Window": {"DpiScale": "1.25"}})") << autoScale << QVariant(false)
        << "mirror"
        << "Auto";
    QTest::newRow("unknown members ignored")
        << QByteArray(R"({"Window": {"MicaEnabled": true, "DpiScale": 1.5},
                          "Update": {"CheckUpdateAtStartUp": false, "source": "镜像"},
                          "Elsewhere": {"Flag": true}, "Personalize": {"ThemeMode": "Dark"}})")
        << QVariant(1.5) << QVariant(false) << QStringLiteral("镜像") << "Dark";
    QTest::newRow("group that is not an object")
        << QByteArray(R"({"Window": [1.5], "Update": {"source": "direct"}})") << autoScale
        << QVariant(false) << "direct"
        << "Auto";
}

void ConfigTest::loadGivesStoredAdmittedValuesAndKeepsTheRest()
{
    QFETCH(QByteArray, file);
    QFETCH(QVariant, scale);
    QFETCH(QVariant, flag);
    QFETCH(QString, source);
    QFETCH(QString, theme);

    WorkingDirectory dir;
    // Only a null array means no file; an empty but non-null array would still create one.
    if (!file.isNull())
        WorkingDirectory::writeFile(path, file);

    TestConfig config;
    // As a program does before loading: a file without a theme follows the system.
    config.themeMode->setValue(QStringLiteral("Auto"));
    config.load(path);

    QCOMPARE(config.scale->value(), scale);
    // QVariant equality treats the int 1 and the double 1.0 as equal, so the type is compared on
    // its own to catch a whole number loaded as a double.
    QCOMPARE(config.scale->value().type(), scale.type());
    QCOMPARE(config.flag->value(), flag);
    QCOMPARE(config.flag->value().type(), QVariant::Bool);
    QCOMPARE(config.source->value().toString(), source);
    QCOMPARE(config.themeMode->value().toString(), theme);
    // Loading never writes.
    QCOMPARE(WorkingDirectory::readFile(path), file.isNull() ? QByteArray() : file);
}

// Files that cannot be used as settings: the first three must be copied aside, while an empty file
// is overwritten with no copy.
void ConfigTest::unusableFileIsKeptAsideBeforeItIsReplaced_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("kept");
    QTest::newRow("invalid json") << QByteArray("{\"Window\": {\"DpiScale\": 1.5,") << true;
    QTest::newRow("top level not an object") << QByteArray("[1, 2]") << true;
    // The filler string alone is 1024 * 1024 bytes, so the file is over 1 MiB even though it
    // parses.
    QTest::newRow("valid but over 1 MiB")
        << "{\"Window\": {\"DpiScale\": 1.5}, \"big\": \"" + QByteArray(1024 * 1024, 'x') + "\"}"
        << true;
    QTest::newRow("empty") << QByteArray("") << false;
}

void ConfigTest::unusableFileIsKeptAsideBeforeItIsReplaced()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, kept);
    WorkingDirectory dir;
    WorkingDirectory::writeFile(path, file);
    TestConfig config;
    config.load(path);
    // The spy is attached after load, so it only sees a copy made when the set below saves over
    // the file, not one made while loading.
    QSignalSpy keptSpy(&config, &fluent::ConfigBase::damagedFileKept);

    // Setting a value saves at once, and that save is what replaces the unusable file.
    config.set(config.flag, true);

    QCOMPARE(readRoot().value("Window").toObject().value("Flag").toBool(), true);
    const QStringList copies =
        QDir("app/Settings").entryList({"config.json.damaged-*"}, QDir::Files);
    QCOMPARE(copies.size(), kept ? 1 : 0);
    QCOMPARE(keptSpy.count(), kept ? 1 : 0);
    if (!kept)
        return;
    // Built in the same ./app/Settings form as path, since the signal's two arguments are compared
    // as strings against path and this.
    const QString copy = "./app/Settings/" + copies.first();
    QCOMPARE(WorkingDirectory::readFile(copy), file);
    QCOMPARE(keptSpy.first(), (QVariantList{path, copy}));
}

void ConfigTest::saveWritesTypedJsonAndKeepsForeignMembers()
{
    WorkingDirectory dir;
    WorkingDirectory::writeFile(
        path, R"({"Window": {"MicaEnabled": true}, "Elsewhere": {"keep": [1, "two"]}})");
    TestConfig config;
    config.load(path);

    // A fractional scale must be stored as a JSON number, not as text.
    config.set(config.scale, 1.25);
    QJsonObject root = readRoot();
    QVERIFY(root.value("Window").toObject().value("DpiScale").isDouble());
    QCOMPARE(root.value("Window").toObject().value("DpiScale").toDouble(), 1.25);

    // The int 1, the flag and the source end up in one file; the raw bytes are matched because
    // parsed JSON cannot show whether 1 was written as 1 or 1.0.
    config.set(config.scale, 1);
    config.set(config.flag, true);
    config.set(config.source, QStringLiteral("镜像"));
    const QByteArray bytes = WorkingDirectory::readFile(path);
    // Whole numbers are written without a fraction, never as text.
    QVERIFY2(QRegularExpression(R"("DpiScale": 1,?\n)").match(QString::fromUtf8(bytes)).hasMatch(),
             bytes.constData());

    root = readRoot();
    const QJsonObject window = root.value("Window").toObject();
    // Qt reads every JSON number back as a double, hence 1.0 here although the int 1 was set.
    QCOMPARE(window.value("DpiScale").toVariant(), QVariant(1.0));
    QVERIFY(window.value("Flag").isBool());
    QCOMPARE(window.value("Flag").toBool(), true);
    // MicaEnabled is not one of the config's items, yet it survives every save.
    QCOMPARE(window.value("MicaEnabled").toBool(), true);
    QCOMPARE(root.value("Update").toObject().value("source").toString(), QStringLiteral("镜像"));
    // The theme was never set or read in this test, yet it is written out as Auto.
    QCOMPARE(root.value("Personalize").toObject().value("ThemeMode").toString(),
             QStringLiteral("Auto"));
    // The foreign group comes back whole, its 1 again read as the double 1.0.
    QCOMPARE(root.value("Elsewhere").toObject().value("keep").toVariant(),
             QVariant(QVariantList{1.0, QStringLiteral("two")}));

    // What was saved loads back as it was set.
    TestConfig reloaded;
    reloaded.load(path);
    // The bare 1 written above loads back as the int, as in the 1.0 row of the load test.
    QCOMPARE(reloaded.scale->value(), QVariant(1));
    QCOMPARE(reloaded.flag->value(), QVariant(true));
    QCOMPARE(reloaded.source->value(), QVariant(QStringLiteral("镜像")));
}

void ConfigTest::setSignalsRestartAndThemeOnlyForTheirItems()
{
    WorkingDirectory dir;
    TestConfig config;
    config.load(path);
    QSignalSpy restart(&config, &fluent::ConfigBase::restartRequired);
    QSignalSpy theme(&config, &fluent::ConfigBase::themeChanged);
    QSignalSpy scaleChanged(config.scale, &fluent::ConfigItem::valueChanged);

    // Flag and source changes alone raise neither the restart nor the theme signal.
    config.set(config.flag, true);
    config.set(config.source, QStringLiteral("direct"));
    QCOMPARE(restart.count(), 0);
    QCOMPARE(theme.count(), 0);

    // Changing the scale asks for a restart once and reports the new value through the item's own
    // signal.
    config.set(config.scale, 1.5);
    QCOMPARE(restart.count(), 1);
    QCOMPARE(theme.count(), 0);
    QCOMPARE(scaleChanged.count(), 1);
    QCOMPARE(scaleChanged.at(0).at(0), QVariant(1.5));

    // The theme change raises themeChanged with the enum value rather than the stored text, and
    // leaves the restart count at one.
    config.set(config.themeMode, QStringLiteral("Dark"));
    QCOMPARE(restart.count(), 1);
    QCOMPARE(theme.count(), 1);
    QCOMPARE(theme.at(0).at(0).value<fluent::Theme>(), fluent::Theme::Dark);
    QCOMPARE(config.theme(), fluent::Theme::Dark);
}

void ConfigTest::settingTheSameOrARejectedValueDoesNothing()
{
    WorkingDirectory dir;
    TestConfig config;
    config.load(path);
    config.set(config.scale, 1.5);
    // The file is removed after the first save, so any later save would bring it back and fail the
    // last check.
    QVERIFY(QFile::remove(path));
    QSignalSpy restart(&config, &fluent::ConfigBase::restartRequired);
    QSignalSpy changed(config.scale, &fluent::ConfigItem::valueChanged);

    // The same 1.5, a 3 the scale does not admit, and 1.5 as text: none may change the value, emit
    // a signal or save.
    config.set(config.scale, 1.5);
    config.set(config.scale, QVariant(3));
    config.set(config.scale, QStringLiteral("1.5"));

    QCOMPARE(config.scale->value(), QVariant(1.5));
    QCOMPARE(restart.count(), 0);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!QFile::exists(path));
}

void ConfigTest::saveFailureIsReportedAndValueKept()
{
    WorkingDirectory dir;
    // A plain file where the folder should be: nothing can be written below it.
    WorkingDirectory::writeFile("blocked", "x");
    TestConfig config;
    // Nothing can be read from a path below a plain file, so only the save that set triggers can
    // fail.
    config.load(QStringLiteral("blocked/config.json"));
    QSignalSpy failed(&config, &fluent::ConfigBase::saveFailed);

    config.set(config.flag, true);

    // One saveFailed for the one failed save; the new value stays in memory and the blocking file
    // is left unchanged.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(config.flag->value(), QVariant(true));
    QCOMPARE(WorkingDirectory::readFile("blocked"), QByteArray("x"));
}

QTEST_GUILESS_MAIN(ConfigTest)
#include "tst_config.moc"

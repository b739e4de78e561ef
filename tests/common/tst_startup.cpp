/*
 * Runs the file part of the program's start-up in a throwaway working directory and checks what it
 * leaves behind: the folders, the settings file byte for byte, the version it reports and records,
 * and the warnings it logs. Each test makes a WorkingDirectory first and then calls startOnce. A
 * test writes any files it needs before that call and reads files or a LogCapture afterwards, so
 * every case starts from an empty folder. Damaged settings, configuration and mirror files must be
 * kept as copies or passed over, with the defaults standing. The later tests call the label
 * tables, the configuration loader and the zoom and Windows build helpers directly, without a
 * start.
 */
#include "app/common/config.h"
#include "app/common/download_choices.h"
#include "app/common/log_sink.h"
#include "app/common/settings_store.h"
#include "app/common/startup.h"
#include "app/net/endpoints.h"
#include "tests/support/working_dir.h"

#include <QDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace korvane;
using korvane::test::LogCapture;
using korvane::test::WorkingDirectory;

namespace {

// Start-up up to the application object, without touching the process environment.
void startOnce()
{
    // prepareFiles does the file work of a start, so whatever a test wrote into the working
    // directory beforehand is what it meets.
    prepareFiles();
    // The log is closed after each run. A LogCapture made after startOnce, as in the tests below,
    // still lists what the run wrote, and a second call is a separate start.
    LogSink::close();
}

// The whole file after a first start, as users' files hold it: every value written out
// here, none taken from the program's own tables.
QByteArray expectedFirstStartFile()
{
    // Compared byte for byte with the written file, so key order, the four-space indentation and
    // the lack of a final newline all matter. Replacing \n with \r\n gives the CRLF line endings
    // the file is written with. Update.version is the number 0 here, while the top-level version
    // is text.
    return QByteArray(R"json({
    "Update": {
        "version": 0
    },
    "software_author": "Lin Qiao",
    "software_name": "Korvane",
    "version": "1.3.1.0",
    "Start_detection": "True",
    "Korvane": {
        "source": "github",
        "download": "[软件根目录/Downloads]",
        "download_manner": "异步下载(分块读取,限时60秒)",
        "download_version": "Unknown"
    },
    "ClassIsland": {
        "source": "github",
        "download": "[软件根目录/Downloads]",
        "download_manner": "异步下载(分块读取,限时60秒)",
        "download_version": "Unknown"
    },
    "Class-Widgets": {
        "source": "github",
        "download": "[软件根目录/Downloads]",
        "download_manner": "异步下载(分块读取,限时60秒)",
        "download_version": "Unknown"
    },
    "ZongziTEK-Blackboard-Sticker": {
        "source": "github",
        "download": "[软件根目录/Downloads]",
        "download_manner": "异步下载(分块读取,限时60秒)",
        "download_version": "Unknown"
    },
    "ElectronClassSchedule": {
        "source": "github",
        "download": "[软件根目录/Downloads]",
        "download_manner": "异步下载(分块读取,限时60秒)",
        "download_version": "Unknown"
    },
    "Sticky-attention": {
        "source": "github",
        "download": "[软件根目录/Downloads]",
        "download_manner": "异步下载(分块读取,限时60秒)",
        "download_version": "Unknown"
    },
    "dsz-exam-showboard": {
        "source": "github",
        "download": "[软件根目录/Downloads]",
        "download_manner": "异步下载(分块读取,限时60秒)",
        "download_version": "Unknown"
    },
    "Inkeys": {
        "source": "github",
        "download": "[软件根目录/Downloads]",
        "download_manner": "异步下载(分块读取,限时60秒)",
        "download_version": "Unknown"
    },
    "Ink-Canvas": {
        "source": "github",
        "download": "[软件根目录/Downloads]",
        "download_manner": "异步下载(分块读取,限时60秒)",
        "download_version": "Unknown"
    },
    "Ris_ClassTool": {
        "source": "github",
        "download": "[软件根目录/Downloads]",
        "download_manner": "异步下载(分块读取,限时60秒)",
        "download_version": "Unknown"
    }
})json")
        .replace("\n", "\r\n");
}

} // namespace

// Data-driven slots pair with a _data slot that adds one row per case. Every slot that starts the
// program makes its own WorkingDirectory first.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void firstStartWritesTheWholeSettingsFile()
    {
        WorkingDirectory dir;
        startOnce();
        // A first start creates these three folders even though the working directory was empty.
        QVERIFY(QDir("app/Settings").exists());
        QVERIFY(QDir("app/resource/releases").exists());
        QVERIFY(QDir("logs").exists());
        // With no settings file there is no recorded version, so VERSION reads "0", and 0 is what
        // the file mirrors under Update.
        QCOMPARE(VERSION, QStringLiteral("0"));
        QCOMPARE(WorkingDirectory::readFile(settingsPath()), expectedFirstStartFile());
    }

    // Uses a settings file from an older build that holds only a top-level version, and checks the
    // two starts that follow it.
    void recordedVersionIsMirroredBeforeThisBuildRecordsItsOwn()
    {
        WorkingDirectory dir;
        WorkingDirectory::writeFile(settingsPath(), R"({"version": "1.2.0.0"})");
        startOnce();
        // VERSION is the version the file recorded before this start, and Update.version mirrors
        // it. On a first start both are 0.
        QCOMPARE(VERSION, QStringLiteral("1.2.0.0"));
        QCOMPARE(read_setting_text(settingsPath(), "Update", "version"), QStringLiteral("1.2.0.0"));
        startOnce();
        QCOMPARE(VERSION, QStringLiteral("1.3.1.0"));
        const Json root = read_json(settingsPath());
        QCOMPARE(root["version"], Json("1.3.1.0"));
        QCOMPARE(root["Update"]["version"], Json("1.3.1.0"));
        QCOMPARE(root.begin().key(), std::string("version")); // members never move
    }

    // Both files are damaged before a start: each is kept beside its replacement, and the
    // log names the copies, the settings file's too although it is met before the log opens.
    void damagedFilesAreKeptAndTheLogNamesTheCopies()
    {
        WorkingDirectory dir;
        // Each file is cut off mid-value, so neither parses: the settings text stops inside a
        // string, the configuration inside an object.
        const QByteArray settings = "{\r\n    \"Update\": {\r\n        \"version\": \"1.2";
        const QByteArray config = "{\"Window\": {\"DpiScale\": 1.25}, \"Update\": ";
        WorkingDirectory::writeFile(settingsPath(), settings);
        WorkingDirectory::writeFile(configPath(), config);
        startOnce();
        LogCapture log;
        // This write goes to the configuration after start. The kept copy below must still hold
        // the damaged bytes, so the write reaches the replacement file and not the copy.
        cfg->set(cfg->updatesource, QStringLiteral("github"));

        // Looks for name.damaged-* in app/Settings and returns its path in the form the log
        // prints. With no match, or more than one, it returns empty, which fails the check that
        // follows.
        const auto keptCopy = [](const QString &name) {
            const QStringList found =
                QDir("app/Settings").entryList({name + ".damaged-*"}, QDir::Files);
            return found.size() == 1 ? "./app/Settings/" + found.first() : QString();
        };
        const QString keptSettings = keptCopy("Settings.json");
        const QString keptConfig = keptCopy("config.json");
        QVERIFY(!keptSettings.isEmpty() && !keptConfig.isEmpty());
        QCOMPARE(WorkingDirectory::readFile(keptSettings), settings);
        QCOMPARE(WorkingDirectory::readFile(keptConfig), config);
        // The damaged settings file's version is not read, so this counts as no recorded version.
        QCOMPARE(VERSION, QStringLiteral("0"));

        QStringList warnings;
        // Only warning lines are kept, and they are compared as a whole list: exactly these two,
        // settings first, each naming the copy found above.
        for (const QString &entry : log.entries()) {
            if (entry.startsWith(QStringLiteral("WARNING | ")))
                warnings << entry;
        }
        QCOMPARE(warnings, QStringList({"WARNING | 设置文件 ./app/Settings/Settings.json 无法使用 "
                                        "(不是有效的 JSON), 已保留为 " +
                                            keptSettings,
                                        "WARNING | 配置文件 ./app/Settings/config.json 无法使用, "
                                        "已保留为 " +
                                            keptConfig}));
    }

    // A truncated mirror table must give one warning naming the file and leave the built-in
    // endpoints as they were, with no fallback mirrors.
    void damagedMirrorTableIsNamedAndTheDefaultsStand()
    {
        WorkingDirectory dir;
        WorkingDirectory::writeFile(mirrorTablePath(), "{\"fallback\": [");
        // Read before the start, so the comparison after it shows that the damaged table changed
        // nothing.
        const QString ghfast = net::Endpoints::current().mirrorGhfast;
        startOnce();
        LogCapture log;

        // filter keeps every entry that contains the file name, and exactly one may.
        const QStringList warnings = log.entries().filter(QStringLiteral("mirrors.json"));
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith(QStringLiteral("WARNING | ")),
                 qPrintable(warnings.first()));
        QCOMPARE(net::Endpoints::current().mirrorGhfast, ghfast);
        QVERIFY(net::Endpoints::current().fallbackMirrors.isEmpty());
    }

    // The version a start writes for a section comes only from the first element of its cached
    // release list, and that element must be an object with a text tag_name. Anything else gives
    // Unknown, even when a later element is valid. For [3, {"tag_name": "v1"}] the first element
    // is the number 3, so the result is Unknown, not v1.
    void startDefaultsTakeTheFirstCachedTag_data()
    {
        QTest::addColumn<QByteArray>("cache");
        QTest::addColumn<QString>("tag");
        QTest::newRow("no cache") << QByteArray() << "Unknown";
        QTest::newRow("first release tag")
            << QByteArray(R"([{"tag_name": "v2"}, {"tag_name": "v1"}])") << "v2";
        QTest::newRow("object") << QByteArray(R"({"tag_name": "v2"})") << "Unknown";
        QTest::newRow("empty array") << QByteArray("[]") << "Unknown";
        QTest::newRow("first without tag")
            << QByteArray(R"([{"name": "x"}, {"tag_name": "v1"}])") << "Unknown";
        QTest::newRow("first not an object")
            << QByteArray(R"([3, {"tag_name": "v1"}])") << "Unknown";
        QTest::newRow("tag not text") << QByteArray(R"([{"tag_name": 5}])") << "Unknown";
        QTest::newRow("invalid json") << QByteArray("[{") << "Unknown";
    }
    void startDefaultsTakeTheFirstCachedTag()
    {
        QFETCH(QByteArray, cache);
        QFETCH(QString, tag);
        WorkingDirectory dir;
        // The no-cache row writes no file at all, which is not the same as an empty file.
        if (!cache.isEmpty())
            WorkingDirectory::writeFile("app/resource/releases/Inkeys_releases.json", cache);
        startOnce();
        QCOMPARE(read_setting_text(settingsPath(), "Inkeys", "download_version"), tag);
    }

    // A second start puts source, download folder, manner and version back to their defaults but
    // leaves download_version_name as it was set.
    void everyStartResetsTheChoicesButKeepsTheChosenAsset()
    {
        WorkingDirectory dir;
        startOnce();
        // modify_setting writes straight into the settings file between the two starts.
        modify_setting(settingsPath(), "Inkeys", "source", "github(ghfast)");
        modify_setting(settingsPath(), "Inkeys", "download", "E:/Downloads");
        modify_setting(settingsPath(), "Inkeys", "download_manner", "单线程(流式分块写入)");
        modify_setting(settingsPath(), "Inkeys", "download_version", "v9");
        modify_setting(settingsPath(), "Inkeys", "download_version_name", "Inkeys.zip");
        startOnce();
        const Json section = read_json(settingsPath())["Inkeys"];
        QCOMPARE(section["source"], Json("github"));
        QCOMPARE(section["download"], Json("[软件根目录/Downloads]"));
        QCOMPARE(section["download_manner"], Json("异步下载(分块读取,限时60秒)"));
        QCOMPARE(section["download_version"], Json("Unknown"));
        QCOMPARE(section["download_version_name"], Json("Inkeys.zip"));
    }

    // Users' settings files store these labels, and a stored label is compared exactly:
    // none may change.
    void choiceLabelsAreTheOnesSettingsFilesStore()
    {
        // Compared as ordered lists, so both the wording and the order of the labels are fixed.
        QCOMPARE(sourceLabels(),
                 QStringList({"github", "github(ghproxy)-已被墙", "github(ghp)-已被墙",
                              "github(ghgo)-已被墙", "github(ghfast)", "github(gh-proxy)"}));
        QCOMPARE(mannerLabels(), QStringList({"异步下载(分块读取,限时60秒)", "多线程(后台整体下载)",
                                              "单线程(整体下载)", "单线程(流式分块写入)"}));
    }

    // Admitted values come through. A value the item refuses, or a file that does not parse,
    // leaves that item at its default. The default update source here is github(ghfast), while a
    // first start writes github as each section's source in the settings file.
    void configurationLoadsAdmittedValuesAndDefaultsTheRest_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("dpi"); // as the configuration item holds it
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("theme");
        QTest::newRow("no file") << QByteArray() << "Auto"
                                 << "github(ghfast)"
                                 << "Auto";
        QTest::newRow("stored values")
            << QByteArray(R"J({"Window": {"DpiScale": 1.25, "MicaEnabled": true},
                              "Update": {"source": "github(gh-proxy)", "CheckUpdateAtStartUp": false},
                              "Personalize": {"ThemeMode": "Dark"}})J")
            << "1.25"
            << "github(gh-proxy)"
            << "Dark";
        // DpiScale 3, source elsewhere and theme Purple are each refused by their item, so all
        // three defaults stand.
        QTest::newRow("rejected values")
            << QByteArray(R"({"Window": {"DpiScale": 3}, "Update": {"source": "elsewhere"},
                              "Personalize": {"ThemeMode": "Purple"}})")
            << "Auto"
            << "github(ghfast)"
            << "Auto";
        QTest::newRow("invalid json") << QByteArray("{") << "Auto"
                                      << "github(ghfast)"
                                      << "Auto";
    }
    void configurationLoadsAdmittedValuesAndDefaultsTheRest()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, dpi);
        QFETCH(QString, source);
        QFETCH(QString, theme);
        WorkingDirectory dir;
        if (!file.isEmpty())
            WorkingDirectory::writeFile(configPath(), file);
        // configure loads the configuration on its own, without the rest of start-up.
        configure();
        // Values are compared as text, so 1.25 stored as a number reads back as "1.25".
        QCOMPARE(cfg->dpiScale->value().toString(), dpi);
        QCOMPARE(cfg->updatesource->value().toString(), source);
        QCOMPARE(cfg->themeMode->value().toString(), theme);
        if (!file.isEmpty())
            QCOMPARE(WorkingDirectory::readFile(configPath()), file); // loading never writes
    }

    // scaleFactorText drops a zero fraction whether the value is an int or a double, so 1 and 1.0
    // both give "1" and 2.0 gives "2". A non-number such as "Auto" gives empty text.
    void fixedZoomIsWrittenInShortestForm_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << QVariant(1) << "1";
        QTest::newRow("1.0") << QVariant(1.0) << "1";
        QTest::newRow("1.25") << QVariant(1.25) << "1.25";
        QTest::newRow("1.5") << QVariant(1.5) << "1.5";
        QTest::newRow("1.75") << QVariant(1.75) << "1.75";
        QTest::newRow("2") << QVariant(2.0) << "2";
        QTest::newRow("Auto") << QVariant("Auto") << "";
    }
    void fixedZoomIsWrittenInShortestForm()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(scaleFactorText(value), text);
    }

    // isWin11Build is true only for Windows at build 22000 or later. 19045 falls below that line,
    // and a later build number does not count when the system is not Windows.
    void windowsElevenStartsAtBuild22000_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<int>("build");
        QTest::addColumn<bool>("expected");
        QTest::newRow("win10") << true << 19045 << false;
        QTest::newRow("win11 first build") << true << 22000 << true;
        QTest::newRow("later build") << true << 26100 << true;
        QTest::newRow("not windows") << false << 26100 << false;
    }
    void windowsElevenStartsAtBuild22000()
    {
        QFETCH(bool, windows);
        QFETCH(int, build);
        QFETCH(bool, expected);
        QCOMPARE(isWin11Build(windows, static_cast<unsigned long>(build)), expected);
#ifdef Q_OS_WIN
        // Against the build number that ntdll reports: false under Wine's new prefix
        // (Windows 7, build 7601).
        using GetVersion = LONG(WINAPI *)(OSVERSIONINFOW *);
        // RtlGetVersion is looked up at run time from ntdll. Unlike GetVersionEx, it reports the
        // real build whatever the program's manifest declares. Going through void (*)() keeps the
        // conversion to the function type from drawing a cast warning.
        const auto getVersion = reinterpret_cast<GetVersion>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
        QVERIFY(getVersion);
        OSVERSIONINFOW version{};
        // The size field must be set before the call, and 0 is the success status.
        version.dwOSVersionInfoSize = sizeof(version);
        QCOMPARE(getVersion(&version), 0L);
        // isWin11 must agree with the build number the system itself reports.
        QCOMPARE(isWin11(), version.dwBuildNumber >= 22000);
#else
        // Off Windows, isWin11 must be false.
        QVERIFY(!isWin11());
#endif
    }
};

// Runs without a GUI application object, since none of these tests make widgets.
QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"

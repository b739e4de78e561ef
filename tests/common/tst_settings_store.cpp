/*
 * Tests the settings store functions against a JSON file under a fresh WorkingDirectory. Each test
 * calls modify_setting, write_json, read_setting or read_json and then compares the exact bytes on
 * disk. The expected output uses CRLF line ends and four-space indents, keeps members in their
 * original order, and escapes text as JSON. An unusable file is set aside as a damaged copy, and a
 * file that cannot be read is never overwritten. Tests that check bytes build the expected text
 * with LF and pass it through crlf.
 */
#include "app/common/settings_store.h"
#include "tests/support/working_dir.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace korvane;
using korvane::test::LogCapture;
using korvane::test::WorkingDirectory;

namespace {
// Relative path, so every test works inside the folder its own WorkingDirectory sets up.
const QString path = QStringLiteral("./app/Settings/Settings.json");

// Root reads every file whatever its permissions; without these two capabilities (for the
// calling thread, while this lives) it obeys them like any user. CI runs as root.
class PermissionsBindRoot
{
public:
    PermissionsBindRoot()
    {
#ifdef Q_OS_LINUX
        if (geteuid() != 0)
            return;
        // Uses a version 3 header with pid 0, which names the calling thread. This fills both
        // 32-bit capability words, and they are saved so the destructor can restore them.
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        // Only the effective set is reduced. The permitted set stays whole, so the later capset
        // that restores the saved words can succeed.
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Both capabilities are numbered below 32, so they live in the first data word.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // The destructor restores the saved set only when this call succeeded. When not root, or
        // when capget fails, nothing is touched.
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
#endif
    }
    ~PermissionsBindRoot()
    {
#ifdef Q_OS_LINUX
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
#endif
    }

private:
#ifdef Q_OS_LINUX
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_dropped = false;
#endif
};

// Turns each LF into CRLF, so "{\n}" becomes "{\r\n}". Expected files can then be written with
// plain \n.
QByteArray crlf(const char *text)
{
    return QByteArray(text).replace("\n", "\r\n");
}
} // namespace

class SettingsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void firstWriteCreatesFolderAndFileInOurFormat()
    {
        WorkingDirectory dir;
        modify_setting(path, "ClassIsland", "download", "[软件根目录/Downloads]");
        QCOMPARE(WorkingDirectory::readFile(path),
                 crlf("{\n    \"ClassIsland\": {\n        \"download\": "
                      "\"[软件根目录/Downloads]\"\n    }\n}"));
    }

    // b and a are written first, then s with x and y. Updating b and s.x leaves them in place, and
    // the new section t goes last.
    void membersKeepTheirPlaceAndNewOnesAreAppended()
    {
        WorkingDirectory dir;
        write_json(path, "b", "1");
        write_json(path, "a", 0);
        modify_setting(path, "s", "x", "1");
        modify_setting(path, "s", "y", "2");
        write_json(path, "b", "changed");
        modify_setting(path, "s", "x", "changed");
        modify_setting(path, "t", "z", "3");
        QCOMPARE(WorkingDirectory::readFile(path),
                 crlf("{\n    \"b\": \"changed\",\n    \"a\": 0,\n    \"s\": {\n"
                      "        \"x\": \"changed\",\n        \"y\": \"2\"\n    },\n"
                      "    \"t\": {\n        \"z\": \"3\"\n    }\n}"));
    }

    // The string under "s" becomes an object in the same slot, still between a and c.
    void sectionThatIsNotAnObjectIsReplacedInPlace()
    {
        WorkingDirectory dir;
        WorkingDirectory::writeFile(path, R"({"a": "1", "s": "text", "c": "3"})");
        modify_setting(path, "s", "k", "v");
        QCOMPARE(WorkingDirectory::readFile(path),
                 crlf("{\n    \"a\": \"1\",\n    \"s\": {\n        \"k\": \"v\"\n    },\n"
                      "    \"c\": \"3\"\n}"));
    }

    // An empty object is written on one line as {}. The quote, backslash, tab and newline are
    // escaped, while the Chinese text stays literal.
    void emptyObjectAndEscapesAreWrittenAsJson()
    {
        WorkingDirectory dir;
        write_json(path, "empty", Json::object());
        write_json(path, "text", "quote \" backslash \\ tab \t line\n中文");
        QCOMPARE(WorkingDirectory::readFile(path),
                 crlf("{\n    \"empty\": {},\n    \"text\": \"quote \\\" backslash \\\\ tab "
                      "\\t line\\n中文\"\n}"));
    }

    // A file that is no settings object is kept beside the new one, byte for byte, and the
    // log names the copy; only an empty file, which holds nothing, is not kept.
    void unusableFileIsKeptAsideAndReplacedByTheMemberSet_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("damage"); // empty: nothing kept
        QTest::newRow("invalid json") << QByteArray("{ not json") << "不是有效的 JSON";
        QTest::newRow("cut off") << QByteArray("{\r\n    \"Update\": {\r\n        \"ver")
                                 << "不是有效的 JSON";
        QTest::newRow("array") << QByteArray("[1, 2]") << "不是 JSON 对象";
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("invalid utf-8") << QByteArray("{\"a\": \"\xff\xfe\"}") << "不是有效的 JSON";
        // 100000 nested brackets are balanced, yet the file is still expected to be reported as
        // invalid JSON.
        QTest::newRow("nested too deep")
            << "{\"a\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"
            << "不是有效的 JSON";
        // This is well-formed JSON, but the 1048576 x's alone reach 1 MiB, so the file is rejected
        // for its size.
        QTest::newRow("valid but over 1 MiB")
            << "{\"k\": \"old\", \"big\": \"" + QByteArray(1024 * 1024, 'x') + "\"}"
            << "超过 1 MiB";
    }
    void unusableFileIsKeptAsideAndReplacedByTheMemberSet()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, damage);
        WorkingDirectory dir;
        WorkingDirectory::writeFile(path, content);
        LogCapture log;
        write_json(path, "k", "v");
        QCOMPARE(WorkingDirectory::readFile(path), crlf("{\n    \"k\": \"v\"\n}"));

        const QStringList kept =
            QDir("app/Settings").entryList({"Settings.json.damaged-*"}, QDir::Files);
        // An empty file leaves no copy and no log line.
        if (damage.isEmpty()) {
            QCOMPARE(kept, QStringList());
            QCOMPARE(log.entries(), QStringList());
            return;
        }
        QCOMPARE(kept.size(), 1);
        // The copy's name is the file name, ".damaged-", eight digits, a dash and six digits.
        QVERIFY2(QRegularExpression("^Settings\\.json\\.damaged-[0-9]{8}-[0-9]{6}$")
                     .match(kept.first())
                     .hasMatch(),
                 qPrintable(kept.first()));
        const QString copy = "./app/Settings/" + kept.first();
        QCOMPARE(WorkingDirectory::readFile(copy), content);
        QCOMPARE(log.entries(), QStringList("WARNING | 设置文件 " + path + " 无法使用 (" + damage +
                                            "), 已保留为 " + copy));
    }

    // Each pass writes a fresh damaged file, and modify_setting then sets it aside. All three
    // copies must survive even when their names are made in the same second.
    void damagedFilesOfTheSameSecondAreAllKept()
    {
        WorkingDirectory dir;
        for (const char *content : {"{1", "{2", "{3"}) {
            WorkingDirectory::writeFile(path, content);
            modify_setting(path, "s", "k", "v");
        }
        QStringList kept;
        for (const QString &name :
             QDir("app/Settings").entryList({"Settings.json.damaged-*"}, QDir::Files))
            kept << WorkingDirectory::readFile("app/Settings/" + name);
        // The copies are compared by content after sorting, so the order of the names does not
        // matter.
        kept.sort();
        QCOMPARE(kept, QStringList({"{1", "{2", "{3"}));
    }

    // An empty content column means no file is written.
    void readSettingGivesUnknownForAnythingMissing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing file") << QByteArray() << "Unknown";
        QTest::newRow("invalid json") << QByteArray("{") << "Unknown";
        QTest::newRow("top level array") << QByteArray("[]") << "Unknown";
        QTest::newRow("missing section") << QByteArray(R"({"x": {}})") << "Unknown";
        QTest::newRow("section not object") << QByteArray(R"({"s": "k"})") << "Unknown";
        QTest::newRow("missing key") << QByteArray(R"({"s": {"j": "1"}})") << "Unknown";
        QTest::newRow("empty string") << QByteArray(R"({"s": {"k": ""}})") << "";
        QTest::newRow("number zero") << QByteArray(R"({"s": {"k": 0}})") << "0";
        QTest::newRow("stored Unknown") << QByteArray(R"({"s": {"k": "Unknown"}})") << "Unknown";
        // A leading UTF-8 BOM and bare LF line ends must still be read.
        QTest::newRow("LF lines and BOM")
            << QByteArray("\xEF\xBB\xBF{\n\"s\": {\n\"k\": \"v\"}\n}") << "v";
    }
    void readSettingGivesUnknownForAnythingMissing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        WorkingDirectory dir;
        if (!content.isEmpty())
            WorkingDirectory::writeFile(path, content);
        QCOMPARE(read_setting_text(path, "s", "k"), expected);
        // When no file was written, reading must not have created one.
        QVERIFY(!QFile::exists(path) || !content.isEmpty()); // reading creates no file
    }

    void readSettingKeepsTheNumberZeroANumber()
    {
        WorkingDirectory dir;
        modify_setting(path, "Update", "version", 0);
        const Json value = read_setting(path, "Update", "version");
        QVERIFY(value.is_number_integer());
        QCOMPARE(jsonText(value), QStringLiteral("0"));
    }

    // Reading a cache file that does not exist gives an empty object. The settings folder is
    // created all the same.
    void readJsonOfAMissingCacheIsAnEmptyObjectAndCreatesSettingsFolder()
    {
        WorkingDirectory dir;
        const Json value = read_json("./app/resource/releases/X_releases.json");
        QVERIFY(value.is_object());
        QVERIFY(value.empty());
        QVERIFY(QDir("app/Settings").exists());
    }

    void pathThatCannotBeOpenedIsLeftAlone()
    {
        WorkingDirectory dir;
        // mkpath turns the whole file path into folders, so opening it as a file fails.
        QDir().mkpath(path); // a folder where the file should be
        write_json(path, "k", "v");
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(read_setting_text(path, "s", "k"), QStringLiteral("Unknown"));
    }

    void fileThatCannotBeReadIsNeverOverwritten()
    {
        WorkingDirectory dir;
        WorkingDirectory::writeFile(path, R"({"keep": "me"})");
        // Write-only for the owner, so any user without the dropped capabilities cannot read the
        // file.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        {
            PermissionsBindRoot asUser;
            // On systems where the permission does not block reading, the test cannot be done and
            // is skipped.
            if (QFile(path).open(QIODevice::ReadOnly))
                QSKIP("file permissions do not stop reading here");
            LogCapture log;
            write_json(path, "k", "v");
            modify_setting(path, "s", "k", "v");
            const QString error = "ERROR | 无法读取设置文件 " + path + ", 未写入更改";
            // One error per call: both write_json and modify_setting refuse to write.
            QCOMPARE(log.entries(), QStringList({error, error}));
        }
        // Read access is given back after the capabilities are restored, so the final comparison
        // can read the file. The bytes must be unchanged.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(WorkingDirectory::readFile(path), QByteArray(R"({"keep": "me"})"));
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settings_store.moc"

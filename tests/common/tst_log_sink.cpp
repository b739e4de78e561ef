/*
 * Tests the log sink: the fixed line layout, escaping of control characters, reduction of a
 * compiler's function signature to its bare name, which messages reach the file, ASCII dates under
 * an Arabic locale, rotation of a full file and deletion of old files. Pure formatting is checked
 * by calling LogSink's static helpers directly. The other tests write through the KLOG macros
 * inside a WorkingDirectory, with LogCapture supplying the written lines. In each such test the
 * WorkingDirectory is created before the LogCapture, and the retention test shows that old-file
 * cleanup has run once the LogCapture exists.
 */
#include "app/common/log_sink.h"
#include "app/common/logging.h"
#include "tests/support/working_dir.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace korvane;
using korvane::test::LogCapture;
using korvane::test::WorkingDirectory;

// This category name appears verbatim in the expected lines. lcQtLike uses a qt. name for a
// message the sink must leave out.
Q_LOGGING_CATEGORY(lcTestPage, "app.view.ClassIsland_Widget")
Q_LOGGING_CATEGORY(lcQtLike, "qt.network.ssl")

namespace {
// Its name, writeNotice, is what the test patterns expect after the category and a colon.
void writeNotice()
{
    KLOG_INFO(lcTestPage, QStringLiteral("已成功加载 README.png 文件"));
}

QString today()
{
    // QLocale::c() keeps ASCII digits under the Arabic default locale set in main, as the sink's
    // file name does.
    return QLocale::c().toString(QDate::currentDate(), QStringLiteral("yyyy-MM-dd"));
}
} // namespace

class LogSinkTest : public QObject
{
    Q_OBJECT

private slots:
    void lineHasTheFixedLayout_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("expected");
        // Seconds and milliseconds are joined by a colon, with three millisecond digits: 42 ms is
        // written as :042.
        const QString head = QStringLiteral("2025-03-14 09:05:07:042 | ");
        const QString tail = QStringLiteral(
            " | app.view.ClassIsland_Widget:download_latest_version:612 - 下载失败: x\n");
        QTest::newRow("info") << int(QtInfoMsg) << head + "INFO" + tail;
        QTest::newRow("warning") << int(QtWarningMsg) << head + "WARNING" + tail;
        QTest::newRow("error") << int(QtCriticalMsg) << head + "ERROR" + tail;
    }
    void lineHasTheFixedLayout()
    {
        QFETCH(int, type);
        QFETCH(QString, expected);
        const QDateTime time(QDate(2025, 3, 14), QTime(9, 5, 7, 42));
        QCOMPARE(LogSink::formatLine(time, QtMsgType(type), "app.view.ClassIsland_Widget",
                                     "void korvane::SoftwarePage::download_latest_version(const "
                                     "QString&)",
                                     612, QStringLiteral("下载失败: x")),
                 expected);
    }

    void messageIsOneLineWithItsControlCharactersEscaped_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("written");
        // Escaping keeps the text after the line feed on the same line, so it cannot pass for a
        // separate entry with its own timestamp and level.
        QTest::newRow("line feed")
            << QStringLiteral("v1\n2026-01-01 00:00:00:000 | INFO | forged")
            << QStringLiteral("v1\\n2026-01-01 00:00:00:000 | INFO | forged");
        QTest::newRow("cr lf and tab")
            << QStringLiteral("a\r\nb\tc") << QStringLiteral("a\\r\\nb\\tc");
        QTest::newRow("nul, escape, delete")
            << QStringLiteral("a") + QChar(0) + QStringLiteral("b\u001b[31mc\u007f")
            << QStringLiteral("a\\x00b\\x1b[31mc\\x7f");
        QTest::newRow("next line and line separators")
            << QString::fromUtf16(u"a\u0085b\u2028c\u2029d")
            << QStringLiteral("a\\x85b\\u2028c\\u2029d");
        // Backslashes are not doubled, so the path's literal backslash-n passes through unchanged.
        QTest::newRow("chinese, emoji, backslash unchanged")
            << QStringLiteral("下载完成 ✨ 🎉 C:\\Users\\n")
            << QStringLiteral("下载完成 ✨ 🎉 C:\\Users\\n");
    }
    void messageIsOneLineWithItsControlCharactersEscaped()
    {
        QFETCH(QString, message);
        QFETCH(QString, written);
        const QString line =
            LogSink::formatLine(QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7, 42)), QtCriticalMsg,
                                "app.view.Inkeys_Widget", "void f()", 7, message);
        QCOMPARE(line, "2025-03-14 09:05:07:042 | ERROR | app.view.Inkeys_Widget:f:7 - " + written +
                           '\n');

        // The same message also goes through the sink, which must write it as exactly one line.
        WorkingDirectory dir;
        LogCapture log;
        KLOG_ERROR(lcTestPage, message);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().constFirst().endsWith(" - " + written));
    }

    void functionNameIsTheOperationAlone_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("name");
        QTest::newRow("gcc member") << "void korvane::SoftwarePage::refresh_latest_version()"
                                    << "refresh_latest_version";
        // The return type, calling convention, qualifiers and parameter list are all dropped.
        QTest::newRow("msvc member")
            << "void __cdecl korvane::SoftwarePage::open_download_folder(void)"
            << "open_download_folder";
        QTest::newRow("free function") << "int main(int, char**)"
                                       << "main";
        // A lambda gives the name of the function around it, here the constructor.
        QTest::newRow("lambda in constructor") << "korvane::Page::Page(QWidget*)::<lambda()>"
                                               << "Page";
        QTest::newRow("empty") << ""
                               << "?";
    }
    void functionNameIsTheOperationAlone()
    {
        QFETCH(QString, signature);
        QFETCH(QString, name);
        QCOMPARE(LogSink::functionName(signature.toUtf8().constData()), name);
    }

    void programMessagesAreWrittenOnceAndQtMessagesNotAtAll()
    {
        WorkingDirectory dir;
        LogCapture log;
        writeNotice();
        // Neither the qt. category nor the uncategorised qWarning may reach the file, so only one
        // line is written.
        qCWarning(lcQtLike) << "a diagnostic of Qt's own";
        qWarning() << "an uncategorised warning";
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].contains(QRegularExpression(
            QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} \\| "
                           "INFO \\| app.view.ClassIsland_Widget:writeNotice:[0-9]+ "
                           "- 已成功加载 README.png 文件$"))));
        QCOMPARE(QFileInfo(LogSink::currentFilePath()).fileName(),
                 QStringLiteral("Korvane_%1.log").arg(today()));
    }

    // The program runs under a locale whose dates have Arabic-Indic digits (see main).
    void datesAreWrittenInAsciiDigitsWhateverTheLocale()
    {
        const QDate date(2026, 12, 15);
        // If the year still comes out in ASCII digits, the locale from main did not take effect
        // and the test would prove nothing.
        if (date.toString(QStringLiteral("yyyy")) == QLatin1String("2026"))
            QSKIP("the system locale could not be set to one with Arabic-Indic digits");
        QCOMPARE(LogSink::fileNameFor(date), QStringLiteral("Korvane_2026-12-15.log"));
        QVERIFY(LogSink::formatLine(QDateTime(date, QTime(9, 5, 7, 42)), QtInfoMsg, "app.x",
                                    "void f()", 1, QStringLiteral("m"))
                    .startsWith(QStringLiteral("2026-12-15 09:05:07:042 | INFO")));

        WorkingDirectory dir;
        LogCapture log;
        writeNotice();
        const QRegularExpression ascii(
            QStringLiteral("^Korvane_[0-9]{4}-[0-9]{2}-[0-9]{2}\\.log$"));
        QVERIFY2(ascii.match(QFileInfo(LogSink::currentFilePath()).fileName()).hasMatch(),
                 qPrintable(LogSink::currentFilePath()));
        QVERIFY2(log.lines().constFirst().contains(QRegularExpression(QStringLiteral(
                     "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} "))),
                 qPrintable(log.lines().constFirst()));
    }

    void fullFileIsMovedAsideAndANewOneStarted()
    {
        WorkingDirectory dir;
        LogCapture log;
        writeNotice();
        const qint64 lineSize = QFileInfo(LogSink::currentFilePath()).size();
        // The limit is 2.5 lines. With 100-byte lines it is 250: before the third notice the file
        // holds 200 bytes and is appended to; before the fourth it holds 300 and is moved to
        // .1.log.
        LogSink::setMaxFileSize(lineSize * 5 / 2);
        for (int i = 0; i < 3; ++i)
            writeNotice(); // the fourth line finds the file full
        // The limit is global to LogSink; restoring it stops later tests from rotating.
        LogSink::setMaxFileSize(LogSink::defaultMaxFileSize);
        const QString date = today();
        QVERIFY(QFile::exists(QStringLiteral("logs/Korvane_%1.1.log").arg(date)));
        QCOMPARE(QFileInfo(QStringLiteral("logs/Korvane_%1.1.log").arg(date)).size(), 3 * lineSize);
        QCOMPARE(QFileInfo(LogSink::currentFilePath()).fileName(),
                 QStringLiteral("Korvane_%1.log").arg(date));
        QCOMPARE(QFileInfo(LogSink::currentFilePath()).size(), lineSize);
        // Every line landed exactly once across the files.
        int total = 0;
        // Counts the lines of every .log in logs, the rotated file and the current one together.
        for (const QFileInfo &file : QDir("logs").entryInfoList({"*.log"}, QDir::Files))
            total += WorkingDirectory::readFile(file.filePath()).count('\n');
        QCOMPARE(total, 4);
    }

    void filesOlderThanThirtyDaysAreDeletedAtOpen()
    {
        WorkingDirectory dir;
        WorkingDirectory::writeFile("logs/Korvane_2020-01-01.log", "old\n");
        // This file keeps its current modification time, so the old date in its name does not get
        // it deleted.
        WorkingDirectory::writeFile("logs/Korvane_2020-01-02.log", "recent\n");
        // Old by modification time but not named like the sink's files, so it must survive.
        WorkingDirectory::writeFile("logs/other.log", "not ours\n");
        for (const char *name : {"logs/Korvane_2020-01-01.log", "logs/other.log"}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.setFileTime(QDateTime::currentDateTime().addDays(-31),
                             QFileDevice::FileModificationTime);
        }
        // Creating the capture opens the sink, which runs the cleanup checked below.
        LogCapture log;
        QVERIFY(!QFile::exists("logs/Korvane_2020-01-01.log"));
        QVERIFY(QFile::exists("logs/Korvane_2020-01-02.log"));
        QVERIFY(QFile::exists("logs/other.log"));
    }
};

// Dates must not follow the system's locale: run under one that writes Arabic-Indic
// digits. Qt reads the locale from the environment once, before any test runs.
int main(int argc, char *argv[])
{
    // Set before QCoreApplication exists, since Qt reads the locale from the environment at
    // start-up; setDefault also covers code that uses the default QLocale.
    qputenv("LC_ALL", "ar_EG.UTF-8");
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    LogSinkTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_log_sink.moc"

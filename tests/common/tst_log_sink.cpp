#include "app/common/log_sink.h"
#include "app/common/logging.h"
#include "tests/support/working_dir.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace korvane;
using korvane::test::LogCapture;
using korvane::test::WorkingDirectory;

Q_LOGGING_CATEGORY(lcTestPage, "app.view.ClassIsland_Widget")
Q_LOGGING_CATEGORY(lcQtLike, "qt.network.ssl")

namespace {
void writeNotice()
{
    KLOG_INFO(lcTestPage, QStringLiteral("已成功加载 README.png 文件"));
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
        const QString head = QStringLiteral("2025-03-14 09:05:07:042 | ");
        const QString tail =
            QStringLiteral(" | app.view.ClassIsland_Widget:download_latest_version:612 - 下载失败: x\n");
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

    void functionNameIsTheOperationAlone_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("name");
        QTest::newRow("gcc member") << "void korvane::SoftwarePage::refresh_latest_version()"
                                    << "refresh_latest_version";
        QTest::newRow("msvc member")
            << "void __cdecl korvane::SoftwarePage::open_download_folder(void)"
            << "open_download_folder";
        QTest::newRow("free function") << "int main(int, char**)" << "main";
        QTest::newRow("lambda in constructor")
            << "korvane::Page::Page(QWidget*)::<lambda()>" << "Page";
        QTest::newRow("empty") << "" << "?";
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
        qCWarning(lcQtLike) << "a diagnostic of Qt's own";
        qWarning() << "an uncategorised warning";
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].contains(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3} \\| "
                                              "INFO \\| app.view.ClassIsland_Widget:writeNotice:\\d+ "
                                              "- 已成功加载 README.png 文件$"))));
        QCOMPARE(QFileInfo(LogSink::currentFilePath()).fileName(),
                 QStringLiteral("Korvane_%1.log")
                     .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    }

    void fullFileIsMovedAsideAndANewOneStarted()
    {
        WorkingDirectory dir;
        LogCapture log;
        writeNotice();
        const qint64 lineSize = QFileInfo(LogSink::currentFilePath()).size();
        LogSink::setMaxFileSize(lineSize * 5 / 2);
        for (int i = 0; i < 3; ++i)
            writeNotice(); // the fourth line finds the file full
        LogSink::setMaxFileSize(LogSink::defaultMaxFileSize);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QVERIFY(QFile::exists(QStringLiteral("logs/Korvane_%1.1.log").arg(today)));
        QCOMPARE(QFileInfo(QStringLiteral("logs/Korvane_%1.1.log").arg(today)).size(),
                 3 * lineSize);
        QCOMPARE(QFileInfo(LogSink::currentFilePath()).fileName(),
                 QStringLiteral("Korvane_%1.log").arg(today));
        QCOMPARE(QFileInfo(LogSink::currentFilePath()).size(), lineSize);
        // Every line landed exactly once across the files.
        int total = 0;
        for (const QFileInfo &file : QDir("logs").entryInfoList({"*.log"}, QDir::Files))
            total += WorkingDirectory::readFile(file.filePath()).count('\n');
        QCOMPARE(total, 4);
    }

    void filesOlderThanThirtyDaysAreDeletedAtOpen()
    {
        WorkingDirectory dir;
        WorkingDirectory::writeFile("logs/Korvane_2020-01-01.log", "old\n");
        WorkingDirectory::writeFile("logs/Korvane_2020-01-02.log", "recent\n");
        WorkingDirectory::writeFile("logs/other.log", "not ours\n");
        for (const char *name : {"logs/Korvane_2020-01-01.log", "logs/other.log"}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.setFileTime(QDateTime::currentDateTime().addDays(-31),
                             QFileDevice::FileModificationTime);
        }
        LogCapture log;
        QVERIFY(!QFile::exists("logs/Korvane_2020-01-01.log"));
        QVERIFY(QFile::exists("logs/Korvane_2020-01-02.log"));
        QVERIFY(QFile::exists("logs/other.log"));
    }
};

QTEST_GUILESS_MAIN(LogSinkTest)
#include "tst_log_sink.moc"

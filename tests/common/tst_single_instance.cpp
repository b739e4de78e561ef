// A later start hands its arguments to the running program, also while that one is too
// busy to answer at once (a slow classroom computer building its pages).

#include "app/common/single_instance.h"
#include "tests/support/working_dir.h"

#include <QDir>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <chrono>

#include <future>
#include <thread>

using namespace korvane;
using korvane::test::WorkingDirectory;

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void busyProgramAnswersOnceItTurnsAgain()
    {
        WorkingDirectory dir;
        SingleInstance running(QDir::currentPath());
        QVERIFY(running.tryLock());
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::argumentsReceived);

        SingleInstance later(QDir::currentPath());
        QVERIFY(!later.tryLock());
        auto handed = std::async(std::launch::async, [&later] {
            return later.handOver({QStringLiteral("--from"), QStringLiteral("课堂")}, 20000);
        });
        // Busy building its pages: its event loop does not turn for a while.
        QThread::msleep(700);
        QTRY_VERIFY_WITH_TIMEOUT(
            handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 20000);
        QCOMPARE(handed.get(), SingleInstance::HandOver::Taken);
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toStringList(),
                 (QStringList{QStringLiteral("--from"), QStringLiteral("课堂")}));
    }

    void messageLeftInTheSocketIsTaken()
    {
#ifdef Q_OS_WIN
        QSKIP("A pipe holds a message only once the other end reads it: a later start waits "
              "for the answer instead.");
#endif
        WorkingDirectory dir;
        SingleInstance running(QDir::currentPath());
        QVERIFY(running.tryLock());
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::argumentsReceived);

        // The running program does not turn its event loop before the later start gives up.
        SingleInstance later(QDir::currentPath());
        QVERIFY(!later.tryLock());
        auto handed = std::async(std::launch::async, [&later] {
            return later.handOver({QStringLiteral("--from"), QStringLiteral("课堂")}, 1500);
        });
        QCOMPARE(handed.get(), SingleInstance::HandOver::Taken);

        // Once it turns, the arguments are there, once.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toStringList(),
                 (QStringList{QStringLiteral("--from"), QStringLiteral("课堂")}));
        QTest::qWait(200);
        QCOMPARE(received.count(), 1);
    }

    void nobodyListeningIsNoAnswer()
    {
        WorkingDirectory dir;
        SingleInstance running(QDir::currentPath());
        QVERIFY(running.tryLock()); // holds the folder, never listens

        SingleInstance later(QDir::currentPath());
        QCOMPARE(later.handOver({}, 500), SingleInstance::HandOver::NoAnswer);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"

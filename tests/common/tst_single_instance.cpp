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
    void busyProgramGetsTheArgumentsOnce_data()
    {
        QTest::addColumn<int>("busyMs"); // the running program's event loop does not turn
        QTest::addColumn<int>("waitMs"); // how long the later start waits for an answer
        QTest::newRow("busy for a moment") << 700 << 20000;
        // Unanswered, the later start sends again; the arguments still count once.
        QTest::newRow("busy past a resend") << 6000 << 20000;
#ifndef Q_OS_WIN
        // A pipe holds a message only once the other end reads it: on Windows a later start
        // waits for the answer instead.
        QTest::newRow("busy past the wait: the message waits in the socket") << 2500 << 1500;
#endif
    }

    void busyProgramGetsTheArgumentsOnce()
    {
        QFETCH(int, busyMs);
        QFETCH(int, waitMs);
        const QStringList arguments{QStringLiteral("--from"), QStringLiteral("课堂")};
        WorkingDirectory dir;
        SingleInstance running(QDir::currentPath());
        QVERIFY(running.tryLock());
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::argumentsReceived);

        SingleInstance later(QDir::currentPath());
        QVERIFY(!later.tryLock());
        auto handed =
            std::async(std::launch::async, [&] { return later.handOver(arguments, waitMs); });
        QThread::msleep(static_cast<unsigned long>(busyMs));
        QTRY_VERIFY_WITH_TIMEOUT(
            handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 20000);
        QCOMPARE(handed.get(), SingleInstance::HandOver::Taken);

        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toStringList(), arguments);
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

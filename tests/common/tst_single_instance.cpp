// A later start hands its arguments to the running program, also while that one is too
// busy to answer (a slow classroom computer building its pages).

#include "app/common/single_instance.h"
#include "tests/support/working_dir.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <future>
#include <thread>

using namespace korvane;
using korvane::test::WorkingDirectory;

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void busyProgramGetsTheArgumentsOnceItTurnsAgain()
    {
        WorkingDirectory dir;
        SingleInstance running(QDir::currentPath());
        QVERIFY(running.tryLock());
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::argumentsReceived);

        // The running program does not turn its event loop while the later start waits.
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

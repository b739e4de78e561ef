// A school's shared folder between classroom computers: release lists and files one computer
// fetched are taken by the next from the share. Two computers are two working folders of
// this process, each with the actions of a page; the share is a folder beside them, GitHub
// the fake server.

#include "app/common/catalogue.h"
#include "app/common/json.h"
#include "app/common/release_refresh.h"
#include "app/common/school_share.h"
#include "app/common/settings_store.h"
#include "app/common/share_files.h"
#include "app/common/software_actions.h"
#include "tests/support/actions_test.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/fake_github_server.h"
#include "tests/support/full_disk.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/working_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace korvane;
using namespace std::chrono_literals;
using korvane::test::assetTarget;
using korvane::test::entry;
using korvane::test::FakeGitHubServer;
using korvane::test::FakeResponse;
using korvane::test::FullDisk;
using korvane::test::LogCapture;
using korvane::test::ReadOnlyFolder;
using korvane::test::RecordedOutcomes;
using korvane::test::releasesTarget;
using korvane::test::runAndWait;
using korvane::test::WorkingDirectory;

namespace {

const QString refreshedLine =
    QStringLiteral("INFO | 已成功刷新下载源, 可以下载最新版本的 ClassIsland ✨");
const QString completedTip = QStringLiteral("下载完成: 下载完成, 请到下载目录查看 ✨");

QByteArray payload()
{
    static const QByteArray bytes = [] {
        QByteArray data(300 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(21);
        for (char &c : data)
            c = char(generator.bounded(256));
        return data;
    }();
    return bytes;
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// One release with kv.zip of the payload's size, its digest listed or not.
QByteArray releaseList(bool withDigest)
{
    QByteArray asset = "{\"name\":\"kv.zip\",\"size\":" + QByteArray::number(payload().size());
    if (withDigest)
        asset += ",\"digest\":\"sha256:" + sha256(payload()) + "\"";
    return "[{\"tag_name\":\"v1.0\",\"assets\":[" + asset + "}]}]";
}

QStringList warnings(const QStringList &entries)
{
    return entries.filter(QRegularExpression(QStringLiteral("^WARNING")));
}

// Names in a folder, hidden ones included.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

} // namespace

class SchoolShareTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shareIsSetByTheEnvironmentOrTheSchoolFile_data();
    void shareIsSetByTheEnvironmentOrTheSchoolFile();
    void onlyPlainNamesBecomePathsInTheShare_data();
    void onlyPlainNamesBecomePathsInTheShare();
    void patternsPickTheWindowsFiles_data();
    void patternsPickTheWindowsFiles();

    void youngSharedListSpendsNoCallAndAnOldOneOne();
    void lockedListWaitsForTheOtherComputer_data();
    void lockedListWaitsForTheOtherComputer();

    void downloadGoesToTheShareAndTheNextComputerCopiesIt_data();
    void downloadGoesToTheShareAndTheNextComputerCopiesIt();
    void tamperedSharedFileIsFetchedAgainAndReplaced_data();
    void tamperedSharedFileIsFetchedAgainAndReplaced();
    void copyThatStopsOrFindsOtherBytesLeavesTheDestination_data();
    void copyThatStopsOrFindsOtherBytesLeavesTheDestination();
    void racingWritersLeaveOneWholeFile();
    void unusableShareFallsBackWithOneWarning_data();
    void unusableShareFallsBackWithOneWarning();

private:
    // A classroom computer: its own working folder with the page's actions.
    struct Computer
    {
        QString folder;
        std::unique_ptr<SoftwareActions> actions;
        std::unique_ptr<RecordedOutcomes> outcomes;
    };

    Computer &computer(int index);
    // Runs an action in the computer's folder until it and the copy into the share it
    // leaves behind have ended.
    void runOn(Computer &pc, const std::function<void(SoftwareActions &)> &action);
    void refresh(Computer &pc)
    {
        runOn(pc, [](SoftwareActions &actions) { actions.refresh_latest_version(); });
    }
    void download(Computer &pc)
    {
        runOn(pc, [](SoftwareActions &actions) {
            actions.download_latest_version(actions.readChoices());
        });
    }
    // Gives the computer the release list and the choice of kv.zip, as a refresh would.
    void prepareDownload(Computer &pc, bool withDigest)
    {
        QDir::setCurrent(pc.folder);
        WorkingDirectory::writeFile(entry().releaseCachePath(), releaseList(withDigest));
        write_start_defaults(entry());
        modify_setting(settingsPath(), entry().software_name_download_second,
                       QStringLiteral("download_version_name"), "kv.zip");
        QDir::setCurrent(m_dir->path());
    }
    QString sharedFile() const
    {
        return m_share + QStringLiteral("/files/ClassIsland/v1.0/kv.zip");
    }
    QString sharedList() const
    {
        return m_share + QStringLiteral("/releases/ClassIsland_releases.json");
    }
    void useShare(const QString &folder)
    {
        SchoolShare share;
        share.folder = folder;
        share.maxAgeMinutes = 10;
        SchoolShare::setCurrent(share);
    }

    std::unique_ptr<WorkingDirectory> m_dir;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<FakeGitHubServer> m_server;
    QString m_share;
    Computer m_computers[2];
};

void SchoolShareTest::runOn(Computer &pc, const std::function<void(SoftwareActions &)> &action)
{
    QDir::setCurrent(pc.folder);
    QVERIFY(runAndWait(*pc.actions, [&] { action(*pc.actions); }));
    QTRY_VERIFY_WITH_TIMEOUT(!pc.actions->isSharing(), 20000);
    QDir::setCurrent(m_dir->path());
}

SchoolShareTest::Computer &SchoolShareTest::computer(int index)
{
    Computer &pc = m_computers[index];
    if (!pc.actions) {
        pc.folder = m_dir->filePath(QStringLiteral("pc-%1").arg(index + 1));
        QDir().mkpath(pc.folder);
        pc.actions = std::make_unique<SoftwareActions>(entry());
        pc.actions->setShareTimings(ShareTimings{2000ms, 60000ms});
        pc.outcomes = std::make_unique<RecordedOutcomes>(*pc.actions);
    }
    return pc;
}

void SchoolShareTest::init()
{
    qunsetenv("KORVANE_SHARE");
    qunsetenv("GITHUB_TOKEN");
    m_dir = std::make_unique<WorkingDirectory>();
    m_log = std::make_unique<LogCapture>();
    m_server = std::make_unique<FakeGitHubServer>();
    m_server->pointEndpointsHere();
    m_share = m_dir->filePath(QStringLiteral("share"));
    QDir().mkpath(m_share);
    useShare(m_share);
}

void SchoolShareTest::cleanup()
{
    QDir::setCurrent(m_dir->path());
    for (Computer &pc : m_computers)
        pc = Computer();
    SchoolShare::setCurrent(SchoolShare());
    m_server.reset();
    m_log.reset();
    m_dir.reset();
    qunsetenv("KORVANE_SHARE");
}

void SchoolShareTest::shareIsSetByTheEnvironmentOrTheSchoolFile_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: none
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("setBy"); // "file": the settings file's path
    QTest::addColumn<int>("maxAge");
    QTest::addColumn<QString>("warning"); // what the one warning says, empty: none

    // As a school writes it, and as the share keeps it.
#ifdef Q_OS_WIN
    const QString written = QStringLiteral("\\\\server\\korvane\\");
    const QString server = QStringLiteral("//server/korvane");
#else
    const QString written = QStringLiteral("/srv/korvane/");
    const QString server = QStringLiteral("/srv/korvane");
#endif
    const auto file = [](const QString &share, const QByteArray &more = QByteArray()) {
        Json settings = Json::object();
        settings["share"] = toStd(share);
        QByteArray text = formatJson(settings);
        if (!more.isEmpty())
            text.insert(text.lastIndexOf('}'), ", " + more);
        return text;
    };
    QTest::newRow("nothing") << QByteArray() << QString() << QString() << QString() << 10
                             << QString();
    QTest::newRow("the file") << file(written, R"("max_age_minutes": 30)") << QString() << server
                              << "file" << 30 << QString();
    QTest::newRow("the environment")
        << QByteArray() << written << server << "KORVANE_SHARE" << 10 << QString();
    QTest::newRow("the environment wins")
        << file(QStringLiteral("/other/share"), R"("max_age_minutes": 5)") << written << server
        << "KORVANE_SHARE" << 5 << QString();
    QTest::newRow("not JSON") << file(written).replace('}', ',') << QString() << QString()
                              << QString() << 10 << "不是有效的 JSON";
    QTest::newRow("a relative share") << file(QStringLiteral("korvane")) << QString() << QString()
                                      << QString() << 10 << "不是绝对路径";
    QTest::newRow("an age that is no count")
        << file(written, R"("max_age_minutes": -1)") << QString() << QString() << QString() << 10
        << "max_age_minutes";
    QTest::newRow("damaged, the environment's share stays")
        << file(written, R"("patterns": ["*.zip"])") << written << server << "KORVANE_SHARE" << 10
        << "已忽略";
}

void SchoolShareTest::shareIsSetByTheEnvironmentOrTheSchoolFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, environment);
    QFETCH(QString, folder);
    QFETCH(QString, setBy);
    QFETCH(int, maxAge);
    QFETCH(QString, warning);
    if (!file.isEmpty())
        WorkingDirectory::writeFile(schoolSettingsPath(), file);
    if (!environment.isEmpty())
        qputenv("KORVANE_SHARE", environment.toUtf8());

    QStringList said;
    const SchoolShare share = SchoolShare::read(&said);

    QCOMPARE(share.folder, folder);
    QCOMPARE(share.setBy, setBy == "file" ? QDir::toNativeSeparators(schoolSettingsPath()) : setBy);
    QCOMPARE(share.maxAgeMinutes, maxAge);
    if (warning.isEmpty()) {
        QCOMPARE(said, QStringList());
    } else {
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(QDir::toNativeSeparators(schoolSettingsPath())) &&
                     said.first().contains(warning),
                 qPrintable(said.first()));
    }
}

void SchoolShareTest::onlyPlainNamesBecomePathsInTheShare_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("asset");
    QTest::addColumn<bool>("kept");
    QTest::newRow("plain") << "v1.0"
                           << "kv.zip" << true;
    QTest::newRow("a tag that climbs out") << "../x"
                                           << "kv.zip" << false;
    QTest::newRow("the parent folder") << ".."
                                       << "kv.zip" << false;
    QTest::newRow("a tag with a folder") << "release/1.0"
                                         << "kv.zip" << false;
    QTest::newRow("a backslash") << "v1.0"
                                 << "..\\kv.zip" << false;
    QTest::newRow("a drive") << "C:"
                             << "kv.zip" << false;
    QTest::newRow("a device") << "v1.0"
                              << "CON.zip" << false;
}

void SchoolShareTest::onlyPlainNamesBecomePathsInTheShare()
{
    QFETCH(QString, tag);
    QFETCH(QString, asset);
    QFETCH(bool, kept);
    const SchoolShare &share = SchoolShare::current();
    const QString path = share.filePath(QStringLiteral("ClassIsland"), tag, asset);
    QCOMPARE(path.isEmpty(), !kept);
    QCOMPARE(share.stagingFolder(QStringLiteral("ClassIsland"), tag).isEmpty(),
             net::fileNameProblem(tag).size() > 0);
    if (kept)
        QCOMPARE(path, m_share + "/files/ClassIsland/" + tag + "/" + asset);
    QVERIFY(share.releaseListPath(QStringLiteral("../ClassIsland")).isEmpty());
}

void SchoolShareTest::patternsPickTheWindowsFiles_data()
{
    QTest::addColumn<QString>("pattern"); // empty: the default of ClassIsland
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    for (const char *name : {"ClassIsland_app_windows_x64_full.zip", "Setup.EXE", "app.msi"})
        QTest::newRow(name) << QString() << name << true;
    for (const char *name : {"ClassIsland-linux-x64.zip", "app-macos.zip", "app.dmg",
                             "app.exe.blockmap", "latest.yml", "source.zip"})
        QTest::newRow(name) << QString() << name << false;
    QTest::newRow("a school's own") << "*.zip;!*x86*"
                                    << "app-x64.zip" << true;
    QTest::newRow("a school's own, excluded") << "*.zip;!*x86*"
                                              << "app-x86.zip" << false;
    QTest::newRow("only exclusions") << "!*.zip"
                                     << "app.exe" << false;
}

void SchoolShareTest::patternsPickTheWindowsFiles()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, taken);
    QCOMPARE(assetMatchesPattern(pattern.isEmpty() ? defaultAssetPattern(entry()) : pattern, name),
             taken);
}

void SchoolShareTest::youngSharedListSpendsNoCallAndAnOldOneOne()
{
    FakeResponse answer = FakeResponse::json(releaseList(true));
    answer.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"e1\"")));
    m_server->route(releasesTarget, answer);
    Computer &first = computer(0);
    Computer &second = computer(1);

    refresh(first);
    QCOMPARE(m_server->requestCount(), 1);
    const QByteArray cache =
        WorkingDirectory::readFile(first.folder + "/" + entry().releaseCachePath());
    const QByteArray validators = WorkingDirectory::readFile(
        first.folder + "/" + releaseValidatorsPath(entry().releaseCachePath()));
    QVERIFY(!validators.isEmpty());
    QCOMPARE(WorkingDirectory::readFile(sharedList()), cache);
    m_log->clear();

    // Within the age: the share's list, and no call.
    refresh(second);
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(WorkingDirectory::readFile(second.folder + "/" + entry().releaseCachePath()), cache);
    QCOMPARE(WorkingDirectory::readFile(second.folder + "/" +
                                        releaseValidatorsPath(entry().releaseCachePath())),
             validators);
    QCOMPARE(second.outcomes->shown, first.outcomes->shown);
    QCOMPARE(second.outcomes->refilledWith.tags(), QStringList{"v1.0"});
    QCOMPARE(m_log->entries(), (QStringList{QStringLiteral("INFO | 使用学校共享的版本列表: ") +
                                                QDir::toNativeSeparators(sharedList()),
                                            refreshedLine}));

    // Past the age: one conditional call, whose answer makes the share's list young again.
    QFile list(sharedList());
    QVERIFY(list.open(QIODevice::ReadWrite));
    QVERIFY(list.setFileTime(QDateTime::currentDateTime().addSecs(-11 * 60),
                             QFileDevice::FileModificationTime));
    list.close();
    m_server->route(releasesTarget, FakeResponse::bytes(QByteArray(), 304));
    m_log->clear();
    refresh(second);
    QCOMPARE(m_server->requestCount(), 2);
    QCOMPARE(m_server->requests().last().headers.value("if-none-match"), QByteArray("\"e1\""));
    QCOMPARE(m_log->entries(), QStringList{refreshedLine});
    QVERIFY(QFileInfo(sharedList()).lastModified().secsTo(QDateTime::currentDateTime()) < 60);
    QCOMPARE(WorkingDirectory::readFile(sharedList()), cache);
}

void SchoolShareTest::lockedListWaitsForTheOtherComputer_data()
{
    QTest::addColumn<QString>("holder");   // "live": a lock held now; "gone": a dead one's
    QTest::addColumn<bool>("listArrives"); // the holder's list comes during the wait
    QTest::addColumn<int>("calls");
    QTest::newRow("the other's list comes") << "live" << true << 0;
    QTest::newRow("no list comes") << "live" << false << 1;
    QTest::newRow("a computer that went away") << "gone" << false << 1;
}

void SchoolShareTest::lockedListWaitsForTheOtherComputer()
{
    QFETCH(QString, holder);
    QFETCH(bool, listArrives);
    QFETCH(int, calls);
    m_server->route(releasesTarget, FakeResponse::json(releaseList(true)));
    const QString lockPath = m_share + QStringLiteral("/releases/ClassIsland_releases.lock");
    QDir().mkpath(QFileInfo(lockPath).path());
    QLockFile held(lockPath);
    if (holder == "live") {
        QVERIFY(held.tryLock(0));
    } else {
        // As another computer's Korvane leaves it, last touched long ago.
        WorkingDirectory::writeFile(lockPath, "4242\nkorvane\nclassroom-pc-17\n");
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-600),
                                 QFileDevice::FileModificationTime));
    }
    if (listArrives) {
        QTimer::singleShot(300, [this] {
            WorkingDirectory::writeFile(sharedList(), formatJson(parseJson(releaseList(true))));
        });
    }
    Computer &pc = computer(0);

    refresh(pc);

    QCOMPARE(m_server->requestCount(), calls);
    QCOMPARE(pc.outcomes->shown.last(), QStringLiteral("refill"));
    QCOMPARE(pc.outcomes->refilledWith.tags(), QStringList{"v1.0"});
    QCOMPARE(WorkingDirectory::readFile(sharedList()), formatJson(parseJson(releaseList(true))));
    QVERIFY(warnings(m_log->entries()).isEmpty());
    // The lock of a computer that went away was taken and let go.
    QCOMPARE(QFile::exists(lockPath), holder == "live");
}

void SchoolShareTest::downloadGoesToTheShareAndTheNextComputerCopiesIt_data()
{
    QTest::addColumn<bool>("withDigest");
    QTest::newRow("the release lists its digest") << true;
    QTest::newRow("the digest beside it") << false;
}

void SchoolShareTest::downloadGoesToTheShareAndTheNextComputerCopiesIt()
{
    QFETCH(bool, withDigest);
    m_server->route(assetTarget, FakeResponse::bytes(payload()));
    Computer &first = computer(0);
    Computer &second = computer(1);
    prepareDownload(first, withDigest);
    prepareDownload(second, withDigest);

    download(first);
    QCOMPARE(first.outcomes->shown, QStringList{completedTip});
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(WorkingDirectory::readFile(sharedFile()), payload());
    QCOMPARE(WorkingDirectory::readFile(sharedFile() + ".sha256"),
             sha256(payload()) + "  kv.zip\n");
    QCOMPARE(namesIn(QFileInfo(sharedFile()).path()), (QStringList{"kv.zip", "kv.zip.sha256"}));
    QVERIFY(m_log->entries().contains(QStringLiteral("INFO | 已放入学校共享文件夹: ") +
                                      QDir::toNativeSeparators(sharedFile())));
    m_log->clear();

    download(second);
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(second.outcomes->shown, QStringList{completedTip});
    const QString shown = QDir::toNativeSeparators(sharedFile());
    QCOMPARE(m_log->entries(), (QStringList{QStringLiteral("INFO | 从学校共享文件夹复制: ") + shown,
                                            QStringLiteral("INFO | 下载已完成: ") + shown}));
    QCOMPARE(WorkingDirectory::readFile(second.folder + "/Downloads/kv.zip"), payload());
    QCOMPARE(namesIn(second.folder + "/Downloads"), QStringList{"kv.zip"});
}

void SchoolShareTest::tamperedSharedFileIsFetchedAgainAndReplaced_data()
{
    QTest::addColumn<bool>("withDigest");
    QTest::addColumn<QByteArray>("planted");
    QByteArray changed = payload();
    changed[1000] = char(changed[1000] ^ 0x5a);
    QTest::newRow("against the release's digest") << true << changed;
    QTest::newRow("against the digest beside it") << false << changed;
    QTest::newRow("cut short") << true << payload().left(1000);
}

void SchoolShareTest::tamperedSharedFileIsFetchedAgainAndReplaced()
{
    QFETCH(bool, withDigest);
    QFETCH(QByteArray, planted);
    m_server->route(assetTarget, FakeResponse::bytes(payload()));
    WorkingDirectory::writeFile(sharedFile(), planted);
    WorkingDirectory::writeFile(sharedFile() + ".sha256", sha256(payload()) + "  kv.zip\n");
    Computer &pc = computer(0);
    prepareDownload(pc, withDigest);

    download(pc);

    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(pc.outcomes->shown, QStringList{completedTip});
    QCOMPARE(WorkingDirectory::readFile(pc.folder + "/Downloads/kv.zip"), payload());
    const QStringList said = warnings(m_log->entries());
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(QStringLiteral("不是版本列表中的文件")),
             qPrintable(said.first()));
    // The download put the release's file in its place.
    QCOMPARE(WorkingDirectory::readFile(sharedFile()), payload());
    QCOMPARE(namesIn(QFileInfo(sharedFile()).path()), (QStringList{"kv.zip", "kv.zip.sha256"}));
}

void SchoolShareTest::copyThatStopsOrFindsOtherBytesLeavesTheDestination_data()
{
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QByteArray>("digest");
    QTest::addColumn<int>("result");
    QTest::newRow("cancelled") << true << sha256(payload()) << int(ShareCopy::Result::Cancelled);
    QTest::newRow("other bytes") << false << sha256("other") << int(ShareCopy::Result::Mismatch);
}

void SchoolShareTest::copyThatStopsOrFindsOtherBytesLeavesTheDestination()
{
    QFETCH(bool, stop);
    QFETCH(QByteArray, digest);
    QFETCH(int, result);
    WorkingDirectory::writeFile(sharedFile(), payload());
    const QString folder = m_dir->filePath(QStringLiteral("Downloads"));
    WorkingDirectory::writeFile(folder + "/kv.zip", "an earlier download");
    SharedFile shared;
    shared.state = SharedFile::State::Usable;
    shared.path = sharedFile();
    shared.size = payload().size();
    shared.sha256Hex = digest;
    ShareProgress progress;
    const std::atomic<bool> stopped{stop};

    const ShareCopy copy =
        copyFromShare(shared, folder, QStringLiteral("kv.zip"), progress, stopped);

    QCOMPARE(int(copy.result), result);
    QCOMPARE(progress.total.load(), qint64(payload().size()));
    QCOMPARE(WorkingDirectory::readFile(folder + "/kv.zip"), QByteArray("an earlier download"));
    QCOMPARE(namesIn(folder), QStringList{"kv.zip"});
}

void SchoolShareTest::racingWritersLeaveOneWholeFile()
{
    QByteArray big;
    for (int i = 0; i < 32; ++i)
        big += payload();
    const QString source = m_dir->filePath(QStringLiteral("downloaded.zip"));
    WorkingDirectory::writeFile(source, big);
    net::ExpectedFile expected;
    expected.size = big.size();
    expected.sha256Hex = sha256(big);

    std::atomic<bool> racing{true};
    std::atomic<bool> sawPart{false};
    std::atomic<int> ready{0};
    const std::atomic<bool> never{false};
    SharePublish results[2];
    const auto write = [&](int i) {
        ShareProgress progress;
        ++ready;
        while (ready.load() < 3) {
        }
        results[i] = publishToShare(source, sharedFile(), expected, false, false, progress, never);
    };
    std::thread one(write, 0);
    std::thread two(write, 1);
    // A reader finds the whole file or none.
    std::thread reader([&] {
        ++ready;
        while (racing.load()) {
            QFile file(sharedFile());
            if (file.open(QIODevice::ReadOnly) && file.size() != big.size())
                sawPart = true;
        }
    });
    one.join();
    two.join();
    racing = false;
    reader.join();

    QVERIFY(!sawPart.load());
    QCOMPARE(int(results[0].result == SharePublish::Result::Published) +
                 int(results[1].result == SharePublish::Result::Published),
             1);
    QCOMPARE(int(results[0].result == SharePublish::Result::AlreadyThere) +
                 int(results[1].result == SharePublish::Result::AlreadyThere),
             1);
    QCOMPARE(WorkingDirectory::readFile(sharedFile()), big);
    QCOMPARE(namesIn(QFileInfo(sharedFile()).path()), (QStringList{"kv.zip", "kv.zip.sha256"}));

    // A later writer with other bytes of that size leaves the whole file alone.
    QByteArray other = big;
    other[0] = char(other[0] ^ 1);
    WorkingDirectory::writeFile(source, other);
    ShareProgress progress;
    expected.sha256Hex.clear();
    QCOMPARE(publishToShare(source, sharedFile(), expected, false, false, progress, never).result,
             SharePublish::Result::AlreadyThere);
    QCOMPARE(WorkingDirectory::readFile(sharedFile()), big);
    QString error;
    QCOMPARE(moveWithoutReplacing(source, sharedFile(), &error), MoveResult::Exists);
    QCOMPARE(WorkingDirectory::readFile(sharedFile()), big);
}

void SchoolShareTest::unusableShareFallsBackWithOneWarning_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<QString>("refreshSays");
    QTest::addColumn<QString>("downloadSays");
    QTest::newRow("missing") << "missing"
                             << "无法访问, 直接从 GitHub 刷新"
                             << "无法访问, 从网络下载";
    QTest::newRow("read-only") << "read-only"
                               << "不可写, 版本列表不会放入共享文件夹"
                               << "无法放入学校共享文件夹: ";
    QTest::newRow("full") << "full"
                          << "不可写, 版本列表不会放入共享文件夹"
                          << "无法放入学校共享文件夹: ";
}

void SchoolShareTest::unusableShareFallsBackWithOneWarning()
{
    QFETCH(QString, trouble);
    QFETCH(QString, refreshSays);
    QFETCH(QString, downloadSays);
    m_server->route(releasesTarget, FakeResponse::json(releaseList(true)));
    m_server->route(assetTarget, FakeResponse::bytes(payload()));
    std::unique_ptr<ReadOnlyFolder> readOnly;
    std::unique_ptr<FullDisk> full;
    if (trouble == "missing") {
        useShare(m_dir->filePath(QStringLiteral("no such server/korvane")));
    } else if (trouble == "read-only") {
        readOnly = std::make_unique<ReadOnlyFolder>(m_share);
        if (!readOnly->isReadOnly())
            QSKIP(qPrintable(readOnly->problem()));
    } else {
        full = std::make_unique<FullDisk>(m_share);
        if (!full->isMounted())
            QSKIP(qPrintable(full->problem()));
        full->fill();
    }
    Computer &pc = computer(0);

    refresh(pc);
    QCOMPARE(pc.outcomes->shown.last(), QStringLiteral("refill"));
    QStringList said = warnings(m_log->entries());
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(refreshSays), qPrintable(said.first()));
    m_log->clear();
    prepareDownload(pc, true);
    download(pc);

    QCOMPARE(m_server->requestCount(), 2);
    QCOMPARE(pc.outcomes->shown.last(), completedTip);
    QCOMPARE(WorkingDirectory::readFile(pc.folder + "/Downloads/kv.zip"), payload());
    said = warnings(m_log->entries());
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(downloadSays), qPrintable(said.first()));
    QVERIFY(!QFile::exists(sharedFile()));
}

QTEST_GUILESS_MAIN(SchoolShareTest)
#include "tst_school_share.moc"

#include "app/common/share_refresh.h"

#include "app/common/json.h"
#include "app/common/release_cache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

namespace korvane {
namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Younger than the share's age, by its own clock of the last change. A time far ahead of
// this computer's (a clock set wrong) is no younger than one far behind.
bool isFresh(const QString &path, int maxAgeMinutes)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const qint64 age = info.lastModified().msecsTo(QDateTime::currentDateTime());
    const qint64 most = qint64(maxAgeMinutes) * 60 * 1000;
    return age < most && age > -most;
}

QByteArray readSmallFile(const QString &path, qint64 most, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return QByteArray();
    }
    if (file.size() > most) {
        *error = QStringLiteral("larger than %1 MiB").arg(most >> 20);
        return QByteArray();
    }
    return file.readAll();
}

// The validators kept beside a copy of the list vouch for its bytes: their sha256.
bool validatorsVouchFor(const QByteArray &validators, const QByteArray &bytes)
{
    const Json note = parseJson(validators);
    if (!note.is_object())
        return false;
    const auto sha = note.find("sha256");
    return sha != note.end() && sha->is_string() &&
           QByteArray::fromStdString(sha->get<std::string>()) ==
               QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Takes the share's list as the refresh's answer. False (with a warning when it is
// damaged) when it cannot be used.
bool takeShared(const ShareRefreshRequest &request, const QString &sharedList,
                RefreshOutcome *outcome)
{
    QString why;
    const QByteArray bytes = readSmallFile(sharedList, ReleaseListLimits::maxCacheFileBytes, &why);
    Json releases;
    if (why.isEmpty())
        releases = parseReleaseList(bytes, &why);
    if (!why.isEmpty() || releases.is_discarded()) {
        outcome->warnings << QStringLiteral("学校共享的版本列表 %1 无法使用 (%2), 从 GitHub 刷新")
                                 .arg(shown(sharedList), why);
        return false;
    }
    if (!request.cachePath.isEmpty()) {
        // The program's own format: the bytes the share holds when a Korvane put them there.
        const QByteArray formatted = formatJson(releases);
        QDir().mkpath(QFileInfo(request.cachePath).path());
        outcome->reason = writeFileAtomically(request.cachePath, formatted);
        if (!outcome->reason.isEmpty()) {
            outcome->kind = RefreshOutcome::Kind::NotSaved;
            return true;
        }
        QString ignored;
        const QByteArray validators =
            readSmallFile(releaseValidatorsPath(sharedList), 64 * 1024, &ignored);
        const QString localValidators = releaseValidatorsPath(request.cachePath);
        if (!validatorsVouchFor(validators, formatted) ||
            !writeFileAtomically(localValidators, validators).isEmpty())
            QFile::remove(localValidators);
    }
    outcome->kind = RefreshOutcome::Kind::Saved;
    outcome->releases = ReleaseList::fromJson(std::move(releases));
    outcome->fromShare = sharedList;
    return true;
}

// The list a refresh just confirmed goes to the share for the others, replacing its copy
// in one step. From the computer's cache, or (--sync) the share's own list again, which
// makes it young.
QString publishList(const ShareRefreshRequest &request, const QString &sharedList)
{
    const QString from = request.cachePath.isEmpty() ? sharedList : request.cachePath;
    QString why;
    const QByteArray bytes = readSmallFile(from, ReleaseListLimits::maxCacheFileBytes, &why);
    if (!why.isEmpty())
        return why;
    if (const QString failed = writeFileAtomically(sharedList, bytes); !failed.isEmpty())
        return failed;
    if (request.cachePath.isEmpty())
        return QString();
    const QString sharedValidators = releaseValidatorsPath(sharedList);
    const QByteArray validators =
        readSmallFile(releaseValidatorsPath(request.cachePath), 64 * 1024, &why);
    if (!why.isEmpty() || validators.isEmpty()) {
        QFile::remove(sharedValidators);
        return QString();
    }
    return writeFileAtomically(sharedValidators, validators);
}

} // namespace

RefreshOutcome refreshThroughShare(const ShareRefreshRequest &request,
                                   const std::atomic<bool> &stop)
{
    const QString sharedList = request.share.releaseListPath(request.repo);
    const auto fetchInto = [&](const QString &cachePath) {
        return fetchReleaseList(request.url, request.limits, cachePath, request.authorization,
                                stop);
    };
    const bool reachable = !sharedList.isEmpty() && QFileInfo(request.share.folder).isDir();
    if (request.cachePath.isEmpty() && !reachable) {
        // Nowhere to keep the list.
        RefreshOutcome outcome;
        outcome.kind = RefreshOutcome::Kind::NotSaved;
        outcome.reason = QStringLiteral("the shared folder %1 cannot be reached")
                             .arg(shown(request.share.folder));
        return outcome;
    }
    if (sharedList.isEmpty())
        return fetchInto(request.cachePath);
    if (!reachable) {
        RefreshOutcome outcome = fetchInto(request.cachePath);
        outcome.warnings.prepend(QStringLiteral("学校共享文件夹 %1 无法访问, 直接从 GitHub 刷新")
                                     .arg(shown(request.share.folder)));
        return outcome;
    }

    RefreshOutcome shared;
    if (isFresh(sharedList, request.share.maxAgeMinutes) &&
        takeShared(request, sharedList, &shared))
        return shared;
    QStringList warnings = shared.warnings;

    // One computer asks GitHub; the others wait for its list.
    QDir().mkpath(QFileInfo(sharedList).path());
    QLockFile lock(request.share.releaseLockPath(request.repo));
    lock.setStaleLockTime(int(request.timings.staleLock.count()));
    bool locked = lock.tryLock(0);
    const bool writable = locked || lock.error() == QLockFile::LockFailedError;
    if (!locked && lock.error() == QLockFile::LockFailedError) {
        const QDeadlineTimer deadline(request.timings.lockWait.count());
        while (!deadline.hasExpired() && !stop.load()) {
            QThread::msleep(
                static_cast<unsigned long>(qBound<qint64>(1, deadline.remainingTime(), 200)));
            if (!isFresh(sharedList, request.share.maxAgeMinutes))
                continue;
            shared = RefreshOutcome();
            if (takeShared(request, sharedList, &shared)) {
                shared.warnings = warnings + shared.warnings;
                return shared;
            }
            warnings << shared.warnings;
            break;
        }
        locked = lock.tryLock(0);
    }
    if (!writable) {
        warnings << QStringLiteral("学校共享文件夹 %1 不可写, 版本列表不会放入共享文件夹")
                        .arg(shown(request.share.folder));
    }

    RefreshOutcome outcome =
        fetchInto(request.cachePath.isEmpty() ? sharedList : request.cachePath);
    outcome.warnings = warnings + outcome.warnings;
    const bool confirmed = outcome.kind == RefreshOutcome::Kind::Saved ||
                           outcome.kind == RefreshOutcome::Kind::Unchanged;
    // --sync's answer went to the share's list itself; only an unchanged one is made young.
    const bool inPlace = request.cachePath.isEmpty() && outcome.kind == RefreshOutcome::Kind::Saved;
    if (confirmed && writable && !inPlace && !stop.load()) {
        if (const QString failed = publishList(request, sharedList); !failed.isEmpty()) {
            outcome.warnings << QStringLiteral("无法更新学校共享的版本列表 %1: %2")
                                    .arg(shown(sharedList), failed);
        }
    }
    return outcome;
}

} // namespace korvane

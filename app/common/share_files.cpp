/*
 * Moves release files between a computer and the school share with verification. lookForSharedFile
 * decides whether a shared file can be used. copyFromShare copies it into a local folder under the
 * download's lock, through a hidden partial file that is hashed back from disk before it replaces
 * the destination. publishToShare puts a file into the share, either moving an already-staged file
 * or copying through a hidden temporary, and then writes its .sha256 beside it.
 * moveWithoutReplacing lets two writers race for one shared name without either overwriting the
 * other, and RemoveUnlessKept removes partial or temporary files on every early return.
 */
#include "app/common/share_files.h"

#include "app/common/json.h"
#include "app/common/school_share.h"
#include "app/net/part_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#include <qt_windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvane {
namespace {

// Large pieces: a share answers every request over the network.
constexpr qint64 kPiece = 1024 * 1024;
// A digest file holds one line of 64 hex digits, two spaces and a name; a larger file is refused
// without being read.
constexpr qint64 kMaxDigestFileBytes = 4096;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Forces the written bytes to the storage device (_commit on Windows, fsync elsewhere) and reports
// whether that succeeded.
bool syncToDisk(QFile &file)
{
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Removes a file of ours when it goes, unless it was kept.
class RemoveUnlessKept
{
public:
    explicit RemoveUnlessKept(QString path) : m_path(std::move(path)) {}
    ~RemoveUnlessKept()
    {
        if (!m_kept)
            net::PartFile::removeEntry(m_path);
    }
    RemoveUnlessKept(const RemoveUnlessKept &) = delete;
    RemoveUnlessKept &operator=(const RemoveUnlessKept &) = delete;
    void keep() { m_kept = true; }

private:
    QString m_path;
    bool m_kept = false;
};

// "{hex}  {name}\n", as sha256sum writes it, so an IT teacher can check the share with it.
QString writeDigestFile(const QString &sharedPath, const QByteArray &sha256Hex)
{
    const QByteArray line =
        sha256Hex + "  " + QFileInfo(sharedPath).fileName().toUtf8() + QByteArray("\n");
    return writeFileAtomically(SchoolShare::digestPathFor(sharedPath), line);
}

} // namespace

// Exactly 64 hex digits, in either case.
bool isSha256Hex(const QByteArray &text)
{
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

QByteArray readDigestFile(const QString &path)
{
    QFile file(path);
    // The size is checked before opening. A missing file passes the size test and then fails to
    // open, giving an empty result.
    if (file.size() > kMaxDigestFileBytes || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    // The first 64 characters of a sha256sum line are the hex digest; lowercasing lets it match
    // the lowercased digests it is compared with.
    const QByteArray digest = file.read(kMaxDigestFileBytes).trimmed().left(64);
    return isSha256Hex(digest) ? digest.toLower() : QByteArray();
}

SharedFile lookForSharedFile(const QString &shareFolder, const QString &sharedPath,
                             const net::ExpectedFile &expected)
{
    SharedFile shared;
    shared.path = sharedPath;
    if (!QFileInfo(shareFolder).isDir()) {
        shared.state = SharedFile::State::Unreachable;
        shared.problem = QStringLiteral("%1 cannot be reached").arg(shown(shareFolder));
        return shared;
    }
    const QFileInfo file(sharedPath);
    // An absent file, a missing size or a missing digest each return the result with the default
    // state SharedFile gives; only the states set below say more.
    if (!file.exists() && !file.isSymLink())
        return shared;
    // Without the release's size nothing tells a whole file from a cut one.
    if (expected.size < 0)
        return shared;
    if (file.isSymLink() || !file.isFile()) {
        shared.state = SharedFile::State::Damaged;
        shared.problem = QStringLiteral("%1 is not a plain file").arg(shown(sharedPath));
        return shared;
    }
    if (file.size() != expected.size) {
        shared.state = SharedFile::State::Damaged;
        shared.problem = QStringLiteral("size mismatch: expected %1 bytes, the share has %2")
                             .arg(expected.size)
                             .arg(file.size());
        return shared;
    }
    shared.size = expected.size;
    // The release's digest wins over the digest file, since the file could be altered on the
    // share; with neither, the file is not used.
    shared.sha256Hex = isSha256Hex(expected.sha256Hex)
                           ? expected.sha256Hex.toLower()
                           : readDigestFile(SchoolShare::digestPathFor(sharedPath));
    if (shared.sha256Hex.isEmpty())
        return shared;
    shared.state = SharedFile::State::Usable;
    return shared;
}

ShareCopy copyFromShare(const SharedFile &shared, const QString &folder, const QString &fileName,
                        ShareProgress &progress, const std::atomic<bool> &stop)
{
    using Result = ShareCopy::Result;
    ShareCopy out;
    const auto finish = [&out](Result result, const QString &reason = QString()) {
        out.result = result;
        out.reason = reason;
        return out;
    };
    const QString destination = QDir(folder).filePath(fileName);
    // The progress counters are reset first, so a watcher sees the new copy's total even if the
    // copy fails early.
    progress.total.store(shared.size);
    progress.done.store(0);

    // The download's own lock: neither a download nor another copy of this file meanwhile.
    net::FileLock lock;
    QString error;
    // Held means a download or another copy of the same file is running, reported as Busy. Failed
    // means the lock file itself cannot be written.
    switch (lock.tryLock(net::PartialDownload::lockPathFor(folder, fileName), &error)) {
    case net::FileLock::Result::Locked:
        break;
    case net::FileLock::Result::Held:
        return finish(Result::Busy);
    case net::FileLock::Result::Failed:
        return finish(Result::Failed,
                      QStringLiteral("cannot write %1: %2").arg(shown(destination), error));
    }
    if (const QString problem = net::freeSpaceProblem(folder, shared.size); !problem.isEmpty())
        return finish(Result::Failed, problem);

    QFile in(shared.path);
    if (!in.open(QIODevice::ReadOnly)) {
        return finish(
            Result::ShareFailed,
            QStringLiteral("cannot read %1: %2").arg(shown(shared.path), in.errorString()));
    }
    // The hidden partial of a download of this file: what an earlier download left there is
    // worth nothing once the whole file is at hand.
    const QString partial = net::PartialDownload::partialPathFor(folder, fileName);
    // A stale sidecar from an earlier partial download is removed, and createFresh starts the
    // partial file empty.
    net::PartFile::removeEntry(partial + QStringLiteral(".json"));
    net::PartFile file;
    if (!file.createFresh(partial, &error))
        return finish(Result::Failed, error);
    // On every return before keep(), the guard removes the partial file.
    RemoveUnlessKept removePartial(partial);

    std::vector<char> buffer(static_cast<size_t>(kPiece));
    qint64 done = 0;
    for (;;) {
        if (stop.load())
            return finish(Result::Cancelled, QStringLiteral("copy stopped"));
        const qint64 n = in.read(buffer.data(), kPiece);
        if (n < 0) {
            return finish(
                Result::ShareFailed,
                QStringLiteral("cannot read %1: %2").arg(shown(shared.path), in.errorString()));
        }
        if (n == 0)
            break;
        // Reading more than the expected size, for example from a share file that grew, stops
        // before anything is written past the end.
        if (done + n > shared.size) {
            return finish(Result::Mismatch, QStringLiteral("%1 is larger than %2 bytes")
                                                .arg(shown(shared.path))
                                                .arg(shared.size));
        }
        if (!file.writeAt(done, buffer.data(), n, &error))
            return finish(Result::Failed, error);
        done += n;
        progress.done.store(done);
    }
    if (done != shared.size) {
        return finish(
            Result::Mismatch,
            QStringLiteral("size mismatch: expected %1 bytes, got %2").arg(shared.size).arg(done));
    }

    // Read back from the disk: the file that takes the destination's place is the one
    // that was checked.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qint64 at = 0; at < done;) {
        if (stop.load())
            return finish(Result::Cancelled, QStringLiteral("copy stopped"));
        // The hash is taken from the partial file on disk, not from the bytes read from the share,
        // so a bad write is caught too.
        const qint64 n = file.readAt(at, buffer.data(), qMin(kPiece, done - at), &error);
        if (n <= 0)
            return finish(Result::Failed, n < 0 ? error : QStringLiteral("the copy is cut short"));
        hash.addData(buffer.data(), int(n));
        at += n;
    }
    if (const QByteArray actual = hash.result().toHex(); actual != shared.sha256Hex) {
        return finish(Result::Mismatch,
                      QStringLiteral("SHA-256 mismatch: expected %1, got %2")
                          .arg(QString::fromLatin1(shared.sha256Hex), QString::fromLatin1(actual)));
    }
    const net::FileIdentity written = file.identity();
    file.close();
    // The identity taken before close must still match the partial file's name, so a file put
    // there by someone else in the meantime never reaches the destination.
    if (!(net::PartFile::identityAt(partial) == written))
        return finish(Result::Failed, QStringLiteral("the partial file was replaced meanwhile"));
    net::PartFile::unhide(partial);
    if (!net::PartFile::replace(partial, destination, &error)) {
        return finish(Result::Failed,
                      QStringLiteral("cannot replace %1: %2").arg(shown(destination), error));
    }
    removePartial.keep();
    out.bytes = done;
    return finish(Result::Copied);
}

// On success, out carries the digest and byte count. AlreadyThere means another writer's file
// holds the name, and the source is left as it is.
SharePublish publishToShare(const QString &source, const QString &sharedPath,
                            const net::ExpectedFile &expected, bool replaceDamaged, bool move,
                            ShareProgress &progress, const std::atomic<bool> &stop)
{
    using Result = SharePublish::Result;
    SharePublish out;
    const auto finish = [&out](Result result, const QString &reason = QString()) {
        out.result = result;
        out.reason = reason;
        return out;
    };
    const QFileInfo target(sharedPath);
    const QString folder = target.path();
    const QString name = target.fileName();
    if (!QDir().mkpath(folder))
        return finish(Result::Failed, QStringLiteral("cannot create %1").arg(shown(folder)));
    // A file of the release's size is another writer's whole one: it stays. One of another
    // size is none the release has, and may go.
    const bool present = target.exists() || target.isSymLink();
    // A symlink at the name always counts as the wrong size. With an unknown size (-1), a regular
    // file never does. For example, with 1000 bytes expected, a present 400-byte file is replaced,
    // while a 1000-byte file with replaceDamaged false gives AlreadyThere.
    const bool wrongSize =
        present && (target.isSymLink() || (expected.size >= 0 && target.size() != expected.size));
    const bool replace = replaceDamaged || wrongSize;
    if (present && !replace)
        return finish(Result::AlreadyThere);

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return finish(Result::Failed,
                      QStringLiteral("cannot read %1: %2").arg(shown(source), in.errorString()));
    const qint64 size = in.size();
    if (expected.size >= 0 && size != expected.size) {
        return finish(Result::Failed, QStringLiteral("%1 has %2 bytes, not the release's %3")
                                          .arg(shown(source))
                                          .arg(size)
                                          .arg(expected.size));
    }
    progress.total.store(size);
    progress.done.store(0);
    const bool releaseDigest = isSha256Hex(expected.sha256Hex);

    // Reads the source through, into out when given, hashing what it reads.
    std::vector<char> buffer(static_cast<size_t>(kPiece));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the source to its end, hashing it and writing it into copy when one is given. It
    // returns a result only on failure and nullopt on success. The done != size test catches a
    // source that shrank or grew after its size was taken.
    const auto pump = [&](QFile *copy) -> std::optional<SharePublish> {
        qint64 done = 0;
        for (;;) {
            if (stop.load())
                return finish(Result::Cancelled, QStringLiteral("copy stopped"));
            const qint64 n = in.read(buffer.data(), kPiece);
            if (n < 0) {
                return finish(
                    Result::Failed,
                    QStringLiteral("cannot read %1: %2").arg(shown(source), in.errorString()));
            }
            if (n == 0)
                break;
            hash.addData(buffer.data(), int(n));
            if (copy && copy->write(buffer.data(), n) != n) {
                return finish(Result::Failed,
                              QStringLiteral("cannot write %1: %2")
                                  .arg(shown(copy->fileName()), copy->errorString()));
            }
            done += n;
            progress.done.store(done);
        }
        if (done != size)
            return finish(Result::Failed,
                          QStringLiteral("%1 changed while it was copied").arg(shown(source)));
        return std::nullopt;
    };

    QString placing = source;
    std::unique_ptr<RemoveUnlessKept> removeTemporary;
    if (move) {
        // On the share already; checked against the release by the download that wrote it.
        if (!releaseDigest) {
            if (const auto failed = pump(nullptr))
                return *failed;
        }
    } else {
        // Hidden from readers by its name until it is whole.
        QFile temporary;
        // Up to 5 random names are tried. NewOnly refuses an existing name, so another writer's
        // temporary is never opened. The leading dot hides the file, and the 64-bit value is
        // written as 16 hex digits.
        for (int attempt = 0; attempt < 5 && !temporary.isOpen(); ++attempt) {
            temporary.setFileName(
                QStringLiteral("%1/.%2.korvane-%3.tmp")
                    .arg(folder, name)
                    .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
            temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        }
        if (!temporary.isOpen()) {
            return finish(Result::Failed, QStringLiteral("cannot write in %1: %2")
                                              .arg(shown(folder), temporary.errorString()));
        }
        removeTemporary = std::make_unique<RemoveUnlessKept>(temporary.fileName());
        if (const auto failed = pump(&temporary))
            return *failed;
        // A full share may say so only when the bytes are forced out.
        if (!temporary.flush() || !syncToDisk(temporary) || temporary.size() != size) {
            return finish(Result::Failed,
                          QStringLiteral("cannot write %1: %2")
                              .arg(shown(temporary.fileName()), temporary.errorString()));
        }
        temporary.close();
        placing = temporary.fileName();
    }
    in.close();
    out.sha256Hex = move && releaseDigest ? expected.sha256Hex.toLower() : hash.result().toHex();
    // A file whose hash differs from the release's digest is refused before it reaches the shared
    // name.
    if (releaseDigest && out.sha256Hex != expected.sha256Hex.toLower())
        return finish(Result::Failed, QStringLiteral("%1 is not the release's file: SHA-256 %2")
                                          .arg(shown(source), QString::fromLatin1(out.sha256Hex)));

    QString error;
    if (replace) {
        if (!net::PartFile::replace(placing, sharedPath, &error))
            return finish(Result::Failed,
                          QStringLiteral("cannot replace %1: %2").arg(shown(sharedPath), error));
    } else {
        // Exists means another writer placed the file first, which counts as AlreadyThere rather
        // than a failure.
        switch (moveWithoutReplacing(placing, sharedPath, &error)) {
        case MoveResult::Moved:
            break;
        case MoveResult::Exists:
            return finish(Result::AlreadyThere);
        case MoveResult::Failed:
            return finish(Result::Failed,
                          QStringLiteral("cannot move into %1: %2").arg(shown(sharedPath), error));
        }
    }
    // Once the temporary has been moved into place, its old name is gone and must not be removed.
    if (removeTemporary)
        removeTemporary->keep();
    out.bytes = size;
    // The digest file comes after the file. Until it exists, readers without the release's digest
    // do not use the file, and the sync's whole check requires it as well.
    if (const QString problem = writeDigestFile(sharedPath, out.sha256Hex); !problem.isEmpty()) {
        return finish(Result::Failed,
                      QStringLiteral("cannot write %1: %2")
                          .arg(shown(SchoolShare::digestPathFor(sharedPath)), problem));
    }
    return finish(Result::Published);
}

// Tries the strongest available way to move without replacing, falling back step by step; error is
// set only for Failed.
MoveResult moveWithoutReplacing(const QString &from, const QString &to, QString *error)
{
    error->clear();
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_WRITE_THROUGH))
        return MoveResult::Moved;
    const DWORD code = GetLastError();
    // Either code means the target name is taken.
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return MoveResult::Exists;
    *error = qt_error_string(int(code));
    return MoveResult::Failed;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return MoveResult::Moved;
    // renameat2 with RENAME_NOREPLACE is atomic. EINVAL, ENOSYS and ENOTSUP mean the kernel or
    // file system lacks the flag, so the next method is tried.
    if (errno == EEXIST)
        return MoveResult::Exists;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        *error = qt_error_string(errno);
        return MoveResult::Failed;
    }
#endif
    // A file system that cannot refuse to replace (some network ones): a second name, which
    // fails when taken, then the first goes.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return MoveResult::Moved;
    }
    // EEXIST means the name is taken. EPERM, ENOTSUP, EOPNOTSUPP and ENOSYS mean the file system
    // has no hard links, so the last method is tried.
    if (errno == EEXIST)
        return MoveResult::Exists;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS) {
        *error = qt_error_string(errno);
        return MoveResult::Failed;
    }
    // Nor second names: look, then move. The moment between is all two writers can share,
    // and either file is whole.
    struct stat info
    {
    };
    // lstat counts a symlink at the target as taken, even a dangling one.
    if (::lstat(target.constData(), &info) == 0)
        return MoveResult::Exists;
    // Any lstat error other than ENOENT, or a failed rename, is reported as a failure with its
    // errno text.
    if (errno != ENOENT || ::rename(source.constData(), target.constData()) != 0) {
        *error = qt_error_string(errno);
        return MoveResult::Failed;
    }
    return MoveResult::Moved;
#endif
}

} // namespace korvane

#pragma once

#include "app/net/partial_download.h"

#include <QByteArray>
#include <QString>

#include <atomic>

namespace korvane {

// The file work between a computer and the school's shared folder, thread-agnostic and
// without logging: runs on a transfer thread (net::BackgroundWork), so a share that is slow
// or gone never holds up the window. Every function checks its stop flag between pieces.

// Bytes moved so far and the whole, read by the window while a copy runs.
struct ShareProgress
{
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{-1};
};

// What the share holds of one release file.
struct SharedFile
{
    enum class State {
        Usable,      // the release's size, and a digest to check it by
        Absent,      // not there (yet), or without a digest to check it by
        Unreachable, // the share itself cannot be reached
        Damaged,     // there, but not the release's file: its size or digest differ
    };
    State state = State::Absent;
    QString path;
    qint64 size = -1;
    QByteArray sha256Hex; // what the copy must have: the release's, else the .sha256 file's
    QString problem;      // Unreachable, Damaged
};

// Looks for the file at sharedPath: usable when it has the release's size and a digest
// to check it by, the release's or, when the release lists none, the one of the .sha256
// file beside it. shareFolder is the share's root, told apart from a file not yet there.
SharedFile lookForSharedFile(const QString &shareFolder, const QString &sharedPath,
                             const net::ExpectedFile &expected);

// Copies a usable shared file into folder/fileName as a download writes it: into the hidden
// partial beside the destination (under the download's own lock, so a download of the same
// file cannot run meanwhile), read back and checked against size and digest, then moved
// over the destination. On any failure the partial goes and the destination is untouched.
struct ShareCopy
{
    enum class Result {
        Copied,
        Cancelled,
        Busy,        // a download of that file runs already
        Mismatch,    // what arrived is not the file the release describes
        ShareFailed, // the share could not be read
        Failed,      // the destination could not be written
    };
    Result result = Result::Failed;
    QString reason;
    qint64 bytes = 0;
};
ShareCopy copyFromShare(const SharedFile &shared, const QString &folder, const QString &fileName,
                        ShareProgress &progress, const std::atomic<bool> &stop);

// Puts a verified file into the share at sharedPath, so readers never see a partial one:
// written under a temporary name beside it and moved into place only when whole, without
// replacing a complete file another writer put there first (replaceDamaged: unless it is
// known not to be the release's). The digest of the bytes sent must be the release's when
// it lists one; it goes into sharedPath.sha256 (sha256sum's format) once the file is in
// place. move: the source lies on the share already (--sync's staging) and is moved.
struct SharePublish
{
    enum class Result { Published, AlreadyThere, Cancelled, Failed };
    Result result = Result::Failed;
    QString reason;
    QByteArray sha256Hex;
    qint64 bytes = 0;
};
SharePublish publishToShare(const QString &source, const QString &sharedPath,
                            const net::ExpectedFile &expected, bool replaceDamaged, bool move,
                            ShareProgress &progress, const std::atomic<bool> &stop);

// Moves from to to in one step, failing when to exists: never replaces it, even when two
// writers race. Exists: *error is empty.
enum class MoveResult { Moved, Exists, Failed };
MoveResult moveWithoutReplacing(const QString &from, const QString &to, QString *error);

// The digest a .sha256 file names (its first 64 hexadecimal characters), lower case; empty
// when it is missing or names none.
QByteArray readDigestFile(const QString &path);

// Whether text is a SHA-256 digest in hexadecimal.
bool isSha256Hex(const QByteArray &text);

} // namespace korvane

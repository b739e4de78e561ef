#pragma once

// What the partial files of one connection and of several share: reading the answer's
// fields, hashing from the disk, and putting a verified file in the destination's place.

#include "app/net/part_file.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonObject>
#include <QString>

namespace korvane::net::detail {

// The threads that follow the writes with a digest take only time the processor would
// otherwise spend idle.
void lowerThisThreadsPriority();

// "bytes 100-199/1000": the first and last byte and the whole size (-1 when "*").
bool parseContentRange(const QByteArray &value, qint64 *first, qint64 *last, qint64 *total);

// A validator that If-Range accepts: a strong entity tag, else a date.
QByteArray usableValidator(const QByteArray &etag, const QByteArray &lastModified);

// A web page or a text where a file was asked for: a portal, a quota notice, an error page
// with a success status.
bool isTextType(const QByteArray &contentType);
bool looksLikeWebPage(const char *data, qint64 size);

// Hashes [from, to) of file from the disk into hash.
bool hashFromDisk(const PartFile &file, QCryptographicHash &hash, qint64 from, qint64 to,
                  QString *error);

// Closes file, the checked partial at partialPath, and moves it over destination when the
// name still has the file that was written; the note goes with it. Empty on success, else why
// nothing was replaced.
QString placeChecked(PartFile &file, const QString &partialPath, const QString &destination,
                     const QString &notePath);

// What a partial's note says. A link or anything else under either name is removed first,
// never followed. None: neither file is there; Leftover: only pieces that vouch for nothing
// (the caller discards them); Found: fields holds the note (empty when it is unreadable) and
// partialThere whether the partial itself is a file of its own.
enum class NoteFound { None, Leftover, Found };
NoteFound readNote(const QString &partialPath, const QString &notePath, qint64 mostBytes,
                   QJsonObject *fields, bool *partialThere);

// Opens the partial that a note vouches for into file. Empty when it is open for writing,
// else why it cannot be continued.
QString reopenPartial(PartFile &file, const QString &partialPath);

} // namespace korvane::net::detail

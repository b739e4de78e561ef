#pragma once

#include "app/net/part_file.h"
#include "app/net/partial_download.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace korvane::net {

class SpanHasher;

// The partial file of a download that comes over several connections at once: the same
// hidden file and note as PartialDownload's, written at the offsets of the parts that
// arrive. The file is made of spans, each a run of bytes from its first offset that one
// connection after another extends; the note keeps every span with the SHA-256 of its bytes
// as they are on the disk (hashed on a thread of its own, behind the writes), so a stopped,
// crashed or killed download continues every span. The span from offset zero is noted the
// way PartialDownload notes its bytes, so a download of one connection continues it too.
// Every function but the constructor runs on the transfer thread.
class SegmentedPartial
{
public:
    struct Span
    {
        qint64 from = 0;
        qint64 to = 0; // one past the last byte on the disk
    };

    // expected.size must be known: it is the size of the file the parts make up.
    SegmentedPartial(const QString &folder, const QString &fileName, const QStringList &urls,
                     const ExpectedFile &expected);
    ~SegmentedPartial();
    SegmentedPartial(const SegmentedPartial &) = delete;
    SegmentedPartial &operator=(const SegmentedPartial &) = delete;

    QString partialPath() const { return m_partial; }
    QString notePath() const { return m_partial + QStringLiteral(".json"); }
    qint64 size() const { return m_expected.size; }
    const ExpectedFile &expected() const { return m_expected; }
    bool binary() const { return m_binary; }

    // Reads the note an earlier attempt at one of the addresses left and returns how many
    // bytes it vouches for (0: start from zero). Cheap: reads only the note. A partial or
    // note that is a link, or a note that does not fit, goes.
    qint64 findResumable();
    // Before the first request: checks every span found against its digest and opens the
    // partial to continue them. Empty when it continues, or when there was nothing to
    // continue; else why it starts from zero after all.
    QString confirmResumable();

    // The spans, in the order they were begun (their index names them).
    const std::vector<Span> &spans() const { return m_spans; }
    qint64 onDisk() const;
    // Where the bytes on the disk came from: the address and validators of the answer that
    // wrote the last of them. The validator goes with a request for more of them.
    QString storedUrl() const { return m_storedUrl; }
    QByteArray storedValidator() const { return m_storedValidator; }
    // An answer from url with these validators writes from now on.
    void setAnswer(const QString &url, const QByteArray &etag, const QByteArray &lastModified);

    // Starts over from zero: a new, empty partial without spans.
    bool startFresh(QString *error);
    // A new span at from; returns its index.
    int addSpan(qint64 from);
    // Writes data at the end of span index.
    bool write(int index, const char *data, qint64 size, QString *error);

    // Checks that the spans make the whole file, its size and digest read back from the disk,
    // and moves it over the destination. Empty on success, else why nothing was replaced (the
    // partial is then gone).
    QString commit();
    // The last commit() found a size or digest other than the release's.
    bool mismatched() const { return m_mismatch; }
    // After a stop, a failure or a time-out: keeps what reached the disk for the next
    // attempt (continuable: a validator or the release's digest can tell the bytes belong
    // together), or removes it.
    void keepForResume(bool continuable);
    // Removes the partial and its note; no spans.
    void discard();

private:
    void startHashing();
    void stopHashing();
    QString writeError(const QString &reason) const;

    QString m_destination;
    QString m_partial;
    QStringList m_urls;
    ExpectedFile m_expected;
    bool m_binary = true;
    PartFile m_file;
    std::vector<Span> m_spans;
    std::unique_ptr<SpanHasher> m_hasher;
    // What the note says of the bytes; the digest thread writes the note too.
    std::shared_ptr<std::mutex> m_noteMutex;
    QString m_storedUrl;
    QByteArray m_storedValidator;
    QByteArray m_etag;
    QByteArray m_lastModified;
    // Found by findResumable(): span, and the digest the note gave it.
    QList<QPair<Span, QByteArray>> m_found;
    bool m_mismatch = false;
};

} // namespace korvane::net

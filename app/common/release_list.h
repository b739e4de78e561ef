#pragma once

#include "app/common/json.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace korvane {

// One file of a release, as the release list names it.
struct ReleaseAsset
{
    QString name; // "Unknown" when the element names none
    bool named = false;
    qint64 size = -1;     // -1 when not listed
    QByteArray sha256Hex; // lower-case hex of a "sha256:" digest, empty when not listed
    QString contentType;  // empty when not listed
};

struct Release
{
    // What the list holds under "body": the release notes.
    enum class Notes { Missing, Null, Text, NotText };

    bool isObject = true; // false: an element that is no release at all
    QString tag;          // "Unknown" when the release names none
    bool tagged = false;
    bool prerelease = false; // GitHub's "prerelease": not what its latest release is
    Notes notes = Notes::Missing;
    std::string body;  // Text: the Markdown, UTF-8 as stored
    QString notesType; // NotText: the JSON type found instead
    std::vector<ReleaseAsset> assets;
};

// A project's release list as GitHub answered it, read into the few members the program
// uses. A value: copies share one read-only list, so it passes between threads and
// signals without copying release notes.
class ReleaseList
{
public:
    ReleaseList();
    // Takes what it needs out of a parsed answer; anything but an array is no releases.
    static ReleaseList fromJson(Json &&value);

    bool isEmpty() const { return m_releases->empty(); }
    int size() const { return static_cast<int>(m_releases->size()); }
    const Release &at(int index) const { return (*m_releases)[static_cast<size_t>(index)]; }
    std::vector<Release>::const_iterator begin() const { return m_releases->begin(); }
    std::vector<Release>::const_iterator end() const { return m_releases->end(); }

    // The first release that names exactly this tag, or nullptr.
    const Release *find(const QString &tag) const;
    // Every release's tag in order, "Unknown" for one without.
    QStringList tags() const;
    // The file names of the release of tag in order ("Unknown" for a file without one);
    // empty when no release carries the tag or it lists no files.
    QStringList assetNames(const QString &tag) const;
    const ReleaseAsset *findAsset(const QString &tag, const QString &name) const;
    // The first release's tag: what a start chooses. "Unknown" when it has none.
    QString firstTag() const;

private:
    std::shared_ptr<const std::vector<Release>> m_releases;
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::ReleaseList)

/*
 * Reads a parsed releases answer into Release and ReleaseAsset values, moving the strings out of
 * the JSON rather than copying them, and answers lookups by tag and by asset name over one shared
 * read-only vector. fromJson walks the array once; readRelease and readAsset set placeholder
 * values before checking anything, so a malformed element still becomes an entry and later entries
 * keep their positions. The lookups scan in order and return pointers into the shared vector,
 * which stay valid while any ReleaseList copy holds it.
 */
#include "app/common/release_list.h"

namespace korvane {
namespace {

// A member that is text, moved out of the parsed answer; false when it is missing or
// anything but text.
bool takeText(Json &object, const char *member, std::string *text)
{
    const auto it = object.find(member);
    if (it == object.end() || !it->is_string())
        return false;
    *text = std::move(it->get_ref<std::string &>());
    return true;
}

ReleaseAsset readAsset(Json &element)
{
    ReleaseAsset asset;
    // Set before the object check, so even a non-object element carries the placeholder; named
    // stays false, so findAsset never matches it.
    asset.name = unknownText();
    if (!element.is_object())
        return asset;
    std::string text;
    if (takeText(element, "name", &text)) {
        asset.name = toQString(text);
        asset.named = true;
    }
    const auto size = element.find("size");
    // A negative or non-integer size, such as -3 or 12.5, leaves size at -1.
    if (size != element.end() && size->is_number_integer() && size->get<qint64>() >= 0)
        asset.size = size->get<qint64>();
    // rfind at position 0 is a prefix test: "sha256:ABCD" gives "abcd", while another algorithm's
    // digest, such as "sha1:...", leaves sha256Hex empty.
    if (takeText(element, "digest", &text) && text.rfind("sha256:", 0) == 0)
        asset.sha256Hex = QByteArray::fromStdString(text.substr(7)).toLower();
    if (takeText(element, "content_type", &text))
        asset.contentType = toQString(text);
    return asset;
}

Release readRelease(Json &element)
{
    Release release;
    release.tag = unknownText();
    if (!element.is_object()) {
        // Lets releaseNotesFor report which position in the list is not an object.
        release.isObject = false;
        return release;
    }
    std::string text;
    if (takeText(element, "tag_name", &text)) {
        release.tag = toQString(text);
        release.tagged = true;
    }
    if (const auto pre = element.find("prerelease"); pre != element.end() && pre->is_boolean())
        release.prerelease = pre->get<bool>();
    // The four cases are kept apart, so a caller can tell a missing body from null or from a value
    // of the wrong type.
    const auto body = element.find("body");
    if (body == element.end()) {
        release.notes = Release::Notes::Missing;
    } else if (body->is_null()) {
        release.notes = Release::Notes::Null;
    } else if (body->is_string()) {
        release.notes = Release::Notes::Text;
        release.body = std::move(body->get_ref<std::string &>());
    } else {
        release.notes = Release::Notes::NotText;
        release.notesType = QString::fromUtf8(body->type_name());
    }
    const auto assets = element.find("assets");
    if (assets != element.end() && assets->is_array()) {
        release.assets.reserve(assets->size());
        for (Json &asset : *assets)
            release.assets.push_back(readAsset(asset));
    }
    return release;
}

} // namespace

// The vector is never null, so isEmpty, size, begin and at dereference it without a check.
ReleaseList::ReleaseList() : m_releases(std::make_shared<const std::vector<Release>>()) {}

ReleaseList ReleaseList::fromJson(Json &&value)
{
    ReleaseList list;
    if (!value.is_array())
        return list;
    std::vector<Release> releases;
    releases.reserve(value.size());
    for (Json &element : value)
        releases.push_back(readRelease(element));
    // Shared as const: copies of the list point at this one vector.
    list.m_releases = std::make_shared<const std::vector<Release>>(std::move(releases));
    return list;
}

const Release *ReleaseList::find(const QString &tag) const
{
    for (const Release &release : *m_releases) {
        // The tagged test keeps an untagged release, whose tag is the placeholder text, from
        // matching a lookup for that same text.
        if (release.tagged && release.tag == tag)
            return &release;
    }
    return nullptr;
}

QStringList ReleaseList::tags() const
{
    QStringList tags;
    tags.reserve(size());
    for (const Release &release : *m_releases)
        tags << release.tag;
    return tags;
}

QStringList ReleaseList::assetNames(const QString &tag) const
{
    QStringList names;
    if (const Release *release = find(tag)) {
        names.reserve(static_cast<int>(release->assets.size()));
        for (const ReleaseAsset &asset : release->assets)
            names << asset.name;
    }
    return names;
}

const ReleaseAsset *ReleaseList::findAsset(const QString &tag, const QString &name) const
{
    if (const Release *release = find(tag)) {
        for (const ReleaseAsset &asset : release->assets) {
            if (asset.named && asset.name == name)
                return &asset;
        }
    }
    return nullptr;
}

QString ReleaseList::firstTag() const
{
    // front() is reached only when the list is not empty.
    return isEmpty() ? unknownText() : m_releases->front().tag;
}

} // namespace korvane

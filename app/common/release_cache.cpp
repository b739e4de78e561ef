/*
 * Checks a release list's JSON against size and count limits before any value is built. LimitCheck
 * follows the SAX parser's events, keeping only the chain of open containers. It refuses a top
 * level that is not an array, too many releases or assets, and an overlong tag or asset name.
 * parseReleaseList runs this check on an answer and read_release_cache on a cache file; each
 * parses fully only after the check passes.
 */
#include "app/common/release_cache.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

namespace korvane {
namespace {

using Limits = ReleaseListLimits;

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx); a three-byte Chinese
// character counts once.
int utf8Characters(const std::string &text)
{
    int count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

// Follows the parser's events and stops at the first thing beyond the limits. Keeps
// only the path to the current value, so its cost does not grow with the answer.
class LimitCheck : public nlohmann::json_sax<Json>
{
public:
    QString problem;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t &) override { return value(); }
    bool binary(binary_t &) override { return value(); }

    bool string(string_t &text) override
    {
        if (m_nameNext && utf8Characters(text) > Limits::maxNameCharacters)
            return refuse(QStringLiteral("a name of %1 characters, more than %2")
                              .arg(utf8Characters(text))
                              .arg(Limits::maxNameCharacters));
        return value();
    }

    bool key(string_t &name) override
    {
        // tag_name of a release; name of an asset.
        const std::size_t depth = m_path.size();
        // Depth is the number of open containers. The top array plus a release object make 2, so
        // there tag_name is a release's key. An asset object adds the assets array and itself,
        // making 4.
        m_nameNext = (depth == 2 && name == "tag_name") || (depth == 4 && name == "name");
        // Marks the next array as the release's asset list, so its elements are counted against
        // maxAssets.
        m_assetsNext = depth == 2 && name == "assets";
        return true;
    }

    bool start_object(std::size_t) override { return open(Kind::Object); }
    bool start_array(std::size_t) override { return open(Kind::Array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string &, const Json::exception &error) override
    {
        problem = QString::fromUtf8(error.what());
        return false;
    }

private:
    enum class Kind { Object, Array, AssetList };

    // Counts an element of the array it stands in.
    bool element()
    {
        if (m_path.empty()) {
            if (!m_topSeen)
                return refuse(QStringLiteral("the answer is not a list of releases"));
            return true;
        }
        // Object members are not counted; only array elements are.
        Frame &parent = m_path.back();
        if (parent.kind == Kind::Object)
            return true;
        ++parent.count;
        // A path of size 1 means the parent is the top array, whose elements are releases. The
        // release that takes the count past maxReleases is refused before its contents are parsed.
        if (m_path.size() == 1 && parent.count > Limits::maxReleases)
            return refuse(QStringLiteral("more than %1 releases").arg(Limits::maxReleases));
        if (parent.kind == Kind::AssetList && parent.count > Limits::maxAssets)
            return refuse(
                QStringLiteral("more than %1 assets in one release").arg(Limits::maxAssets));
        return true;
    }

    bool value()
    {
        // A scalar uses up any pending key, so the flags never carry over to a later value.
        m_nameNext = false;
        m_assetsNext = false;
        if (m_path.empty() && !m_topSeen)
            return refuse(QStringLiteral("the answer is not a list of releases"));
        return element();
    }

    bool open(Kind kind)
    {
        // The first container must be the top array; it is pushed without counting, since nothing
        // encloses it.
        if (m_path.empty() && !m_topSeen) {
            if (kind != Kind::Array)
                return refuse(QStringLiteral("the answer is a JSON object, not a list of "
                                             "releases"));
            m_topSeen = true;
            m_path.push_back(Frame{Kind::Array, 0});
            return true;
        }
        if (!element())
            return false;
        if (kind == Kind::Array && m_assetsNext)
            kind = Kind::AssetList;
        m_nameNext = false;
        m_assetsNext = false;
        m_path.push_back(Frame{kind, 0});
        return true;
    }

    bool close()
    {
        m_nameNext = false;
        m_assetsNext = false;
        if (!m_path.empty())
            m_path.pop_back();
        return true;
    }

    bool refuse(const QString &why)
    {
        problem = why;
        return false;
    }

    struct Frame
    {
        Kind kind;
        int count;
    };
    std::vector<Frame> m_path;
    bool m_topSeen = false;
    bool m_nameNext = false;
    bool m_assetsNext = false;
};

} // namespace

QString releaseListProblem(const QByteArray &text)
{
    const char *begin = text.constData();
    // Skips a leading UTF-8 byte-order mark, which parseJson also accepts, so both passes see the
    // same JSON.
    if (text.startsWith("\xEF\xBB\xBF"))
        begin += 3;
    LimitCheck check;
    // Every refusal and every syntax error sets problem before returning false; any other false
    // still gets a reason, so an empty result means the text passed.
    if (!Json::sax_parse(begin, text.constData() + text.size(), &check) && check.problem.isEmpty())
        check.problem = QStringLiteral("not a release list");
    return check.problem;
}

Json parseReleaseList(const QByteArray &text, QString *error)
{
    // The cheap passes first: a hostile answer is refused before anything is built.
    const QString problem =
        text.size() > Limits::maxAnswerBytes
            ? QStringLiteral("answer larger than %1 MiB").arg(Limits::maxAnswerBytes >> 20)
            : releaseListProblem(text);
    // The byte limit is checked first, so an oversized answer is never scanned; >> 20 gives whole
    // MiB for the message.
    if (!problem.isEmpty()) {
        *error = problem;
        return Json(Json::value_t::discarded);
    }
    // The second parse builds the value; the check pass has already bounded its size and counts.
    return parseJson(text, error);
}

ReleaseList read_release_cache(const QString &path)
{
    // A missing file has size 0 and passes this test; the open below then fails.
    if (QFileInfo(path).size() > Limits::maxCacheFileBytes)
        return ReleaseList();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReleaseList();
    const QByteArray bytes = file.readAll();
    // A cache that breaks the limits or is not valid JSON gives the same default list as an
    // unreadable file.
    if (!releaseListProblem(bytes).isEmpty())
        return ReleaseList();
    return ReleaseList::fromJson(parseJson(bytes));
}

} // namespace korvane

#include "app/common/json.h"

#include "kit/core/save_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace korvane {

QString toQString(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::string toStd(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

QString jsonText(const Json &value)
{
    if (value.is_string())
        return toQString(value.get_ref<const std::string &>());
    return toQString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

namespace {

// Takes the serializer's output straight into the result, turning every line feed into
// CR LF on the way. Strings never hold a raw line feed (the serializer escapes it), so
// every LF is a line break. Writing into one growing QByteArray avoids the copies of a
// whole intermediate text, which dominate the cost for release lists of megabytes.
class CrLfOutput : public nlohmann::detail::output_adapter_protocol<char>
{
public:
    explicit CrLfOutput(QByteArray &out) : m_out(out) {}

    void write_character(char c) override
    {
        if (c == '\n')
            m_out.append("\r\n", 2);
        else
            m_out.append(c);
    }

    void write_characters(const char *s, std::size_t length) override
    {
        const char *end = s + length;
        while (s < end) {
            const auto *nl = static_cast<const char *>(std::memchr(s, '\n', size_t(end - s)));
            if (!nl) {
                m_out.append(s, static_cast<int>(end - s));
                return;
            }
            m_out.append(s, static_cast<int>(nl - s));
            m_out.append("\r\n", 2);
            s = nl + 1;
        }
    }

private:
    QByteArray &m_out;
};

} // namespace

QByteArray formatJson(const Json &value)
{
    QByteArray out;
    // What Json::dump(4, ' ', false, replace) writes, with CR LF line breaks.
    nlohmann::detail::serializer<Json> serializer(std::make_shared<CrLfOutput>(out), ' ',
                                                  Json::error_handler_t::replace);
    serializer.dump(value, /*pretty_print=*/true, /*ensure_ascii=*/false, /*indent_step=*/4);
    return out;
}

namespace {

// Nesting depth of JSON text, counted outside strings; a cheap pass before the parser.
int nestingDepth(const char *begin, const char *end)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (const char *p = begin; p < end; ++p) {
        const char c = *p;
        if (inString) {
            if (c == '\\')
                ++p;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

} // namespace

Json parseJson(const QByteArray &bytes, QString *error)
{
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        begin += 3;
    if (nestingDepth(begin, end) > maxJsonDepth) {
        if (error)
            *error = QStringLiteral("JSON nested deeper than %1 levels").arg(maxJsonDepth);
        return Json(Json::value_t::discarded);
    }
    if (!error)
        return Json::parse(begin, end, nullptr, false);
    try {
        return Json::parse(begin, end);
    } catch (const Json::exception &e) {
        *error = QString::fromUtf8(e.what());
        return Json(Json::value_t::discarded);
    }
}

QString writeJsonFile(const QString &path, const Json &value)
{
    return writeFileAtomically(path, formatJson(value));
}

QString writeFileAtomically(const QString &path, const QByteArray &data)
{
    return fluent::saveWholeFile(path, data);
}

} // namespace korvane

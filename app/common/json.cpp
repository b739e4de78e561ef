/*
 * Converts between Qt strings and the JSON library's UTF-8 strings, writes JSON as indented text
 * with CRLF line ends, and parses JSON bytes with a depth limit checked before the parser runs.
 * Files are written through writeFileAtomically(), which hands the whole text to
 * fluent::saveWholeFile().
 */
#include "app/common/json.h"

#include "kit/core/save_file.h"

#include <algorithm>
#include <cstring>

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
    // Non-string values are dumped compactly, and invalid UTF-8 inside them is replaced instead of
    // throwing.
    return toQString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QByteArray formatJson(const Json &value)
{
    // Strings never hold a raw line feed (the serializer escapes it), so every LF of the
    // text is a line break.
    const std::string text = value.dump(4, ' ', false, Json::error_handler_t::replace);
    const char *begin = text.data();
    const char *end = begin + text.size();
    QByteArray out;
    // Reserves the text's size plus one byte per line feed, the exact size once each LF becomes
    // CRLF.
    out.reserve(static_cast<int>(text.size() + std::count(begin, end, '\n')));
    for (const char *p = begin; p < end;) {
        const auto *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!nl) {
            out.append(p, static_cast<int>(end - p));
            break;
        }
        out.append(p, static_cast<int>(nl - p));
        out.append("\r\n", 2);
        p = nl + 1;
    }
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
            // Skips the character after a backslash so an escaped quote does not end the string.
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
    // A UTF-8 byte order mark is skipped before both the depth check and the parse.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        begin += 3;
    if (nestingDepth(begin, end) > maxJsonDepth) {
        if (error)
            *error = QStringLiteral("JSON nested deeper than %1 levels").arg(maxJsonDepth);
        return Json(Json::value_t::discarded);
    }
    // Without an error pointer, the parser's non-throwing mode returns a discarded value on
    // failure; with one, the exception message is captured instead.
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

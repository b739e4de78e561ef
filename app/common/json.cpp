#include "app/common/json.h"

#include <QSaveFile>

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

QByteArray formatJson(const Json &value)
{
    const std::string text = value.dump(4, ' ', false, Json::error_handler_t::replace);
    // Strings never hold a raw line feed (dump escapes it), so every LF is a line break.
    QByteArray out;
    out.reserve(static_cast<int>(text.size() + text.size() / 16));
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            out.append(text.data() + start, static_cast<int>(text.size() - start));
            break;
        }
        out.append(text.data() + start, static_cast<int>(nl - start));
        out.append("\r\n", 2);
        start = nl + 1;
    }
    return out;
}

Json parseJson(const QByteArray &bytes)
{
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        begin += 3;
    return Json::parse(begin, end, nullptr, false);
}

QString writeJsonFile(const QString &path, const Json &value)
{
    return writeFileAtomically(path, formatJson(value));
}

QString writeFileAtomically(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

} // namespace korvane

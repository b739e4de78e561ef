#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

namespace korvane {

// Member order matters in every file the program writes, so all JSON is ordered.
using Json = nlohmann::ordered_json;

// The text "Unknown": stands for anything missing.
inline const QString &unknownText()
{
    static const QString text = QStringLiteral("Unknown");
    return text;
}

QString toQString(const std::string &text);
std::string toStd(const QString &text);

// Text form of a stored value: a string is itself, a number as written in the file.
QString jsonText(const Json &value);

// The program's own file format: UTF-8 without BOM, four-space indent, CR LF between
// lines, no line break after the final brace, non-ASCII characters as themselves.
QByteArray formatJson(const Json &value);

// Deepest nesting accepted: writing and freeing a value recurse once per level, and no
// file of the program comes near it.
constexpr int maxJsonDepth = 512;

// Parses UTF-8 JSON text (a leading byte-order mark is accepted). Gives a discarded
// value, and the reason in *error, when the text is not valid JSON or nests deeper than
// maxJsonDepth.
Json parseJson(const QByteArray &bytes, QString *error = nullptr);

// Writes the file whole through a temporary file, so the old content stays intact until
// the new one is complete. Returns an empty string on success, else the reason.
QString writeJsonFile(const QString &path, const Json &value);
// The same for bytes already in the program's format (formatJson).
QString writeFileAtomically(const QString &path, const QByteArray &data);

} // namespace korvane

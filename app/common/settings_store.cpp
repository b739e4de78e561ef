/*
 * Reads and rewrites the JSON settings file whole. The readers, read_json and read_setting, treat
 * a missing, unreadable or invalid file as an empty object or as the unknown text. Both writers go
 * through loadForWrite, which refuses to touch a file it cannot read and moves damaged content
 * aside. Only then is the changed object written back through writeJsonFile.
 */
#include "app/common/settings_store.h"

#include "app/common/log_categories.h"
#include "app/common/logging.h"
#include "kit/core/save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

Q_LOGGING_CATEGORY(lcSettings, "app.common.setting")

namespace korvane {
namespace {

void ensureSettingsFolder()
{
    // The result of mkpath is not checked; a folder that cannot be made shows up as a failed read
    // or write.
    QDir().mkpath(settingsFolder());
}

enum class ReadState { Missing, Unreadable, TooLarge, Read };

// A maxSize of -1 means no limit. The size is checked after opening but before reading, so an
// oversized file is never loaded. Missing and Unreadable stay distinct, so a writer may create a
// missing file but never overwrite one it could not read.
ReadState readFile(const QString &path, QByteArray *bytes, qint64 maxSize = -1)
{
    QFile file(path);
    if (!file.exists())
        return ReadState::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return ReadState::Unreadable;
    if (maxSize >= 0 && file.size() > maxSize)
        return ReadState::TooLarge;
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return ReadState::Unreadable;
    return ReadState::Read;
}

// Loads the top-level object for a read-modify-write. Returns false when the file exists
// but cannot be read: it must then not be overwritten. A file that is there but is no
// settings object (a hand edit gone wrong, a cut-off copy, one so large that rewriting it
// on every choice stalls the program) is moved aside first, so its owner keeps it.
bool loadForWrite(const QString &path, Json *root)
{
    *root = Json::object();
    QByteArray bytes;
    const ReadState state = readFile(path, &bytes, fluent::maxSettingsFileSize);
    if (state == ReadState::Unreadable) {
        KLOG_ERROR(lcSettings, QStringLiteral("无法读取设置文件 %1, 未写入更改").arg(path));
        return false;
    }
    QString damage;
    if (state == ReadState::TooLarge) {
        damage = QStringLiteral("超过 1 MiB");
    } else if (state == ReadState::Read && !bytes.trimmed().isEmpty()) {
        Json parsed = parseJson(bytes);
        if (parsed.is_object())
            *root = std::move(parsed);
        else
            damage = parsed.is_discarded() ? QStringLiteral("不是有效的 JSON")
                                           : QStringLiteral("不是 JSON 对象");
    }
    if (damage.isEmpty())
        return true;
    // keepDamagedFile returns the path it kept the file under, or empty when it could not. In that
    // case nothing is written, so the damaged content is never lost.
    const QString kept = fluent::keepDamagedFile(path);
    if (kept.isEmpty()) {
        KLOG_ERROR(
            lcSettings,
            QStringLiteral("设置文件 %1 无法使用 (%2), 且无法另存, 未写入更改").arg(path, damage));
        return false;
    }
    KLOG_WARNING(lcSettings,
                 QStringLiteral("设置文件 %1 无法使用 (%2), 已保留为 %3").arg(path, damage, kept));
    return true;
}

// Logs and returns whether writeJsonFile succeeded, which it signals with an empty error.
bool store(const QString &path, const Json &root)
{
    const QString error = writeJsonFile(path, root);
    if (!error.isEmpty())
        KLOG_ERROR(lcSettings, QStringLiteral("写入设置文件 %1 失败: %2").arg(path, error));
    return error.isEmpty();
}

} // namespace

Json read_json(const QString &path)
{
    ensureSettingsFolder();
    QByteArray bytes;
    // Reading here has no size limit. Valid JSON that is not an object is returned as it is.
    if (readFile(path, &bytes) != ReadState::Read)
        return Json::object();
    Json parsed = parseJson(bytes);
    if (parsed.is_discarded())
        return Json::object();
    return parsed;
}

bool write_json(const QString &path, const QString &field_name, const Json &value)
{
    ensureSettingsFolder();
    Json root;
    if (!loadForWrite(path, &root))
        return false;
    root[toStd(field_name)] = value;
    return store(path, root);
}

bool modify_setting(const QString &path, const QString &section, const QString &key,
                    const Json &value)
{
    ensureSettingsFolder();
    Json root;
    if (!loadForWrite(path, &root))
        return false;
    // operator[] creates the section when it is missing. A section that is not an object is
    // replaced by an empty one, which loses its old value.
    Json &sectionValue = root[toStd(section)];
    if (!sectionValue.is_object())
        sectionValue = Json::object();
    sectionValue[toStd(key)] = value;
    return store(path, root);
}

Json read_setting(const QString &path, const QString &section, const QString &key)
{
    QByteArray bytes;
    // Unlike read_json, this does not create the settings folder. Every failure returns the
    // unknown text as a JSON string.
    if (readFile(path, &bytes) != ReadState::Read)
        return toStd(unknownText());
    const Json root = parseJson(bytes);
    if (!root.is_object())
        return toStd(unknownText());
    const auto sectionIt = root.find(toStd(section));
    if (sectionIt == root.end() || !sectionIt->is_object())
        return toStd(unknownText());
    const auto keyIt = sectionIt->find(toStd(key));
    if (keyIt == sectionIt->end())
        return toStd(unknownText());
    return *keyIt;
}

QString read_setting_text(const QString &path, const QString &section, const QString &key)
{
    return jsonText(read_setting(path, section, key));
}

} // namespace korvane

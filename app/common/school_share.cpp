/*
 * Holds the school's shared-folder settings, read from app/Settings/school.json under the resource
 * root and from the KORVANE_SHARE environment variable. It builds the paths inside that folder for
 * release lists, locks, shared files and staging, and filters asset names by patterns. read takes
 * the file as a whole: any problem discards all of it with a warning, and KORVANE_SHARE then
 * overrides only the folder. One process-wide instance is kept; reload and setCurrent replace it
 * in place, so references from current() see the replacement. Every path builder returns an empty
 * string when no folder is set or a component is not a plain file name, and callers must treat
 * that as no path.
 */
#include "app/common/school_share.h"

#include "app/common/json.h"
#include "app/common/paths.h"
#include "app/net/download.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace korvane {
namespace {

// Files larger than this are refused before they are read, matching the "大于 64 KiB" warning.
constexpr qint64 kMaxSettingsBytes = 64 * 1024;
// One week: the largest max_age_minutes accepted is 10080.
constexpr int kMostAgeMinutes = 7 * 24 * 60;

SchoolShare &kept()
{
    // A function-local static, built on first use and shared by current, reload and setCurrent.
    static SchoolShare share;
    return share;
}

bool isPlain(const QString &name)
{
    // A component goes into a path only when net::fileNameProblem finds nothing wrong with it as a
    // file name.
    return net::fileNameProblem(name).isEmpty();
}

} // namespace

QString SchoolShare::normalizedFolder(const QString &text)
{
    QString folder = QDir::fromNativeSeparators(text.trimmed());
    // A relative path, or one that is blank after trimming, gives an empty folder, which means no
    // share.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return QString();
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')) &&
           !(folder.size() == 3 && folder.at(1) == QLatin1Char(':')))
        folder.chop(1);
    return folder;
}

namespace {

// Why the file's content cannot be taken; empty when it can, with what it gives in *share.
QString readSettings(const QByteArray &bytes, SchoolShare *share)
{
    QString error;
    const Json root = parseJson(bytes, &error);
    if (root.is_discarded())
        return QStringLiteral("不是有效的 JSON: %1").arg(error);
    if (!root.is_object())
        return QStringLiteral("不是一个 JSON 对象");
    // Filled in a local copy, so a failure partway through leaves *share untouched.
    SchoolShare read;
    if (const auto it = root.find("share"); it != root.end()) {
        if (!it->is_string())
            return QStringLiteral("\"share\" 不是文本");
        const QString text = toQString(it->get<std::string>());
        read.folder = SchoolShare::normalizedFolder(text);
        // A blank "share" is allowed and means no folder; anything else that does not normalise is
        // an error.
        if (read.folder.isEmpty() && !text.trimmed().isEmpty())
            return QStringLiteral("\"share\" 不是绝对路径: %1").arg(text);
    }
    if (const auto it = root.find("max_age_minutes"); it != root.end()) {
        // Integers from 0 to 10080 only: 20000, -1 and 30.5 are all refused.
        if (!it->is_number_integer() || it->get<qint64>() < 0 ||
            it->get<qint64>() > kMostAgeMinutes)
            return QStringLiteral("\"max_age_minutes\" 不是 0 到 %1 之间的整数")
                .arg(kMostAgeMinutes);
        read.maxAgeMinutes = int(it->get<qint64>());
    }
    if (const auto it = root.find("patterns"); it != root.end()) {
        if (!it->is_object())
            return QStringLiteral("\"patterns\" 不是一个 JSON 对象");
        for (auto pattern = it->begin(); pattern != it->end(); ++pattern) {
            // Each pattern must be non-empty text; it is keyed by the entry's
            // software_name_download_second, as patternFor looks it up.
            if (!pattern->is_string() || pattern->get<std::string>().empty())
                return QStringLiteral("\"patterns\" 中的 \"%1\" 不是文本")
                    .arg(toQString(pattern.key()));
            read.patterns.insert(toQString(pattern.key()), toQString(pattern->get<std::string>()));
        }
    }
    *share = read;
    return QString();
}

} // namespace

QString schoolSettingsPath()
{
    return resourceRoot() + QStringLiteral("/app/Settings/school.json");
}

SchoolShare SchoolShare::read(QStringList *warnings)
{
    SchoolShare share;
    const QString environment = qEnvironmentVariable("KORVANE_SHARE").trimmed();
    const QString path = schoolSettingsPath();
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (file.exists()) {
        QString why;
        if (file.size() > kMaxSettingsBytes)
            why = QStringLiteral("大于 64 KiB");
        else if (!file.open(QIODevice::ReadOnly))
            why = QStringLiteral("无法读取: %1").arg(file.errorString());
        else
            why = readSettings(file.readAll(), &share);
        if (!why.isEmpty()) {
            // One bad key drops the whole file, patterns and age included. The warning says
            // whether KORVANE_SHARE still supplies a folder.
            share = SchoolShare();
            warnings->append(
                environment.isEmpty()
                    ? QStringLiteral("学校共享设置 %1 已损坏 (%2), 不使用学校共享文件夹")
                          .arg(shown, why)
                    : QStringLiteral("学校共享设置 %1 已损坏 (%2), 已忽略").arg(shown, why));
        } else if (share.isSet()) {
            // setBy names the source only when the file actually set a folder.
            share.setBy = shown;
        }
    }
    // The environment variable replaces only the folder; patterns and max age from a valid file
    // are kept.
    if (!environment.isEmpty()) {
        const QString folder = normalizedFolder(environment);
        if (folder.isEmpty()) {
            warnings->append(
                QStringLiteral("KORVANE_SHARE 不是绝对路径: %1, 已忽略").arg(environment));
        } else {
            share.folder = folder;
            share.setBy = QStringLiteral("KORVANE_SHARE");
        }
    }
    return share;
}

const SchoolShare &SchoolShare::current()
{
    return kept();
}

QStringList SchoolShare::reload()
{
    QStringList warnings;
    // Replaces the shared instance; warnings are returned, not logged.
    kept() = read(&warnings);
    return warnings;
}

void SchoolShare::setCurrent(const SchoolShare &share)
{
    kept() = share;
}

QString SchoolShare::releaseListPath(const QString &repo) const
{
    if (!isSet() || !isPlain(repo))
        return QString();
    // Folder "D:/share" and repo "abc" give "D:/share/releases/abc_releases.json".
    return QStringLiteral("%1/releases/%2_releases.json").arg(folder, repo);
}

QString SchoolShare::releaseLockPath(const QString &repo) const
{
    if (!isSet() || !isPlain(repo))
        return QString();
    return QStringLiteral("%1/releases/%2_releases.lock").arg(folder, repo);
}

QString SchoolShare::filePath(const QString &repo, const QString &tag, const QString &asset) const
{
    // All three components must be plain, so each one adds exactly one path level.
    if (!isSet() || !isPlain(repo) || !isPlain(tag) || !isPlain(asset))
        return QString();
    return QStringLiteral("%1/files/%2/%3/%4").arg(folder, repo, tag, asset);
}

QString SchoolShare::digestPathFor(const QString &sharedFile)
{
    return sharedFile + QStringLiteral(".sha256");
}

QString SchoolShare::stagingFolder(const QString &repo, const QString &tag) const
{
    if (!isSet() || !isPlain(repo) || !isPlain(tag))
        return QString();
    return QStringLiteral("%1/staging/%2/%3").arg(folder, repo, tag);
}

QString SchoolShare::patternFor(const SoftwareEntry &entry) const
{
    // An entry without a pattern in the settings gets the default.
    return patterns.value(entry.software_name_download_second, defaultAssetPattern(entry));
}

QString defaultAssetPattern(const SoftwareEntry &entry)
{
    // Compared by address: only the very object aboutEntry returns gets the program's own pattern,
    // not a copy with equal fields.
    if (&entry == &aboutEntry())
        return QStringLiteral("Korvane-*-win64.zip;Korvane-*-setup.exe");
    return QStringLiteral("*.exe;*.msi;*.zip;!*linux*;!*mac*;!*osx*;!*darwin*;!*android*;"
                          "!*source*;!*src*");
}

bool assetMatchesPattern(const QString &pattern, const QString &name)
{
    // An exclusion that matches rejects the name wherever it stands in the list, and inclusion
    // needs at least one positive match. With the default, "Tool-linux.zip" matches "*.zip" and is
    // then rejected by "!*linux*". A pattern made only of exclusions accepts nothing.
    bool included = false;
    for (QString wildcard : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        wildcard = wildcard.trimmed();
        const bool excludes = wildcard.startsWith(QLatin1Char('!'));
        if (excludes)
            wildcard.remove(0, 1);
        // A lone "!" or an empty piece between semicolons is skipped.
        if (wildcard.isEmpty())
            continue;
        // Case-insensitive, and compiled afresh for each wildcard on every call.
        const QRegularExpression expression(
            QRegularExpression::wildcardToRegularExpression(wildcard),
            QRegularExpression::CaseInsensitiveOption);
        if (!expression.match(name).hasMatch())
            continue;
        if (excludes)
            return false;
        included = true;
    }
    return included;
}

} // namespace korvane

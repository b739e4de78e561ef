/*
 * Holds the fixed lists behind the download settings (sources, target locations and transfer
 * techniques) as function-local static arrays, with helpers that map between labels and entries.
 * downloadCandidates() turns a stored source label and a GitHub address into an ordered list of
 * addresses to try. It skips blocked mirrors and appends the endpoints' fallback mirrors.
 * resolveDownloadFolder() maps a location label to a folder path, and createDownloadFolder() then
 * makes that folder and reports whether part of the path was missing. Labels are matched by exact
 * string comparison, so a label changed here no longer matches one already stored in a settings
 * file.
 */
#include "app/common/download_choices.h"

#include "app/common/paths.h"
#include "app/net/endpoints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace korvane {

const std::array<DownloadSource, 6> &downloadSources()
{
    static const std::array<DownloadSource, 6> sources = {{
        {"github", SourceKind::Direct},
        {"github(ghproxy)-已被墙", SourceKind::BlockedMirror},
        {"github(ghp)-已被墙", SourceKind::BlockedMirror},
        {"github(ghgo)-已被墙", SourceKind::BlockedMirror},
        {"github(ghfast)", SourceKind::Ghfast},
        {"github(gh-proxy)", SourceKind::GhProxy},
    }};
    return sources;
}

const std::array<DownloadLocation, 26> &downloadLocations()
{
    static const std::array<DownloadLocation, 26> locations = [] {
        std::array<DownloadLocation, 26> list;
        list[0] = {QStringLiteral("[软件根目录/Downloads]"), LocationKind::ProgramFolder};
        list[1] = {QStringLiteral("[桌面/Downloads]"), LocationKind::DesktopDownloads};
        list[2] = {QStringLiteral("C:/Users/[自动获取]/Downloads"), LocationKind::HomeDownloads};
        // Fills the remaining 23 slots with the drive letters D through Z: i = 0 gives
        // "D:/Downloads" and i = 22 gives "Z:/Downloads".
        for (int i = 0; i < 23; ++i)
            list[3 + i] = {QStringLiteral("%1:/Downloads").arg(QChar('D' + i)),
                           LocationKind::Drive};
        return list;
    }();
    return locations;
}

const std::array<DownloadManner, 4> &downloadManners()
{
    static const std::array<DownloadManner, 4> manners = {{
        {net::Technique::AsyncChunked, "异步下载(分块读取,限时60秒)"},
        {net::Technique::PooledRetrieve, "多线程(后台整体下载)"},
        {net::Technique::BlockingRetrieve, "单线程(整体下载)"},
        {net::Technique::BlockingStream, "单线程(流式分块写入)"},
    }};
    return manners;
}

QStringList sourceLabels()
{
    QStringList labels;
    for (const DownloadSource &source : downloadSources())
        labels << QString::fromUtf8(source.label);
    return labels;
}

QString sourceLabel(SourceKind kind)
{
    // Returns the first match in list order; a kind with no entry gives an empty string.
    for (const DownloadSource &source : downloadSources()) {
        if (source.kind == kind)
            return QString::fromUtf8(source.label);
    }
    return QString();
}

QStringList locationLabels()
{
    QStringList labels;
    for (const DownloadLocation &location : downloadLocations())
        labels << location.label;
    return labels;
}

QStringList mannerLabels()
{
    QStringList labels;
    for (const DownloadManner &manner : downloadManners())
        labels << QString::fromUtf8(manner.label);
    return labels;
}

QString mannerLabel(net::Technique technique)
{
    for (const DownloadManner &manner : downloadManners()) {
        if (manner.technique == technique)
            return QString::fromUtf8(manner.label);
    }
    return QString();
}

const DownloadSource *findSource(const QString &label)
{
    for (const DownloadSource &source : downloadSources()) {
        if (label == QString::fromUtf8(source.label))
            return &source;
    }
    return nullptr;
}

QList<net::SourceCandidate> downloadCandidates(const QString &storedSource,
                                               const QString &directUrl)
{
    const net::Endpoints &endpoints = net::Endpoints::current();
    QList<net::SourceCandidate> candidates;
    for (const DownloadSource &source : downloadSources()) {
        const QString label = QString::fromUtf8(source.label);
        switch (source.kind) {
        case SourceKind::Direct:
            // The third field is false only for the direct GitHub address and true for every
            // mirrored one.
            candidates.append({label, directUrl, false});
            break;
        case SourceKind::BlockedMirror:
            break;
        case SourceKind::Ghfast:
            candidates.append({label, net::mirroredUrl(endpoints.mirrorGhfast, directUrl), true});
            break;
        case SourceKind::GhProxy:
            candidates.append({label, net::mirroredUrl(endpoints.mirrorGhProxy, directUrl), true});
            break;
        }
    }
    for (const net::FallbackMirror &mirror : endpoints.fallbackMirrors)
        candidates.append({mirror.label, net::mirroredUrl(mirror.base, directUrl), true});
    // A stored label that is unknown or names a blocked mirror is replaced by the direct source's
    // label before it is passed as the preferred first source.
    const DownloadSource *chosen = findSource(storedSource);
    const QString first = chosen && chosen->kind != SourceKind::BlockedMirror
                              ? storedSource
                              : sourceLabel(SourceKind::Direct);
    return net::orderSources(candidates, first);
}

const DownloadManner *findManner(const QString &label)
{
    for (const DownloadManner &manner : downloadManners()) {
        if (label == QString::fromUtf8(manner.label))
            return &manner;
    }
    return nullptr;
}

namespace {

// The user's home folder. On Windows that is %USERPROFILE%, which the system sets for
// every process and a test can point elsewhere; Qt asks the user's profile instead.
QString homeFolder()
{
#ifdef Q_OS_WIN
    const QString profile = qEnvironmentVariable("USERPROFILE");
    // Falls back to Qt's home path when the variable is empty or does not name an existing folder.
    if (!profile.isEmpty() && QFileInfo(profile).isDir())
        return QDir::toNativeSeparators(QDir::cleanPath(profile));
#endif
    return QDir::toNativeSeparators(QDir::homePath());
}

QString homeJoined(std::initializer_list<const char *> parts)
{
    QString path = homeFolder();
    for (const char *part : parts)
        path += QDir::separator() + QString::fromLatin1(part);
    return path;
}

bool driveExists(const QString &label)
{
#ifdef Q_OS_WIN
    // Takes the first two characters, such as "E:", and checks whether that drive's root folder
    // exists.
    return QDir(label.left(2) + QLatin1Char('/')).exists();
#else
    Q_UNUSED(label)
    return false;
#endif
}

std::filesystem::path fileSystemPath(const QString &path)
{
#ifdef Q_OS_WIN
    // On Windows the path is handed over as wide characters so non-ASCII names survive; elsewhere
    // it goes through Qt's file-name encoding.
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace

DownloadFolder resolveDownloadFolder(const QString &label)
{
    for (const DownloadLocation &location : downloadLocations()) {
        if (location.label != label)
            continue;
        switch (location.kind) {
        case LocationKind::ProgramFolder:
            // The program-folder label breaks out of the switch and then the loop, reaching the
            // shared return below, the same result as an unmatched label.
            break;
        case LocationKind::DesktopDownloads:
            return DownloadFolder{homeJoined({"Desktop", "Downloads"}), false};
        case LocationKind::HomeDownloads:
            return DownloadFolder{homeJoined({"Downloads"}), false};
        case LocationKind::Drive:
            // The drive label itself is the path; the flag records an absent drive so that
            // creation can report it without touching the disk.
            return DownloadFolder{label, !driveExists(label)};
        }
        break;
    }
    return DownloadFolder{downloadsFolder(), false};
}

FolderCreation createDownloadFolder(const DownloadFolder &folder)
{
    if (folder.driveMissing) {
        return FolderCreation{
            FolderProblem::Missing,
            QStringLiteral("%1: drive %2 does not exist").arg(folder.path, folder.path.left(2))};
    }
    std::error_code error;
    // The error_code overload reports failure through error instead of throwing; a folder that
    // already exists is not an error.
    std::filesystem::create_directories(fileSystemPath(folder.path), error);
    if (!error)
        return FolderCreation();
    // Only no_such_file_or_directory counts as Missing; permission and every other failure are
    // Other.
    const FolderProblem problem = error == std::errc::no_such_file_or_directory
                                      ? FolderProblem::Missing
                                      : FolderProblem::Other;
    return FolderCreation{
        problem,
        QStringLiteral("%1: %2").arg(folder.path, QString::fromLocal8Bit(error.message().c_str()))};
}

} // namespace korvane

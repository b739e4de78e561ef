#include "app/common/download_choices.h"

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

} // namespace korvane

#pragma once

#include "kit/notice.h"

#include <QLoggingCategory>
#include <QMetaType>
#include <QString>

namespace korvane {

// An outcome a software page tells the teacher about with a teaching tip.
enum class Notice {
    DownloadStarted,
    NoTag,
    DownloadFailed,
    DownloadTimedOut,
    UnknownTechnique,
    DownloadCompleted,
    FolderOpened,
    FolderFailed,
    DownloadCancelled,
    RefreshSucceeded,
    RefreshFailed,
};

// The page control a tip points at.
enum class NoticeAnchor { Download, OpenFolder, Refresh };

struct NoticeText
{
    Notice notice;
    // The routine that shows the tip, and its line: where the tip's log line says it was
    // written.
    const char *routine;
    int line;
    NoticeAnchor anchor;
    fluent::Severity severity;
    const char *title;
    const char *content; // %1: the notice's argument, the repository name when it has none
    int durationMs;
    bool logged; // false: the failure it reports has logged its own line
};

const NoticeText &noticeText(Notice notice);

// The tip's content with its argument in place.
QString noticeContent(Notice notice, const QString &argument, const QString &repository);

// Logs a shown tip's content at the level of its severity, as its routine.
void logNotice(const QLoggingCategory &category, Notice notice, const QString &content);

} // namespace korvane

Q_DECLARE_METATYPE(korvane::Notice)

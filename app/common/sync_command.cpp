/*
 * Runs the program's windowless --sync mode. isWindowlessStart spots any of the mode's options
 * among the arguments, and runWindowless then does the whole run. On Windows it first reaches a
 * console, then sends Qt's warnings to standard error. It parses and checks the options against
 * the catalogue, the download sources and the mirror table's fallback mirrors. It fills
 * SyncOptions and a SyncReport whose callbacks write JSON events to standard output and progress
 * and warnings to standard error. Finally it maps runSchoolSync's result to exit status 0 or 1,
 * with 2 kept for argument errors.
 */
#include "app/common/sync_command.h"

#include "app/common/catalogue.h"
#include "app/common/download_choices.h"
#include "app/common/school_sync.h"
#include "app/net/endpoints.h"
#include "app/net/http.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <qt_windows.h>
#endif

namespace korvane {
namespace {

// Printed after every argument error, and as the first line of the help text.
const char *const kUsage = "usage: korvane --sync [--projects NAME,...] [--share PATH] "
                           "[--source LABEL] [--quiet]";

const QStringList &optionNames()
{
    // Must match the options added to the parser in runWindowless, help's aliases included, so
    // "-h" or "/?"-free "-?" also lands in this mode.
    static const QStringList names{QStringLiteral("sync"),  QStringLiteral("projects"),
                                   QStringLiteral("share"), QStringLiteral("source"),
                                   QStringLiteral("quiet"), QStringLiteral("help"),
                                   QStringLiteral("h"),     QStringLiteral("?")};
    return names;
}

#ifdef Q_OS_WIN
// A stream counts as handed over only when the process holds a valid handle of a known file type.
bool hasHandle(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A program of the Windows subsystem gets no console: what it writes reaches a file or pipe
// it was handed (a redirection, a scheduled task's), else the console of the command prompt
// that started it, once attached.
void reachConsole()
{
    const bool out = hasHandle(STD_OUTPUT_HANDLE);
    const bool err = hasHandle(STD_ERROR_HANDLE);
    // Nothing to do when both streams already lead somewhere; when no parent console can be
    // attached, the streams are left as they are.
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    // Only a stream without its own handle is reopened on the attached console, unbuffered so each
    // line shows at once.
    if (!out && std::freopen("CONOUT$", "w", stdout))
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (!err && std::freopen("CONOUT$", "w", stderr))
        std::setvbuf(stderr, nullptr, _IONBF, 0);
}
#endif

// A line of text: to a console as its own characters, to a file or pipe in UTF-8.
void writeLine(std::FILE *stream, const QString &text)
{
#ifdef Q_OS_WIN
    // On a console, WriteConsoleW takes UTF-16, so Chinese text shows whatever the code page. The
    // earlier buffered bytes are flushed first to keep the order. If that call fails, the UTF-8
    // path below is used.
    const int descriptor = _fileno(stream);
    if (descriptor >= 0 && _isatty(descriptor)) {
        const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
        const QString line = text + QLatin1Char('\n');
        DWORD written = 0;
        std::fflush(stream);
        if (WriteConsoleW(console, line.utf16(), DWORD(line.size()), &written, nullptr))
            return;
    }
#endif
    // Flushed after each line, so a pipe's reader sees every event as it happens.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Installed as the Qt message handler: debug and info messages are dropped.
void messageToStandardError(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // No log file in this mode: trouble goes to standard error, chatter nowhere.
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        writeLine(stderr, message);
}

// Status 2 marks arguments the program cannot take.
int badArguments(const QString &why)
{
    writeLine(stderr, QStringLiteral("korvane: ") + why);
    writeLine(stderr, QString::fromLatin1(kUsage));
    return 2;
}

// Lists the same sources that --source accepts in runWindowless: every source but a blocked
// mirror, plus each fallback mirror.
QString helpText()
{
    QStringList projects;
    for (const SoftwareEntry &entry : catalogue())
        projects << entry.software_name_download_second;
    QStringList sources;
    for (const DownloadSource &source : downloadSources()) {
        if (source.kind != SourceKind::BlockedMirror)
            sources << QString::fromUtf8(source.label);
    }
    for (const net::FallbackMirror &mirror : net::Endpoints::current().fallbackMirrors)
        sources << mirror.label;
    return QString::fromLatin1(kUsage) +
           QStringLiteral(R"(

把各项目最新版本的 Windows 安装包下载到学校共享文件夹, 供教室电脑复制, 不打开窗口。

  --sync            下载到共享文件夹 (每个项目: 刷新版本列表, 下载最新版本中符合规则的文件)
  --projects NAME,… 只处理这些项目 (默认全部): %1
  --share PATH      共享文件夹 (默认: 环境变量 KORVANE_SHARE, 或 app/Settings/school.json 的 "share")
  --source LABEL    先尝试的下载源 (默认 github): %2
  --quiet           标准错误输出中不显示下载进度
  --help            显示本说明

标准输出: 每个事件一行 JSON (refreshed, up-to-date, downloaded, skipped, failed, finished)。
退出代码: 0 全部成功, 1 有失败, 2 参数错误。)")
               .arg(projects.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")));
}

} // namespace

// Any number of leading dashes and everything from '=' on are stripped. So "--share=D:\x" gives
// "share" and counts, while a bare "sync" without a dash does not.
bool isWindowlessStart(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        QString name = argument;
        while (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        name = name.section(QLatin1Char('='), 0, 0);
        if (argument.startsWith(QLatin1Char('-')) && optionNames().contains(name))
            return true;
    }
    return false;
}

int runWindowless(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    reachConsole();
#endif
    qInstallMessageHandler(&messageToStandardError);
    // The handler is installed before the application object, so messages from its construction
    // reach standard error too.
    QCoreApplication app(argc, argv);

    QCommandLineParser parser;
    // Makes "-sync" the same as "--sync", matching what isWindowlessStart accepts.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption sync(QStringLiteral("sync"));
    const QCommandLineOption projects(QStringLiteral("projects"), QString(),
                                      QStringLiteral("NAME,..."));
    const QCommandLineOption share(QStringLiteral("share"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption source(QStringLiteral("source"), QString(), QStringLiteral("LABEL"));
    const QCommandLineOption quiet(QStringLiteral("quiet"));
    const QCommandLineOption help(
        QStringList{QStringLiteral("help"), QStringLiteral("h"), QStringLiteral("?")});
    parser.addOptions({sync, projects, share, source, quiet, help});
    if (!parser.parse(QCoreApplication::arguments()))
        return badArguments(parser.errorText());
    if (!parser.positionalArguments().isEmpty()) {
        return badArguments(
            QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));
    }
    // Catches "--share A --share B" rather than silently taking one of the two.
    for (const QCommandLineOption &once : {projects, share, source}) {
        if (parser.values(once).size() > 1)
            return badArguments(
                QStringLiteral("--%1 is given more than once").arg(once.names().first()));
    }

    // The endpoints as the window would have them, the mirror table's trouble named here.
    for (const QString &warning : net::Endpoints::reload())
        writeLine(stderr, warning);
    // Checked after the mirror table is reloaded, so the help lists its fallback mirrors. Help
    // also wins over a missing --sync.
    if (parser.isSet(help)) {
        writeLine(stdout, helpText());
        return 0;
    }
    if (!parser.isSet(sync))
        return badArguments(QStringLiteral("--sync is missing"));

    SyncOptions options;
    QStringList warnings;
    // The share from the environment or school.json comes first; --share then overrides it and is
    // named as the setter.
    options.share = SchoolShare::read(&warnings);
    for (const QString &warning : warnings)
        writeLine(stderr, warning);
    if (parser.isSet(share)) {
        options.share.folder = SchoolShare::normalizedFolder(parser.value(share));
        // An empty normalized folder means the path was refused.
        if (options.share.folder.isEmpty())
            return badArguments(QStringLiteral("--share needs an absolute path"));
        options.share.setBy = QStringLiteral("--share");
    }
    if (!options.share.isSet()) {
        return badArguments(
            QStringLiteral("no shared folder: give --share PATH, or set "
                           "KORVANE_SHARE or \"share\" in app/Settings/school.json"));
    }

    if (parser.isSet(projects)) {
        // Names are trimmed and matched case-insensitively, and empty parts are skipped. "a, A
        // ,,b" gives the entries a and b once each, in order of first mention. "," alone names
        // nothing and fails below.
        for (const QString &name :
             parser.value(projects).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const SoftwareEntry *found = nullptr;
            for (const SoftwareEntry &entry : catalogue()) {
                if (entry.software_name_download_second.compare(name.trimmed(),
                                                                Qt::CaseInsensitive) == 0)
                    found = &entry;
            }
            if (!found)
                return badArguments(QStringLiteral("no project named %1").arg(name.trimmed()));
            if (!options.projects.contains(found))
                options.projects << found;
        }
        if (options.projects.isEmpty())
            return badArguments(QStringLiteral("--projects names no project"));
    } else {
        // Without --projects, every catalogue entry is taken, in catalogue order.
        for (const SoftwareEntry &entry : catalogue())
            options.projects << &entry;
    }

    if (parser.isSet(source)) {
        const QString label = parser.value(source);
        bool known = false;
        // A blocked mirror is refused even though findSource knows it. A fallback mirror's label
        // must match exactly.
        if (const DownloadSource *found = findSource(label))
            known = found->kind != SourceKind::BlockedMirror;
        for (const net::FallbackMirror &mirror : net::Endpoints::current().fallbackMirrors)
            known = known || mirror.label == label;
        if (!known)
            return badArguments(QStringLiteral("no download source named %1").arg(label));
        options.source = label;
    }

    using namespace std::chrono_literals;
    options.refreshLimits.connect = 15s;
    options.refreshLimits.total = 60s;
    // Only reached once the arguments are accepted, so an argument error never initializes the
    // network library.
    net::globalInit();

    const bool showProgress = !parser.isSet(quiet);
    SyncReport report;
    report.event = [](const Json &event) {
        // ASCII alone: any console, code page or log file takes it as it is.
        writeLine(stdout, QString::fromStdString(event.dump(-1, ' ', true)));
    };
    // --quiet silences progress only; warnings always reach standard error.
    report.progress = [showProgress](const QString &line) {
        if (showProgress)
            writeLine(stderr, line);
    };
    report.warning = [](const QString &line) { writeLine(stderr, line); };
    // Any nonzero result of the sync becomes 1, keeping 2 for argument errors.
    return runSchoolSync(options, report) == 0 ? 0 : 1;
}

} // namespace korvane

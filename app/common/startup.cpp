#include "app/common/startup.h"

#include "app/common/catalogue.h"
#include "app/common/config.h"
#include "app/common/log_categories.h"
#include "app/common/log_sink.h"
#include "app/common/logging.h"
#include "app/common/school_share.h"
#include "app/common/settings_store.h"
#include "app/net/endpoints.h"
#include "app/net/http.h"

#include <QDir>

namespace korvane {

void createWorkingFolders()
{
    QDir().mkpath(settingsFolder());
    QDir().mkpath(releasesFolder());
}

void holdLog()
{
    // The configuration step writes the settings file before the sink can open.
    LogSink::holdUntilOpen();
}

void openLog()
{
    // Without a log the program still runs.
    LogSink::open(logFolder());
}

void loadMirrorTable()
{
    // The school's mirror table lies in the settled working folder; what it could not give
    // falls back to the defaults, and the log says which part.
    for (const QString &warning : net::Endpoints::reload())
        KLOG_WARNING(lcStartup, warning);
}

void loadSchoolShare()
{
    for (const QString &warning : SchoolShare::reload())
        KLOG_WARNING(lcStartup, warning);
    const SchoolShare &share = SchoolShare::current();
    if (share.isSet()) {
        KLOG_INFO(lcStartup, QStringLiteral("学校共享文件夹: %1 (由 %2 设置)")
                                 .arg(QDir::toNativeSeparators(share.folder), share.setBy));
    }
}

void recordGlobalFacts()
{
    write_json(settingsPath(), QStringLiteral("software_author"), toStd(AUTHOR));
    write_json(settingsPath(), QStringLiteral("software_name"), "Korvane");
    write_json(settingsPath(), QStringLiteral("version"), toStd(BUILD_VERSION));
    write_json(settingsPath(), QStringLiteral("Start_detection"), "True");
}

void preparePages()
{
    // Home and Settings pages have nothing to prepare; the About entry comes first.
    net::setDefaultTimeout(std::nullopt);
    write_start_defaults(aboutEntry());
    for (const SoftwareEntry &entry : catalogue()) {
        if (&entry == &aboutEntry())
            continue;
        net::setDefaultTimeout(std::nullopt);
        write_start_defaults(entry);
    }
}

void prepareFiles()
{
    holdLog();
    configure();
    createWorkingFolders();
    openLog();
    loadMirrorTable();
    loadSchoolShare();
    recordGlobalFacts();
    preparePages();
}

void prepareBeforeApplication()
{
    net::globalInit();
    prepareFiles();
    applyInterfaceZoom();
}

} // namespace korvane

// Stands in for GitHub while the real program runs (the Windows smoke run): serves the
// recorded release list for every catalogue entry on 127.0.0.1 until it is ended, and
// prints its base URL for the KORVANE_* variables.

#include "app/common/catalogue.h"
#include "tests/support/fake_github_server.h"
#include "tests/support/working_dir.h"

#include <QCoreApplication>

#include <cstdio>

using korvane::test::FakeGitHubServer;
using korvane::test::FakeResponse;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray releases = korvane::test::WorkingDirectory::readFile(
        QStringLiteral(KORVANE_SOURCE_DIR "/tests/fixtures/github_releases.json"));
    if (releases.isEmpty()) {
        std::fputs("fake_github_serve: no release fixture\n", stderr);
        return 1;
    }
    FakeGitHubServer server;
    for (const korvane::SoftwareEntry &entry : korvane::catalogue()) {
        server.route(
            QStringLiteral("/repos/%1/%2/releases")
                .arg(entry.software_name_download_first, entry.software_name_download_second),
            FakeResponse::json(releases));
    }
    std::printf("%s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}

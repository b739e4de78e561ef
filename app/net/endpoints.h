#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace korvane::net {

// A mirror beyond the two of the source list, which a school adds: tried when the others
// fail, named in the log and the progress line by its host.
struct FallbackMirror
{
    QString label; // host, with the port when it has one
    QString base;
};

// Every network address of the program hangs off these bases. Each has an HTTPS default.
// The mirror bases form one table that a school can replace and extend in
// ./app/Settings/mirrors.json:
//   {"github(ghfast)": "https://…", "github(gh-proxy)": "https://…", "fallback": ["https://…"]}
// (every member optional). The environment, read at the same time, goes over both the
// defaults and the file: KORVANE_GITHUB_API, KORVANE_GITHUB_WEB, KORVANE_MIRROR_GHFAST,
// KORVANE_MIRROR_GH_PROXY. A value is a base URL with scheme and optional port, e.g.
// http://127.0.0.1:8080. Read once, at first use, or by reload().
struct Endpoints
{
    QString githubApi;     // https://api.github.com
    QString githubWeb;     // https://github.com
    QString mirrorGhfast;  // base of the "github(ghfast)" mirror
    QString mirrorGhProxy; // base of the "github(gh-proxy)" mirror
    QList<FallbackMirror> fallbackMirrors;

    static const Endpoints &current();
    // Reads the environment and the mirror table again (at start-up, once the working
    // folder is settled; tests point the bases at a local server). Returns a warning for
    // each part of the table it could not take, for the caller to log; the defaults stand
    // in for those parts.
    static QStringList reload();

    // Schemes that redirects may lead to: https, plus the scheme of any overridden base.
    QString redirectProtocols() const;
};

// Whether a GitHub token may go with a request to url: only to the API base, and only
// over HTTPS, or to a base on this computer that KORVANE_GITHUB_API set (tests, a school's
// own cache on the same machine). Never to the web host, a mirror or anything else.
bool mayCarryToken(const QString &url);

// https://api.github.com/repos/{owner}/{repo}/releases
QString releasesUrl(const QString &owner, const QString &repo);
// {web}/{owner}/{repo}
QString repositoryPageUrl(const QString &owner, const QString &repo);
// {web}/{owner}/{repo}/releases/download/{tag}/{asset}; tag and asset are percent-encoded
// as path segments.
QString directDownloadUrl(const QString &owner, const QString &repo, const QString &tag,
                          const QString &asset);
// {base}/{direct address}: mirrors take the whole GitHub address behind their base.
QString mirroredUrl(const QString &mirrorBase, const QString &directUrl);

} // namespace korvane::net

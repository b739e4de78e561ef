#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace korvane::net {

// One place a download can come from: GitHub itself or a mirror that takes the whole GitHub
// address behind its base.
struct SourceCandidate
{
    QString label; // as the log and the progress line name it
    QString url;   // the whole address of the file there
    bool mirror = false;
};

// Why a source did not deliver the file.
struct SourceFailure
{
    QString label;
    QString reason;
};

// What this process has measured of each source, by label: the speed of its last transfers
// (finished ones, and the parts of failed ones), and whether it failed last. Shared by
// every page; kept for the run only.
namespace source_speeds {
// A transfer from label moved bytes in seconds.
void record(const QString &label, qint64 bytes, double seconds);
// label failed for a reason another source could fix.
void recordFailure(const QString &label);
// Bytes a second, 0 when it failed last; nothing when never measured.
std::optional<double> measured(const QString &label);
// Forgets every measurement (tests).
void clear();
} // namespace source_speeds

// The order a download tries its sources in: the chosen one first, then the others by what
// this process has measured, fastest first, then the unmeasured in list order, then those
// that failed last, in list order. A chosenLabel that is not among them puts none first.
QList<SourceCandidate> orderSources(const QList<SourceCandidate> &candidates,
                                    const QString &chosenLabel);

// "github (HTTP 404: Not Found); github(ghfast) (Couldn't connect to server)"
QString describeSourceFailures(const QList<SourceFailure> &failures);

} // namespace korvane::net

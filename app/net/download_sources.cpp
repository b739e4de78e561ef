/*
 * Keeps a process-wide table of bytes per second by source label and uses it to rank a download's
 * sources. record blends each new sample into the table, recordFailure pins a label at zero, and
 * orderSources reads the table through measured to put the chosen label first, then working
 * sources fastest first, then unmeasured ones, then those at zero. One mutex guards every access,
 * so transfer threads can record while another thread orders.
 */
#include "app/net/download_sources.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <mutex>

namespace korvane::net {
namespace {

std::mutex &speedMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, double> &speeds()
{
    static QHash<QString, double> table;
    return table;
}

} // namespace

namespace source_speeds {

void record(const QString &label, qint64 bytes, double seconds)
{
    // A zero or negative byte count or duration leaves the table alone, so a stored 0 only ever
    // comes from recordFailure.
    if (bytes <= 0 || seconds <= 0)
        return;
    const double sample = double(bytes) / seconds;
    std::lock_guard<std::mutex> lock(speedMutex());
    // A label at 1000 B/s that moves 4000 bytes in 2 s ends at (1000 + 2000) / 2 = 1500; a label
    // at 0 takes the new sample whole.
    auto found = speeds().find(label);
    // Half the last figure and half the new one: one slow file does not bury a good mirror.
    if (found == speeds().end() || *found <= 0)
        speeds().insert(label, sample);
    else
        *found = (*found + sample) / 2;
}

void recordFailure(const QString &label)
{
    std::lock_guard<std::mutex> lock(speedMutex());
    // The label is set to 0, not removed: measured then reports 0, which puts it in the
    // failed-last group until a later record replaces it.
    speeds().insert(label, 0);
}

std::optional<double> measured(const QString &label)
{
    std::lock_guard<std::mutex> lock(speedMutex());
    const auto found = speeds().constFind(label);
    if (found == speeds().constEnd())
        return std::nullopt;
    return *found;
}

void clear()
{
    std::lock_guard<std::mutex> lock(speedMutex());
    speeds().clear();
}

} // namespace source_speeds

QList<SourceCandidate> orderSources(const QList<SourceCandidate> &candidates,
                                    const QString &chosenLabel)
{
    struct Ranked
    {
        SourceCandidate candidate;
        int group; // 0 chosen, 1 measured and working, 2 unmeasured, 3 failed last
        double speed;
        int position;
    };
    QList<Ranked> ranked;
    for (int i = 0; i < candidates.size(); ++i) {
        const SourceCandidate &candidate = candidates[i];
        const std::optional<double> speed = source_speeds::measured(candidate.label);
        int group = 2;
        if (candidate.label == chosenLabel)
            group = 0;
        else if (speed)
            group = *speed > 0 ? 1 : 3;
        ranked.append(Ranked{candidate, group, speed.value_or(0), i});
    }
    // With chosen C and list A (500 B/s), B (unmeasured), C, D (2000 B/s), E (failed), the order
    // is C, D, A, B, E; equal groups outside group 1 keep list order through position.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        if (a.group != b.group)
            return a.group < b.group;
        if (a.group == 1 && a.speed != b.speed)
            return a.speed > b.speed;
        return a.position < b.position;
    });
    QList<SourceCandidate> ordered;
    for (const Ranked &entry : ranked)
        ordered.append(entry.candidate);
    return ordered;
}

QString describeSourceFailures(const QList<SourceFailure> &failures)
{
    QStringList parts;
    for (const SourceFailure &failure : failures)
        parts << QStringLiteral("%1 (%2)").arg(failure.label, failure.reason);
    return parts.join(QStringLiteral("; "));
}

} // namespace korvane::net

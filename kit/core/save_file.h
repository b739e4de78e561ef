#pragma once

#include <QByteArray>
#include <QString>

namespace fluent {

// Replaces the file at path with data in one step. The old content stays whole unless
// every byte of the new one is known to be on the disk: a full disk or any other write
// failure leaves it untouched. Returns an empty string on success, else the reason.
QString saveWholeFile(const QString &path, const QByteArray &data);

// Larger settings files are not taken as settings: every change rewrites them whole.
constexpr qint64 maxSettingsFileSize = 1024 * 1024;

// Moves a file that is about to be replaced because it cannot be used (not valid JSON,
// absurdly large) aside as "{path}.damaged-{yyyyMMdd-HHmmss}", so its owner keeps what it
// held; "-2", "-3", ... follow when that name is taken. Returns the new path, or an empty
// string when the file could not be moved (it must then not be replaced).
QString keepDamagedFile(const QString &path);

} // namespace fluent

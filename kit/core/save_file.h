#pragma once

#include <QByteArray>
#include <QString>

namespace fluent {

// Replaces the file at path with data in one step. The old content stays whole unless
// every byte of the new one is known to be on the disk: a full disk or any other write
// failure leaves it untouched. Returns an empty string on success, else the reason.
QString saveWholeFile(const QString &path, const QByteArray &data);

} // namespace fluent

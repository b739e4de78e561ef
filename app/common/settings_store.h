#pragma once

#include "app/common/json.h"
#include "app/common/paths.h"

#include <QString>

namespace korvane {

// The settings file: the program's persistent state, read whole on every query and
// rewritten whole on every change. No copy of it is kept in memory.

// Whole JSON value of the file, or an empty object when it is missing, unreadable or
// not valid JSON. Creates ./app/Settings when it is missing.
Json read_json(const QString &path);

// Both writers return whether the change reached the file; a failure is logged at ERROR.

// Sets the top-level member field_name; an existing member keeps its place.
bool write_json(const QString &path, const QString &field_name, const Json &value);

// Sets member key of the object section; the section is created (or replaced when it is
// not an object) in place.
bool modify_setting(const QString &path, const QString &section, const QString &key,
                    const Json &value);

// The stored value, or the text "Unknown" when the file, section or key is missing or
// unusable.
Json read_setting(const QString &path, const QString &section, const QString &key);

// read_setting as text ("Unknown" when missing).
QString read_setting_text(const QString &path, const QString &section, const QString &key);

} // namespace korvane

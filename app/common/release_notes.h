#pragma once

#include "app/common/release_list.h"

#include <QString>

#include <string>

namespace korvane {

// How the notes of one release can be shown without holding the window up. Qt's Markdown
// import and text layout take time that grows with the square of a few shapes a server
// can send (many spans in one paragraph, many items in one list, many rows in one table,
// long runs of text without a place to break), so a body is measured with md4c's linear
// parser before any document is built: past a budget it is shown as plain text, and a
// body above maxNotesBytes is cut.
struct ReleaseNotesView
{
    QString text;               // the notes, cut when too long
    bool markdown = true;       // false: shown as plain text
    bool cut = false;           // only the first maxNotesBytes are kept
    bool breakAnywhere = false; // runs too long for word wrapping: lines break anywhere
};

constexpr int maxNotesBytes = 1024 * 1024;
// Deepest nesting of Markdown blocks (a list level counts two: the list and its item).
constexpr int maxNotesNesting = 64;

// body is UTF-8, as the release cache holds it.
ReleaseNotesView viewReleaseNotes(const std::string &body);

// The notes of the tag stored for a catalogue entry, found in its release cache.
struct ChosenNotes
{
    QString tag;                       // the stored tag, "Unknown" when there is none
    bool found = false;                // a release carries the tag
    QString problem;                   // why the cache gives no notes to show, empty when it does
    ReleaseList releases;              // holds the notes' text
    const std::string *body = nullptr; // the notes, UTF-8; set when there is no problem
};

// Reads the tag stored in the settings section software_name_download_second and the
// notes of the first release that carries it in that entry's release cache. Logs nothing.
ChosenNotes releaseNotesFor(const QString &software_name_download_second);

} // namespace korvane

#pragma once

#include "app/common/paths.h"

#include <QString>

#include <array>

namespace korvane {

// One catalogue entry: a classroom-software project that publishes releases on GitHub.
struct SoftwareEntry
{
    QString software_name_download_first;  // repository owner
    QString software_name_download_second; // repository name: settings section, cache stem
    QString software_icon;
    QString software_info;
    QString software_author;
    QString software_bilibili;
    QString page_name;       // unit of the page's log lines: app.view.{page_name}
    QString navigation_name; // object name of the page, its key in the navigation
    QString navigation_label;

    // The repository's page on the GitHub web host.
    QString software_github() const;
    // ./app/resource/releases/{repo}_releases.json
    QString releaseCachePath() const;
    // ./app/resource/README/{repo}/README.png
    QString readmePicturePath() const;
};

// The ten entries in navigation order; Korvane's own (the About page) is the last.
const std::array<SoftwareEntry, 10> &catalogue();
const SoftwareEntry &aboutEntry();

// Writes the entry's four start defaults into its section of the settings file.
void write_start_defaults(const SoftwareEntry &entry);

} // namespace korvane

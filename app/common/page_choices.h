#pragma once

#include "app/common/json.h"

#include <QString>

namespace korvane {

// The five choices of a software page, each stored under its own key in the entry's
// section of the settings file.
enum class Choice { Source, Tag, Asset, Location, Manner };

// The settings key of a choice.
QString choiceKey(Choice choice);

// What the settings file holds for a page's choices, read once per action: the texts the
// lists stored, "Unknown" where one is missing.
struct PageChoices
{
    QString source;
    QString download_version;      // the tag
    QString download_version_name; // the asset's file name
    QString download;              // the location label
    QString download_manner;       // the technique label

    const QString &operator[](Choice choice) const;

    // The choices of section in the settings file's root value (as read_json gives it);
    // each is "Unknown" when the section or its key is missing or unusable, and a stored
    // value's text form otherwise.
    static PageChoices fromSettings(const Json &root, const QString &section);
};

} // namespace korvane

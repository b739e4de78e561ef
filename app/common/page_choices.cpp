/*
 * Ties each Choice to its settings key and to the PageChoices member that holds it, through one
 * table. choiceKey, operator[] and fromSettings all look a choice up there, so a key or a member
 * is changed in one place.
 */
#include "app/common/page_choices.h"

namespace korvane {
namespace {

struct ChoiceField
{
    Choice choice;
    const char *key;
    // A pointer to member lets one table entry serve both reading a PageChoices (operator[]) and
    // filling one (fromSettings).
    QString PageChoices::*field;
};

const ChoiceField kFields[] = {
    {Choice::Source, "source", &PageChoices::source},
    {Choice::Tag, "download_version", &PageChoices::download_version},
    {Choice::Asset, "download_version_name", &PageChoices::download_version_name},
    {Choice::Location, "download", &PageChoices::download},
    {Choice::Manner, "download_manner", &PageChoices::download_manner},
};

const ChoiceField &fieldOf(Choice choice)
{
    for (const ChoiceField &field : kFields) {
        if (field.choice == choice)
            return field;
    }
    Q_UNREACHABLE();
}

} // namespace

QString choiceKey(Choice choice)
{
    return QString::fromLatin1(fieldOf(choice).key);
}

const QString &PageChoices::operator[](Choice choice) const
{
    return this->*fieldOf(choice).field;
}

PageChoices PageChoices::fromSettings(const Json &root, const QString &section)
{
    PageChoices choices;
    const Json *values = nullptr;
    // A root or section that is not an object leaves values null, so every choice stays "Unknown".
    if (root.is_object()) {
        const auto it = root.find(toStd(section));
        if (it != root.end() && it->is_object())
            values = &*it;
    }
    for (const ChoiceField &field : kFields) {
        QString text = unknownText();
        if (values) {
            const auto it = values->find(field.key);
            if (it != values->end())
                text = jsonText(*it);
        }
        choices.*field.field = text;
    }
    return choices;
}

} // namespace korvane

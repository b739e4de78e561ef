// Release lists and refresh of a software page: the tag list, the asset list and the
// refresh button, all fed from the entry's release cache file.

#include "app/common/api_allowance.h"
#include "app/common/logging.h"
#include "app/common/release_list.h"
#include "app/common/settings_store.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "kit/combo_box.h"
#include "kit/tool_tip.h"

#include <QStringList>

namespace korvane {
namespace {

// Text of a member that should be a string; "Unknown" when the element is no object or
// the member is missing or not text.
QString stringMember(const Json &element, const char *member)
{
    if (!element.is_object())
        return unknownText();
    const auto it = element.find(member);
    if (it == element.end() || !it->is_string())
        return unknownText();
    return toQString(it->get_ref<const std::string &>());
}

bool hasReleases(const Json &data)
{
    return data.is_array() && !data.empty();
}

// ['a.zip', 'b.exe']
QString bracketedNames(const QStringList &names)
{
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString &name : names)
        quoted << QLatin1Char('\'') + name + QLatin1Char('\'');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

void SoftwarePage::createRefreshButton()
{
    refresh_button = new fluent::PushButton(QStringLiteral("刷新软件版本"), inner_frame);
    refresh_button->setObjectName(QStringLiteral("refreshButton"));
    refresh_button->setMinimumWidth(150);
    // A second line tells what is left of GitHub's hourly allowance, once an answer said.
    const auto tellAllowance = [this] {
        QString text = QStringLiteral("点击即可刷新下载源(一天内不要多用,容易刷新不了-用的API) ✨");
        if (const QString left = ApiAllowance::instance()->describe(); !left.isEmpty())
            text += QLatin1Char('\n') + left;
        fluent::setToolTip(refresh_button, text, 2000);
    };
    tellAllowance();
    connect(ApiAllowance::instance(), &ApiAllowance::changed, refresh_button, tellAllowance);
    refresh_button->setFont(programFont(14));
    m_refreshText = refresh_button->text();
    // The tip comes when the outcome is known: success or the cause of the failure.
    connect(refresh_button, &QAbstractButton::clicked, this, &SoftwarePage::refresh_latest_version);
}

void SoftwarePage::onTagChosen(const QString &tag, const Json &releases)
{
    // Store first, refill second: the asset list reads the tag back from the settings file.
    if (storeChoice(version_combo_box, QStringLiteral("download_version"), tag))
        version_name_combo_box_update(releases);
}

void SoftwarePage::refillReleaseLists(const Json &releases)
{
    // The list was just written to the cache: the refill's change handling gets it as it
    // is rather than parsing the file again.
    disconnect(m_tagChoice);
    version_combo_box_update(releases);
    m_tagChoice = connect(version_combo_box, &fluent::ComboBox::choiceChanged, this,
                          [this](const QString &text) {
                              onTagChosen(text, read_release_cache(m_entry.releaseCachePath()));
                          });
    if (version_combo_box->currentIndex() >= 0)
        onTagChosen(version_combo_box->currentText(), releases);
}

void SoftwarePage::version_combo_box_update(const Json &version_data)
{
    QStringList tags;
    if (hasReleases(version_data)) {
        tags.reserve(static_cast<int>(version_data.size()));
        for (const Json &release : version_data)
            tags << stringMember(release, "tag_name");
    } else {
        tags << unknownText();
    }
    version_combo_box->clear();
    version_combo_box->addItems(tags);
}

void SoftwarePage::version_name_combo_box_update(const Json &version_name_data)
{
    const QString &section = m_entry.software_name_download_second;
    version_name_combo_box->clear();
    if (!hasReleases(version_name_data)) {
        version_name_combo_box->addItem(unknownText());
        return;
    }

    const Json tagValue = read_setting(settingsPath(), section, QStringLiteral("download_version"));
    if (!tagValue.is_string()) {
        // The program stores tags as text only; anything else matches no release.
        version_name_combo_box->addItem(unknownText());
        return;
    }
    const std::string &tag = tagValue.get_ref<const std::string &>();

    const Json *release = nullptr;
    for (const Json &candidate : version_name_data) {
        if (!candidate.is_object())
            continue;
        const auto it = candidate.find("tag_name");
        if (it != candidate.end() && it->is_string() && it->get_ref<const std::string &>() == tag) {
            release = &candidate;
            break;
        }
    }
    if (!release) {
        version_name_combo_box->addItem(unknownText());
        return;
    }

    const auto assets = release->find("assets");
    if (assets == release->end() || !assets->is_array() || assets->empty()) {
        version_name_combo_box->addItem(unknownText());
        return;
    }

    QStringList names;
    names.reserve(static_cast<int>(assets->size()));
    for (const Json &asset : *assets)
        names << stringMember(asset, "name");
    version_name_combo_box->addItems(names);

    modify_setting(settingsPath(), section, QStringLiteral("download_version_name"),
                   toStd(names.first()));
    KLOG_INFO(lc, QStringLiteral("当前选择的版本为 %1, 自动选择 %2 版本")
                      .arg(toQString(tag), bracketedNames(names)));
}

void SoftwarePage::refresh_latest_version()
{
    m_actions->refresh_latest_version();
}

void SoftwarePage::showTeachingTip_refresh_latest_version()
{
    showNotice(Notice::RefreshSucceeded, KLOG_ORIGIN);
}

void SoftwarePage::showTeachingTip_refresh_latest_version_failed(const QString &content)
{
    showNotice(Notice::RefreshFailed, KLOG_ORIGIN, content);
}

} // namespace korvane

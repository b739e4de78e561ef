// Release lists and refresh of a software page: the tag list, the file list and the
// refresh button, fed from the entry's release list.

#include "app/common/api_allowance.h"
#include "app/common/logging.h"
#include "app/view/program_font.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "kit/combo_box.h"
#include "kit/tool_tip.h"

#include <QStringList>

namespace korvane {
namespace {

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
    const QString tip = QStringLiteral("点击即可刷新下载源(一天内不要多用,容易刷新不了-用的API) ✨");
    m_w.refresh_button =
        makeButton(QStringLiteral("刷新软件版本"), QStringLiteral("refreshButton"), 150, tip, 2000);
    fluent::PushButton *refresh_button = m_w.refresh_button;
    // A second line tells what is left of GitHub's hourly allowance, once an answer said.
    const auto tellAllowance = [refresh_button, tip] {
        QString text = tip;
        if (const QString left = ApiAllowance::instance()->describe(); !left.isEmpty())
            text += QLatin1Char('\n') + left;
        fluent::setToolTip(refresh_button, text, 2000);
    };
    tellAllowance();
    connect(ApiAllowance::instance(), &ApiAllowance::changed, refresh_button, tellAllowance);
    m_refreshText = refresh_button->text();
    // The tip comes when the outcome is known: success or the cause of the failure.
    connect(refresh_button, &QAbstractButton::clicked, m_actions,
            &SoftwareActions::refresh_latest_version);
}

void SoftwarePage::onTagChosen(const QString &tag, const ReleaseList &releases)
{
    if (storeChoice(m_w.version_combo_box, Choice::Tag, tag))
        version_name_combo_box_update(releases, tag);
}

void SoftwarePage::refillReleaseLists(const ReleaseList &releases)
{
    // The list was just written to the cache: the refill's change handling gets it as it
    // is rather than reading the file again.
    disconnect(m_tagChoice);
    version_combo_box_update(releases);
    m_tagChoice =
        connect(m_w.version_combo_box, &fluent::ComboBox::choiceChanged, this,
                [this](const QString &text) { onTagChosen(text, m_actions->readReleases()); });
    if (m_w.version_combo_box->currentIndex() >= 0)
        onTagChosen(m_w.version_combo_box->currentText(), releases);
}

void SoftwarePage::version_combo_box_update(const ReleaseList &version_data)
{
    const QStringList tags = version_data.tags();
    m_w.version_combo_box->clear();
    m_w.version_combo_box->addItems(tags.isEmpty() ? QStringList{unknownText()} : tags);
}

void SoftwarePage::version_name_combo_box_update(const ReleaseList &version_name_data,
                                                 const QString &tag)
{
    const QStringList names = version_name_data.assetNames(tag);
    m_w.version_name_combo_box->clear();
    if (names.isEmpty()) {
        m_w.version_name_combo_box->addItem(unknownText());
        return;
    }
    m_w.version_name_combo_box->addItems(names);
    m_actions->storeChoice(Choice::Asset, names.first());
    KLOG_INFO(
        lc,
        QStringLiteral("当前选择的版本为 %1, 自动选择 %2 版本").arg(tag, bracketedNames(names)));
}

} // namespace korvane

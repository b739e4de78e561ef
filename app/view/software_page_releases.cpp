// Release lists and refresh of a software page: the tag list, the asset list and the
// refresh button, all fed from the entry's release cache file.

#include "app/common/logging.h"
#include "app/common/settings_store.h"
#include "app/net/endpoints.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "kit/combo_box.h"
#include "kit/tool_tip.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent>

#include <chrono>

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

// After a refresh the two refills each read the cache file back from disk. The file then
// normally holds exactly the bytes the refresh has just written, and so exactly the value
// it has just parsed: that value serves both refills instead of two more parses of the
// same text. Anything else on disk is read as usual. Lives only while a refresh refills.
class JustWritten
{
public:
    JustWritten(const QString &path, const QByteArray &bytes, const Json &value)
        : m_path(path), m_bytes(bytes), m_value(value), m_previous(s_current)
    {
        s_current = this;
    }
    ~JustWritten() { s_current = m_previous; }
    JustWritten(const JustWritten &) = delete;
    JustWritten &operator=(const JustWritten &) = delete;

    // The cache at path as read_json gives it; storage holds it when it has to be parsed.
    static const Json &read(const QString &path, Json *storage)
    {
        if (s_current && s_current->m_path == path) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.readAll() == s_current->m_bytes)
                return s_current->m_value;
        }
        *storage = read_json(path);
        return *storage;
    }

private:
    const QString &m_path;
    const QByteArray &m_bytes;
    const Json &m_value;
    JustWritten *m_previous;
    static JustWritten *s_current;
};

JustWritten *JustWritten::s_current = nullptr;

} // namespace

net::Limits SoftwarePage::defaultRefreshLimits()
{
    using namespace std::chrono_literals;
    net::Limits limits;
    limits.connect = 15s;
    limits.total = 60s;
    return limits;
}

void SoftwarePage::createVersionComboBoxes()
{
    const QString &section = m_entry.software_name_download_second;

    version_combo_box = new fluent::ComboBox(inner_frame);
    version_combo_box->setPlaceholderText(QStringLiteral("选择一个版本"));
    version_combo_box->setMaximumWidth(350);
    fluent::setToolTip(version_combo_box, QStringLiteral("选择一个你需要下载的版本 ✨"), 1500);
    version_combo_box->setFont(programFont(14));
    // Filled before its handlers exist, so the first fill stores nothing through them.
    version_combo_box_update(read_json(m_entry.releaseCachePath()));
    // Store first, refill second: the asset list reads the tag back from the settings file.
    connect(version_combo_box, &fluent::ComboBox::choiceChanged, this,
            [section](const QString &text) {
                modify_setting(settingsPath(), section, QStringLiteral("download_version"),
                               toStd(text));
            });
    connect(version_combo_box, &fluent::ComboBox::choiceChanged, this, [this] {
        Json storage;
        version_name_combo_box_update(JustWritten::read(m_entry.releaseCachePath(), &storage));
    });

    version_name_combo_box = new fluent::ComboBox(inner_frame);
    version_name_combo_box->setPlaceholderText(QStringLiteral("选择一个软件版本"));
    version_name_combo_box->setMaximumWidth(350);
    fluent::setToolTip(version_name_combo_box, QStringLiteral("选择一个你需要下载的版本 ✨"), 1500);
    version_name_combo_box->setFont(programFont(14));
    version_name_combo_box_update(read_json(m_entry.releaseCachePath()));
    connect(version_name_combo_box, &fluent::ComboBox::choiceChanged, this,
            [section](const QString &text) {
                modify_setting(settingsPath(), section, QStringLiteral("download_version_name"),
                               toStd(text));
            });
}

void SoftwarePage::createRefreshButton()
{
    refresh_button = new fluent::PushButton(QStringLiteral("刷新软件版本"), inner_frame);
    refresh_button->setObjectName(QStringLiteral("refreshButton"));
    refresh_button->setMinimumWidth(150);
    fluent::setToolTip(refresh_button,
                       QStringLiteral("点击即可刷新下载源(一天内不要多用,容易刷新不了-用的API) ✨"),
                       2000);
    refresh_button->setFont(programFont(14));
    connect(refresh_button, &QAbstractButton::clicked, this, [this] {
        showTeachingTip_refresh_latest_version();
        refresh_latest_version();
    });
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
    const QString url = net::releasesUrl(m_entry.software_name_download_first,
                                         m_entry.software_name_download_second);
    const net::Limits limits = m_refreshLimits;

    // The GET runs on a worker of a pool made for this click; the handler waits for it.
    net::FetchResult result;
    {
        QThreadPool pool;
        QFuture<net::FetchResult> answer =
            QtConcurrent::run(&pool, [url, limits] { return net::fetch(url, limits); });
        pool.waitForDone();
        result = answer.result();
    }

    if (!result.answered) {
        KLOG_ERROR(lc, QStringLiteral("无法获取版本数据: %1").arg(result.error));
        return;
    }
    if (result.status != 200) {
        KLOG_ERROR(lc, QStringLiteral("无法获取版本数据: %1").arg(result.status));
        return;
    }

    // Parsed completely before the cache file is touched.
    QString parseError;
    const Json data = parseJson(result.body, &parseError);
    if (data.is_discarded()) {
        KLOG_ERROR(lc, QStringLiteral("解析版本数据失败: %1").arg(parseError));
        return;
    }

    const QString cachePath = m_entry.releaseCachePath();
    QDir().mkpath(releasesFolder());
    const QByteArray bytes = formatJson(data);
    const QString writeError = writeFileAtomically(cachePath, bytes);
    if (!writeError.isEmpty()) {
        KLOG_ERROR(lc, QStringLiteral("写入版本缓存失败: %1").arg(writeError));
        return;
    }

    {
        const JustWritten written(cachePath, bytes, data);
        Json storage;
        version_combo_box_update(JustWritten::read(cachePath, &storage));
    }
    KLOG_INFO(lc, QStringLiteral("已成功刷新下载源, 可以下载最新版本的 %1 ✨")
                      .arg(m_entry.software_name_download_second));
}

void SoftwarePage::showTeachingTip_refresh_latest_version()
{
    const QString content = QStringLiteral("已成功刷新下载源, 可以下载最新版本的 %1 ✨")
                                .arg(m_entry.software_name_download_second);
    showTip(refresh_button, fluent::Severity::Success, QStringLiteral("刷新成功"), content, 5000);
    KLOG_INFO(lc, content);
}

} // namespace korvane

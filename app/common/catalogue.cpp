/*
 * Builds the fixed catalogue of ten GitHub projects the program offers, once, on first call, and
 * derives each entry's web page and local file paths from its owner and repository names. Helper
 * functions turn UTF-8 literals into the QString fields, join description lines and form Bilibili
 * search addresses. The last entry describes the program itself and is what aboutEntry() returns.
 * write_start_defaults() uses the repository name as a settings section and stores the first
 * source, location and manner of the download lists, together with the first tag of the cached
 * release list.
 */
#include "app/common/catalogue.h"

#include "app/common/config.h"
#include "app/common/download_choices.h"
#include "app/common/page_choices.h"
#include "app/common/release_cache.h"
#include "app/common/settings_store.h"
#include "app/net/endpoints.h"

#include <QStringList>
#include <QUrl>

namespace korvane {
namespace {

// Joins the UTF-8 parts with a single line feed and no trailing one, so {"a","b"} becomes "a\nb".
QString lines(std::initializer_list<const char *> parts)
{
    QStringList list;
    for (const char *part : parts)
        list << QString::fromUtf8(part);
    return list.join(QLatin1Char('\n'));
}

QString bilibiliSearch(const char *keyword)
{
    // The keyword is converted to UTF-8 and percent-encoded before it enters the query, so a space
    // or a Chinese character becomes %XX escapes.
    return QStringLiteral("https://search.bilibili.com/all?keyword=%1")
        .arg(QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(keyword))));
}

SoftwareEntry make(const char *owner, const char *repo, const char *icon, QString info,
                   const char *author, QString bilibili, const char *page, const char *nav,
                   const char *label)
{
    // Arguments map to the struct fields in declaration order; the icon file name goes through
    // iconPath(), while info and bilibili are already QStrings and are moved in.
    return SoftwareEntry{
        QString::fromUtf8(owner), QString::fromUtf8(repo),   iconPath(QString::fromUtf8(icon)),
        std::move(info),          QString::fromUtf8(author), std::move(bilibili),
        QString::fromUtf8(page),  QString::fromUtf8(nav),    QString::fromUtf8(label)};
}

} // namespace

QString SoftwareEntry::software_github() const
{
    return net::repositoryPageUrl(software_name_download_first, software_name_download_second);
}

QString SoftwareEntry::releaseCachePath() const
{
    // Qualified with the namespace so the call reaches the free function of that name and not this
    // member, which would call itself.
    return korvane::releaseCachePath(software_name_download_second);
}

QString SoftwareEntry::readmePicturePath() const
{
    return korvane::readmePicturePath(software_name_download_second);
}

const std::array<SoftwareEntry, 10> &catalogue()
{
    // The Ink Canvas entry and Korvane's own share one author page.
    static const QString inkCanvasBilibili = bilibiliSearch("Ink Canvas");
    // Built by an immediately invoked lambda inside a function-local static, so construction
    // happens once, on first call, and later calls return the same array.
    static const std::array<SoftwareEntry, 10> entries = [] {
        std::array<SoftwareEntry, 10> list = {{
            make("ClassIsland", "ClassIsland", "ClassIsland_software.svg",
                 lines({"简介",
                        "ClassIsland 是一款适用于班级多媒体屏幕的课表信息显示工具，可以在 Windows "
                        "屏幕上显示各种信息。",
                        "本应用的名字灵感源于 iOS 灵动岛（Dynamic Island）功能。",
                        "可显示当天的课表、当前进行课程的信息，在上下课等重要时间点发出提醒，"
                        "自选搭配音效、强调特效和语音增强提醒。"}),
                 "Yun Heshan", bilibiliSearch("ClassIsland"), "ClassIsland_Widget",
                 "ClassIsland_software", "ClassIsland"),
            make("Class-Widgets", "Class-Widgets", "Class_Widgets_software.png",
                 lines({"简介", "Class Widgets 是一款能够显示当前课程的桌面组件应用程序。",
                        "其提供了易用课程表编辑和美观的桌面组件。"}),
                 "Rin Aoba", bilibiliSearch("Class Widgets"), "Class_Widgets_Widget",
                 "Class_Widgets_software", "Class Widgets"),
            make("STBBRD", "ZongziTEK-Blackboard-Sticker", "ZongziTEK_software.png",
                 lines({"简介", "用于白板一体机的桌面部件，有小黑板（布置作业）、启动台、课程表"}),
                 "Zong Zhiyuan", bilibiliSearch("ZongziTEK 黑板贴"), "ZongziTEK_Widget",
                 "ZongziTEK_software", "ZongziTEK"),
            make("EnderWolf006", "ElectronClassSchedule", "ElectronClassSchedule_software.png",
                 lines({"简介", "电子桌面课程表，可用于学校电子白板"}), "EnderWolf006",
                 bilibiliSearch("ElectronClassSchedule"), "ElectronClassSchedule_Widget",
                 "ElectronClassSchedule_software", "ElectronClassSchedule"),
            make(
                "Sticky-attention", "Sticky-attention", "Sticky_attention_software.png",
                lines({"简介", "Sticky-attention 是一款适用于 Windows 系统教室一体机的作业显示工具",
                       "可以展示各科作业等信息，拥有着原版没有的功能。"}),
                "Mo Tiancheng", bilibiliSearch("Sticky-attention 作业看板"),
                "Sticky_attention_Widget", "Sticky_attention_software",
                "作业看板 Sticky attention"),
            make("ExamAware", "dsz-exam-showboard", "dsz_exam_showboard.png",
                 lines({"简介", "一款显示当前时间与考试详细信息的显示工具"}), "Du Shizhe",
                 QStringLiteral("我不知道啊..."), "ExamAware_Widget", "dsz_exam_showboard",
                 "考试看板 ExamAware"),
            make("Alan-CRL", "Inkeys", "Inkeys_software.png",
                 lines({"简介", "Windows 屏幕批注工具,拥有高效批注和丰富功能，",
                        "让屏幕演示变得简单,让教学授课变得高效,适用于触摸设备和PC端。"}),
                 "Alan-CRL", bilibiliSearch("智绘教 Inkeys"), "Inkeys_Widget", "Inkeys_software",
                 "智绘教 Inkeys"),
            make("WXRIW", "Ink-Canvas", "Ink_Canvas_software.png",
                 lines({"简介", "学校从传统投影仪换成了希沃白板，由于自带的“希沃白板”软件太难用，",
                        "也没有同类好用的画板软件，所以开发了该画板。"}),
                 "WXRIW", inkCanvasBilibili, "Ink_Canvas_Widget", "Ink_Canvas_software",
                 "Ink Canvas"),
            make("Ris-Soft", "Ris_ClassTool", "Ris_ClassTool_software.png",
                 lines({"简介", "让每堂课都充满活力,让每个学生都能享受到科技带来的教育革新。"}),
                 "Ris-Soft", bilibiliSearch("Ris ClassTool"), "Ris_ClassTool_Widget",
                 "Ris_ClassTool_software", "Ris ClassTool"),
            make("Korvane", "Korvane", "Korvane_icon.png",
                 lines({"简介", "Korvane 是一款 班级一体机中方便、快捷的下载、管理多种软件"}), "",
                 inkCanvasBilibili, "Korvane_Widget", "aboutInterface", "关于"),
        }};
        // The program's own entry takes its author from AUTHOR, replacing the empty string given
        // to make().
        list.back().software_author = AUTHOR;
        return list;
    }();
    return entries;
}

const SoftwareEntry &aboutEntry()
{
    // Relies on the program's own entry being the last element of the array.
    return catalogue().back();
}

void write_start_defaults(const SoftwareEntry &entry)
{
    const QString &section = entry.software_name_download_second;
    // Each default is the front of its list; the location label and the tag are converted with
    // toStd(), while the source and manner labels are passed as they are.
    modify_setting(settingsPath(), section, choiceKey(Choice::Source),
                   downloadSources().front().label);
    modify_setting(settingsPath(), section, choiceKey(Choice::Location),
                   toStd(downloadLocations().front().label));
    modify_setting(settingsPath(), section, choiceKey(Choice::Manner),
                   downloadManners().front().label);
    // The tag is read from the release cache file at each call, so it follows the cached list as
    // it stands at that moment.
    modify_setting(settingsPath(), section, choiceKey(Choice::Tag),
                   toStd(read_release_cache(entry.releaseCachePath()).firstTag()));
}

} // namespace korvane

// The release-notes button of a software page.

#include "app/view/changelog_viewer.h"
#include "app/view/program_font.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "kit/tool_tip.h"

namespace korvane {

void SoftwarePage::createReadmeButton()
{
    m_w.readme_button =
        new fluent::PushButton(QStringLiteral("查看当前选择版本的更新日志"), m_w.inner_frame);
    fluent::PushButton *readme_button = m_w.readme_button;
    readme_button->setObjectName(QStringLiteral("downloadButton"));
    readme_button->setMinimumWidth(150);
    fluent::setToolTip(readme_button, QStringLiteral("点击即可查看当前选择版本的 更新日志 ✨"),
                       1500);
    readme_button->setFont(programFont(14));
    connect(readme_button, &QAbstractButton::clicked, this, [this, readme_button] {
        show_readme_dialog(this, readme_button, m_entry.software_name_download_second);
    });
}

} // namespace korvane

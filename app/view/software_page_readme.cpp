// The release-notes button of a software page.

#include "app/view/changelog_viewer.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"

namespace korvane {

// Makes the release-notes button. Each click opens the readme dialog for the entry's software
// name, with the page as the parent and the button passed along.
void SoftwarePage::createReadmeButton()
{
    m_w.readme_button =
        makeButton(QStringLiteral("查看当前选择版本的更新日志"), QStringLiteral("downloadButton"),
                   150, QStringLiteral("点击即可查看当前选择版本的 更新日志 ✨"), 1500);
    connect(m_w.readme_button, &QAbstractButton::clicked, this, [this] {
        show_readme_dialog(this, m_w.readme_button, m_entry.software_name_download_second);
    });
}

} // namespace korvane

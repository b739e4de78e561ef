/*
 * Builds the program's home page: the icon and centred, non-wrapping labels in one column, split
 * into sections by sunken lines, inside a page scroll area. load_pixmap loads the icon scaled to
 * 128 x 128 and reports a failure through its error string. The constructor logs that string
 * instead of showing a picture. The labels stay reachable as public members after construction.
 */
#include "app/view/home_widget.h"

#include "app/common/logging.h"
#include "app/common/paths.h"
#include "app/view/page_scroll_area.h"
#include "app/view/program_font.h"
#include "kit/subtitle_label.h"

#include <QLabel>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcHome, "app.view.Home_Widget")

namespace korvane {
namespace {

// A horizontal sunken line drawn between two sections of the column.
QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Word wrap is off, so a multi-line text breaks only at its own newlines.
fluent::SubtitleLabel *textLabel(const QString &text, int pointSize, QFont::Weight weight,
                                 QWidget *parent)
{
    auto *label = new fluent::SubtitleLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(false);
    label->setFont(programFont(pointSize, weight));
    return label;
}

} // namespace

QPixmap load_pixmap(const QString &path, QString *error)
{
    const QPixmap pixmap(path);
    if (pixmap.isNull()) {
        // error may be null; the caller then sees the failure only as the null pixmap.
        if (error)
            *error = QStringLiteral("图标文件未找到或路径错误: %1").arg(path);
        return QPixmap();
    }
    // KeepAspectRatio keeps the picture's shape: a 256 x 128 picture becomes 128 x 64.
    return pixmap.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

Home_Widget::Home_Widget(QWidget *parent) : QFrame(parent)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(20);
    column->setContentsMargins(30, 30, 30, 30);

    // Resizable, so the content is stretched to the viewport and scrolls only when its size hint
    // is larger.
    QScrollArea *scrollArea = createPageScrollArea(this);
    scrollArea->setWidget(content);
    scrollArea->setWidgetResizable(true);

    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->addWidget(scrollArea);

    icon = new QLabel(content);
    icon->setAlignment(Qt::AlignCenter);
    const QString &iconPath = programIconPath();
    QString error;
    const QPixmap pixmap = load_pixmap(iconPath, &error);
    // A missing icon is logged and its label stays empty; the rest of the page is still built.
    if (pixmap.isNull())
        KLOG_ERROR(lcHome, error);
    else
        icon->setPixmap(pixmap);

    title = textLabel(QStringLiteral("Korvane 软件"), 24, QFont::Bold, content);
    introduction =
        textLabel(QStringLiteral("Korvane 是一款便于用户进行下载的软件，主打一个便利吧?"), 18,
                  QFont::Normal, content);
    features_label = textLabel(QStringLiteral("特点"), 22, QFont::Bold, content);
    features = textLabel(QStringLiteral("1. 基于 C++ 语言开发的开源软件，使用 Qt 构建界面。\n"
                                        "2. 界面简洁，操作简单，使用起来不费吹灰之力。\n"
                                        "3. 开源免费，无需担心版权问题。"),
                         18, QFont::Normal, content);
    contribution_label = textLabel(QStringLiteral("贡献"), 22, QFont::Bold, content);
    contribution = textLabel(QStringLiteral("1. 欢迎各位开发者参与软件的开发。\n"
                                            "2. 欢迎各位用户参与软件的测试和反馈。\n"
                                            "3. 欢迎各位开发者参与软件的优化和修复。"),
                             18, QFont::Normal, content);

    column->addWidget(icon);
    column->addWidget(separator(content));
    column->addWidget(title);
    column->addWidget(introduction);
    column->addWidget(separator(content));
    column->addWidget(features_label);
    column->addWidget(features);
    column->addWidget(separator(content));
    column->addWidget(contribution_label);
    column->addWidget(contribution);
    // The expanding spacer takes any spare height, so the sections stay at the top of a tall
    // window.
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    setObjectName(QStringLiteral("Home-Interface"));
}

} // namespace korvane

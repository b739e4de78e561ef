#pragma once

#include <QFrame>
#include <QPixmap>

class QLabel;

namespace fluent {
class SubtitleLabel;
}

namespace korvane {

// Loads a picture scaled to fit 128 x 128 (smaller ones are scaled up). A null pixmap
// and the message "图标文件未找到或路径错误: {path}" in *error when it cannot be loaded.
QPixmap load_pixmap(const QString &path, QString *error);

// The first page: the program's icon, name, introduction, features and an invitation to
// contribute, in one scrolling column.
class Home_Widget : public QFrame
{
    Q_OBJECT

public:
    explicit Home_Widget(QWidget *parent = nullptr);

    QLabel *icon = nullptr;
    fluent::SubtitleLabel *title = nullptr;
    fluent::SubtitleLabel *introduction = nullptr;
    fluent::SubtitleLabel *features_label = nullptr;
    fluent::SubtitleLabel *features = nullptr;
    fluent::SubtitleLabel *contribution_label = nullptr;
    fluent::SubtitleLabel *contribution = nullptr;
};

} // namespace korvane

#pragma once

#include <QLabel>

namespace fluent {

// A label in the subtitle style (20 px semibold) and the theme's primary text colour. A
// font set by the caller wins.
class SubtitleLabel : public QLabel
{
    Q_OBJECT
public:
    explicit SubtitleLabel(QWidget *parent = nullptr);
    explicit SubtitleLabel(const QString &text, QWidget *parent = nullptr);

private:
    void init();
    void applyThemeColor();
};

} // namespace fluent

#pragma once

#include "app/common/release_notes.h"

#include <QString>
#include <QTextBrowser>

class QKeyEvent;

namespace fluent {
class PushButton;
} // namespace fluent

namespace korvane {

class SoftwarePage;

// Text area of a release-notes window. Escape closes the window it lives in. Notes come
// from the internet, so only http and https links are handed to the system's browser;
// every other link does nothing, the area never navigates away from the notes, and it
// loads no images or other resources from anywhere.
class CustomTextBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit CustomTextBrowser(QWidget *parent);

    // The window this area was created in; not owned (the window owns the area).
    QWidget *parent_window;

    QVariant loadResource(int type, const QUrl &name) override;

    // Shows a document that is already complete, taking it over. Filling a document that a
    // view has laid out costs a relayout per change: a long body took seconds that way.
    void setNotesDocument(QTextDocument *document);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void openLink(const QUrl &url);
    // The link the keyboard is on, as the area's accessible description.
    void describeLink();
};

// A release-notes window: the notes, and a button that closes it. Top-level, on top of
// other windows, deleted when closed; it outlives the main window.
class ReleaseNotesWindow : public QWidget
{
    Q_OBJECT
public:
    ReleaseNotesWindow(const QString &title, const ReleaseNotesView &view);
    // Shows the window in front, the keyboard in its notes.
    void present();

private:
    void showNotes();

    ReleaseNotesView m_view;
    CustomTextBrowser *m_text = nullptr;
};

// Opens a new window with the notes of the tag stored for the entry, read from its
// release cache; shows an error tip on readme_button instead when no tag is stored.
void show_readme_dialog(SoftwarePage *page, fluent::PushButton *readme_button,
                        const QString &software_name_download_second);

// Closes the given release-notes window, if it still exists.
void close_readme_dialog(QWidget *readme_window);

} // namespace korvane

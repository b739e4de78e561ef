// The program font when its file is missing (it is not shipped): the pages fall back to
// Qt's default family, and standard output gets one line for the whole process.

#include "app/common/catalogue.h"
#include "app/view/home_widget.h"
#include "app/view/program_font.h"
#include "app/view/software_page.h"
#include "tests/support/working_dir.h"

#include <QApplication>
#include <QtTest>

#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
// The POSIX descriptor calls are mapped to their underscore forms from io.h, so StdoutCapture is
// written once for both platforms.
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <unistd.h>
#endif

using namespace korvane;
using korvane::test::WorkingDirectory;

namespace {

// What the process writes to standard output, until finish().
class StdoutCapture
{
public:
    // Standard output is pointed at a temporary file; flushing first keeps output buffered before
    // this point going to the real stdout instead of the capture.
    StdoutCapture() : m_file(std::tmpfile())
    {
        std::fflush(stdout);
        // A duplicate of the real stdout descriptor is kept in m_saved so finish can put it back.
        m_saved = dup(fileno(stdout));
        dup2(fileno(m_file), fileno(stdout));
    }
    ~StdoutCapture()
    {
        // m_saved is -1 once finish has run, so the destructor restores stdout only when finish
        // was never called.
        if (m_saved >= 0)
            finish();
        std::fclose(m_file);
    }

    QByteArray finish()
    {
        std::fflush(stdout);
        // stdout is flushed and restored before the file is read, so everything written up to here
        // is in the file and nothing later is.
        dup2(m_saved, fileno(stdout));
        close(m_saved);
        m_saved = -1;
        QByteArray text;
        std::rewind(m_file);
        char buffer[4096];
        size_t n;
        // Reads the whole temporary file from its start in 4096-byte chunks.
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            text.append(buffer, static_cast<int>(n));
        return text;
    }

private:
    std::FILE *m_file;
    int m_saved = -1;
};

} // namespace

class ProgramFontTest : public QObject
{
    Q_OBJECT

private slots:
    void missingFontIsReportedOnceAProcessAndPagesUseTheDefaultFamily()
    {
        WorkingDirectory dir;
        dir.copyResources();
        // Precondition: the font file is absent from the copied resources, so every load attempt
        // must fail.
        QVERIFY(!QFile::exists("app/resource/font/HarmonyOS_Sans_SC_Bold.ttf"));

        StdoutCapture out;
        // The font is loaded once before and once after building a Home_Widget and a SoftwarePage,
        // which may load it themselves; every attempt returns an empty family.
        QString family = load_custom_font();
        {
            Home_Widget home;
            SoftwarePage page(catalogue().front(), nullptr);
            family += load_custom_font();
        }
        const QByteArray text = out.finish();

        // Several attempts, one line: the failure is reported once for the whole process.
        QCOMPARE(text.count("Failed to load font"), 1);
        QVERIFY(text.contains("Failed to load font\n"));
        QVERIFY(family.isEmpty());
        // With no font loaded, programFont keeps the application's default family and still
        // applies the requested point size.
        QCOMPARE(programFont(18).family(), QApplication::font().family());
        QCOMPARE(programFont(18).pointSize(), 18);
    }
};

QTEST_MAIN(ProgramFontTest)
#include "tst_program_font.moc"

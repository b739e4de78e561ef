#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace korvane {

// The one log file of the program. It receives the messages of the program's own logging
// categories (their names begin with "app."); Qt's diagnostics keep going to stderr.
//
// Lines: "YYYY-MM-DD HH:mm:ss:SSS | LEVEL | unit:function:line - message", in ASCII digits
// whatever the locale; control characters inside a message are escaped ("\n"), so every
// message is exactly one line. The file is
// logs/Korvane_{date}.log; at 1 MiB it is moved aside as Korvane_{date}.{n}.log (n = 1, 2,
// ...) and a new file named after the date of that moment is started. Files older than
// 30 days are deleted when the sink opens and at every rotation.
class LogSink
{
public:
    static constexpr qint64 defaultMaxFileSize = 1024 * 1024;
    static constexpr int retentionDays = 30;

    // Opens the sink on the folder and installs the message handler. Returns false (and
    // the program runs without a log) when the file cannot be opened.
    static bool open(const QString &folder);
    // Installs the message handler before the file can be opened (the configuration step
    // of start-up comes first): the program's messages until open() are kept, up to a
    // thousand lines, and written first when it opens.
    static void holdUntilOpen();
    // Restores Qt's previous handler and closes the file.
    static void close();
    static bool isOpen();

    // Path of the file being written, empty when closed.
    static QString currentFilePath();

    static QString fileNameFor(const QDate &date);
    static QString formatLine(const QDateTime &time, QtMsgType type, const char *category,
                              const char *function, int line, const QString &message);
    // "void ns::Class::method(args)" -> "method".
    static QString functionName(const char *signature);

    // Rotation threshold; tests lower it.
    static void setMaxFileSize(qint64 bytes);
};

} // namespace korvane

/*
 * Writes the player's messages to stderr, one line per call. SetUpLogging stores the verbose flag
 * and whether stderr is the journal in two atomics that Log reads on every call, then routes Qt's
 * messages through QtMessage into Log. FormatLogLine builds each line with either the journal
 * priority prefix or the plain prefix.
 */
#include "app/Log.h"

#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanne::app {
namespace {

// These are atomics because Log may run on any thread while SetUpLogging writes them.
std::atomic<bool> verbose{false};
std::atomic<bool> toJournal{false};

const char* LevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Error: return "error";
    case LogLevel::Warning: return "warning";
    case LogLevel::Info: return "info";
    case LogLevel::Debug: return "debug";
    }
    // Reached only by a value outside the enum's four names.
    return "info";
}

// syslog priorities, as sd-daemon(3) prefixes read them.
int JournalPriority(LogLevel level) {
    switch (level) {
    // Error 3, warning 4, info 6 and debug 7 are the syslog levels err, warning, info and debug.
    case LogLevel::Error: return 3;
    case LogLevel::Warning: return 4;
    case LogLevel::Info: return 6;
    case LogLevel::Debug: return 7;
    }
    return 6;
}

LogLevel LevelOf(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return LogLevel::Debug;
    case QtInfoMsg: return LogLevel::Info;
    case QtWarningMsg: return LogLevel::Warning;
    // Critical and fatal both become errors; any other type falls back to a warning.
    case QtCriticalMsg:
    case QtFatalMsg: return LogLevel::Error;
    }
    return LogLevel::Warning;
}

void QtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const char* category = context.category;
    // Messages of Qt's own categories name them; the default category adds nothing.
    if (category && qstrcmp(category, "default") != 0) {
        Log(LevelOf(type), QLatin1String(category) + QStringLiteral(": ") + text);
    } else {
        Log(LevelOf(type), text);
    }
}

} // namespace

void SetUpLogging(bool verboseLines) {
    verbose = verboseLines;
    // This is worked out before the handler is installed, so the first routed Qt message already
    // gets the right prefix.
    toJournal = StderrIsJournal(qgetenv("JOURNAL_STREAM"));
    qInstallMessageHandler(QtMessage);
}

bool LogVerbose() { return verbose; }

void Log(LogLevel level, const QString& text) {
    if (level == LogLevel::Debug && !verbose) return;
    const QByteArray line = FormatLogLine(level, text, toJournal);
    // One write per line, so lines from several threads do not mix.
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
}

QByteArray FormatLogLine(LogLevel level, const QString& text, bool journal) {
    QByteArray line;
    if (journal) {
        line = '<' + QByteArray::number(JournalPriority(level)) + '>';
    } else {
        line = "corvanne: ";
    }
    line += LevelName(level);
    line += ": ";
    // Trailing newlines are dropped before inner ones become spaces. A warning "disk full\n" gives
    // "<4>warning: disk full\n" to the journal and "corvanne: warning: disk full\n" otherwise.
    QByteArray body = text.toUtf8();
    while (body.endsWith('\n')) body.chop(1);
    // A message is one line: the journal would take further lines as messages without a level.
    body.replace('\n', ' ');
    line += body;
    line += '\n';
    return line;
}

bool StderrIsJournal(const QByteArray& journalStream) {
    const qsizetype colon = journalStream.indexOf(':');
    // A colon at -1 (none) or 0 (empty device) fails. "8:12345" compares device 8 and inode 12345
    // with fstat of descriptor 2, and any parse or fstat failure means plain lines.
    if (colon <= 0) return false;
    bool deviceOk = false, inodeOk = false;
    const qulonglong device = journalStream.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = journalStream.mid(colon + 1).toULongLong(&inodeOk);
    if (!deviceOk || !inodeOk) return false;
    struct stat info {};
    if (fstat(STDERR_FILENO, &info) != 0) return false;
    return static_cast<qulonglong>(info.st_dev) == device && static_cast<qulonglong>(info.st_ino) == inode;
}

} // namespace corvanne::app

#pragma once
// The player's messages: one line each on stderr, "corvanne: LEVEL: text". When stderr is the
// systemd journal (the player as a user service), a line starts with the journal's priority prefix
// ("<4>" for a warning) instead, so the journal keeps the level. Debug lines show only when verbose.

#include <QByteArray>
#include <QString>

namespace corvanne::app {

enum class LogLevel { Error, Warning, Info, Debug };

// Sets whether debug lines show, finds out whether stderr is the journal, and routes Qt's own
// messages (qWarning and the like) through Log.
void SetUpLogging(bool verbose);
bool LogVerbose();

void Log(LogLevel level, const QString& text);

// One line as written, with its newline.
QByteArray FormatLogLine(LogLevel level, const QString& text, bool toJournal);
// Whether stderr is the journal stream that systemd names in JOURNAL_STREAM ("DEVICE:INODE").
bool StderrIsJournal(const QByteArray& journalStream);

} // namespace corvanne::app

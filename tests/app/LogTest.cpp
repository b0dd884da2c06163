/*
 * Table-driven checks of two logging helpers. FormatLogLine turns a level and a message into one
 * newline-terminated byte line. For the terminal the line starts with "corvanne: " and the level
 * word; for the journal it starts with a syslog priority such as <3> for error. StderrIsJournal
 * compares a "device:inode" text with what fstat reports for this process's stderr.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Log.h"

namespace corvanne::app {
namespace {

// Text over several lines is folded into one line: "first\nsecond\n" becomes "first second", and
// the trailing newline adds no space.
TEST(Log, LinesCarryTheirLevelInTheTerminalOrTheJournal) {
    struct Case {
        const char* name;
        LogLevel level;
        const char* text;
        bool journal;
        const char* line;
    };
    const Case cases[] = {
        {"error", LogLevel::Error, "cannot read x.scene", false, "corvanne: error: cannot read x.scene\n"},
        {"warning", LogLevel::Warning, "no tray", false, "corvanne: warning: no tray\n"},
        {"info", LogLevel::Info, "playing", false, "corvanne: info: playing\n"},
        {"debug", LogLevel::Debug, "socket at /run/x", false, "corvanne: debug: socket at /run/x\n"},
        {"journal error", LogLevel::Error, "cannot read x.scene", true, "<3>error: cannot read x.scene\n"},
        {"journal warning", LogLevel::Warning, "no tray", true, "<4>warning: no tray\n"},
        {"journal info", LogLevel::Info, "playing", true, "<6>info: playing\n"},
        {"journal debug", LogLevel::Debug, "detail", true, "<7>debug: detail\n"},
        // A second line would reach the journal without a level.
        {"inner newlines joined", LogLevel::Warning, "first\nsecond\n", false, "corvanne: warning: first second\n"},
        {"UTF-8 kept", LogLevel::Info, "Szene \xc3\xa4", false, "corvanne: info: Szene \xc3\xa4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text goes in as UTF-8 and is compared as raw bytes, so the line must come back out
        // as UTF-8.
        EXPECT_EQ(FormatLogLine(c.level, QString::fromUtf8(c.text), c.journal), QByteArray(c.line));
    }
}

// Only the exact pair for this stderr matches. With st_dev 2049 and st_ino 17, "2049:17" is
// accepted, while "2049:18", "2050:17", "204917", ":17" and "2049:17x" are all refused.
TEST(Log, JournalStreamMatchesOnlyThisStderr) {
    struct stat info {};
    ASSERT_EQ(fstat(STDERR_FILENO, &info), 0);
    // Both numbers are widened to qulonglong, since dev_t and ino_t need not share one integer
    // type.
    const QByteArray device = QByteArray::number(static_cast<qulonglong>(info.st_dev));
    const QByteArray inode = QByteArray::number(static_cast<qulonglong>(info.st_ino));
    struct Case {
        const char* name;
        QByteArray stream;
        bool journal;
    };
    const Case cases[] = {
        {"this stderr", device + ':' + inode, true},
        {"another inode", device + ':' + QByteArray::number(static_cast<qulonglong>(info.st_ino) + 1), false},
        {"another device", QByteArray::number(static_cast<qulonglong>(info.st_dev) + 1) + ':' + inode, false},
        {"unset", QByteArray(), false},
        {"no colon", device + inode, false},
        {"not numbers", "abc:def", false},
        {"empty device", ':' + inode, false},
        {"trailing text", device + ':' + inode + "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StderrIsJournal(c.stream), c.journal);
    }
}

} // namespace
} // namespace corvanne::app

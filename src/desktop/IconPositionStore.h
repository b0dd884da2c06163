#pragma once
// The positions a user gave icons, per file name, with the monitor name, column and row, kept in
// $XDG_STATE_HOME/corvanne/desktop-icons.json. Writes are gathered over a short delay and go
// through QSaveFile, so a crash leaves the old file or the new one, never half of one.

#include <QObject>
#include <QString>
#include <QTimer>

#include <string>

#include "desktop/DesktopNames.h"
#include "desktop/IconGrid.h"

namespace corvanne::desktop {

class IconPositionStore : public QObject {
    Q_OBJECT
public:
    static constexpr int kWriteDelayMs = 500;

    // Reads the file; a missing, corrupt or wrong-shaped one gives no positions, and a corrupt or
    // wrong-shaped one is rewritten soon.
    explicit IconPositionStore(QString filePath = DefaultPath(), QObject* parent = nullptr);
    ~IconPositionStore() override; // writes what is pending

    // $XDG_STATE_HOME (else ~/.local/state) /corvanne/desktop-icons.json.
    static QString DefaultPath();
    const QString& FilePath() const { return filePath_; }

    // Records of monitors not present now are kept: the icons return with their monitor.
    const IconCells& Positions() const { return positions_; }

    void Set(const std::string& fileName, const GridCell& cell);
    void Set(const IconCells& cells);
    void Remove(const std::string& fileName);
    // Moves a record to a new name, after the file was renamed on disk.
    void Rename(const std::string& from, const std::string& to);
    void Replace(IconCells positions);
    // Drops the records of files no longer in the folder (call with a scan of a folder that is there:
    // a missing folder would forget every position).
    void ForgetMissing(const InodeScan& present);

    // Writes now if anything is pending. False (with a warning logged) when the write failed.
    bool Flush();
    bool Pending() const { return dirty_; }

private:
    void load();
    void scheduleWrite();

    QString filePath_;
    IconCells positions_;
    bool dirty_ = false;
    QTimer writeTimer_;
};

} // namespace corvanne::desktop

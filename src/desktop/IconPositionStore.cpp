/*
 * Keeps the saved icon cells in memory and mirrors them to a JSON file. The constructor loads the
 * file once. Each mutator that changes the map calls scheduleWrite, which marks the store dirty
 * and restarts a single-shot timer, so a burst of changes ends in one Flush after the delay. Flush
 * writes the whole map as a version plus an icons object keyed by file name, and the destructor
 * flushes whatever is still pending.
 */
#include "desktop/IconPositionStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtGlobal>

namespace corvanne::desktop {

namespace {

// Written into the root object by Flush.
constexpr int kFormatVersion = 1;
// Far more than any desktop holds; a bigger file is not ours.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

QString key(const std::string& fileName) { return QString::fromStdString(fileName); }

} // namespace

IconPositionStore::IconPositionStore(QString filePath, QObject* parent)
    : QObject(parent), filePath_(std::move(filePath)) {
    writeTimer_.setSingleShot(true);
    writeTimer_.setInterval(kWriteDelayMs);
    // Each scheduleWrite restarts this timer, so a flush happens only after changes pause for
    // kWriteDelayMs.
    connect(&writeTimer_, &QTimer::timeout, this, [this] { Flush(); });
    // Runs after the timer is set up, because a damaged file makes load call scheduleWrite, which
    // starts the timer.
    load();
}

IconPositionStore::~IconPositionStore() { Flush(); }

QString IconPositionStore::DefaultPath() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG base directories must be absolute: a relative one is ignored.
    if (state.isEmpty() || QDir::isRelativePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/corvanne/desktop-icons.json");
}

void IconPositionStore::load() {
    QFile file(filePath_);
    // A missing file means no positions and nothing to rewrite.
    if (!file.exists()) return;
    // Scheduling a write here replaces the unreadable or oversized file with the current map,
    // which is empty unless positions are set before the delay ends.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
        qWarning("Desktop icon positions: cannot read %s; starting without them", qPrintable(filePath_));
        scheduleWrite();
        return;
    }
    QJsonParseError error{};
    // Reading at most kMaxFileBytes bounds the buffer even if the file grew after the size check.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxFileBytes), &error);
    // Taken even when parsing failed: a non-object gives an empty object, so the loop below does
    // nothing.
    const QJsonObject icons = document.object().value(QStringLiteral("icons")).toObject();
    bool wellFormed = error.error == QJsonParseError::NoError && document.isObject() &&
                      document.object().value(QStringLiteral("icons")).isObject();
    for (auto it = icons.begin(); it != icons.end(); ++it) {
        const QJsonObject record = it.value().toObject();
        const QJsonValue monitor = record.value(QStringLiteral("monitor"));
        const QJsonValue column = record.value(QStringLiteral("column"));
        const QJsonValue row = record.value(QStringLiteral("row"));
        // Columns and rows are small non-negative integers; anything else is a damaged record.
        const auto cellIndex = [](const QJsonValue& v) {
            // toInt gives 0 for a non-integer double, so 7 passes while 2.5, -1 and 2e6 fail.
            return v.isDouble() && v.toDouble() >= 0 && v.toDouble() <= 1e6 && v.toDouble() == v.toInt();
        };
        // A bad record is skipped on its own while good ones still load, and the rewrite later
        // drops the bad record from disk.
        if (it.key().isEmpty() || !monitor.isString() || !cellIndex(column) || !cellIndex(row)) {
            wellFormed = false;
            continue;
        }
        positions_[it.key().toStdString()] = {monitor.toString().toStdString(), column.toInt(), row.toInt()};
    }
    if (!wellFormed) {
        qWarning("Desktop icon positions: %s is damaged; it will be rewritten", qPrintable(filePath_));
        scheduleWrite();
    }
}

void IconPositionStore::Set(const std::string& fileName, const GridCell& cell) {
    // An existing record is overwritten only when it differs, so setting the same cell again
    // schedules no write.
    auto [it, added] = positions_.try_emplace(fileName, cell);
    if (!added) {
        if (it->second == cell) return;
        it->second = cell;
    }
    scheduleWrite();
}

void IconPositionStore::Set(const IconCells& cells) {
    // Names absent from `cells` keep their records.
    for (const auto& [name, cell] : cells) Set(name, cell);
}

void IconPositionStore::Remove(const std::string& fileName) {
    if (positions_.erase(fileName) > 0) scheduleWrite();
}

void IconPositionStore::Rename(const std::string& from, const std::string& to) {
    if (from == to) return;
    const auto found = positions_.find(from);
    if (found == positions_.end()) return;
    GridCell cell = found->second;
    positions_.erase(found);
    // A record already saved under `to` is overwritten by the moved one.
    positions_[to] = std::move(cell);
    scheduleWrite();
}

void IconPositionStore::Replace(IconCells positions) {
    // Comparing the whole maps avoids a write when nothing changed.
    if (positions == positions_) return;
    positions_ = std::move(positions);
    scheduleWrite();
}

void IconPositionStore::ForgetMissing(const InodeScan& present) {
    // erase_if returns how many records it removed, and only a nonzero count dirties the store.
    if (std::erase_if(positions_, [&](const auto& record) { return !present.contains(record.first); }) > 0)
        scheduleWrite();
}

void IconPositionStore::scheduleWrite() {
    dirty_ = true;
    // Starting a running timer restarts it, so the delay counts from the latest change.
    writeTimer_.start();
}

bool IconPositionStore::Flush() {
    // Stopping the timer means an explicit Flush also cancels the delayed one.
    writeTimer_.stop();
    if (!dirty_) return true;
    QJsonObject icons;
    for (const auto& [name, cell] : positions_)
        icons.insert(key(name), QJsonObject{{QStringLiteral("monitor"), QString::fromStdString(cell.monitor)},
                                            {QStringLiteral("column"), cell.column},
                                            {QStringLiteral("row"), cell.row}});
    const QJsonObject root{{QStringLiteral("version"), kFormatVersion}, {QStringLiteral("icons"), icons}};
    // Creates the state directory the first time anything is saved.
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
        qWarning("Desktop icon positions: cannot write %s: %s", qPrintable(filePath_), qPrintable(file.errorString()));
        return false; // stays dirty: the next change tries again
    }
    // Cleared only after commit succeeds.
    dirty_ = false;
    return true;
}

} // namespace corvanne::desktop

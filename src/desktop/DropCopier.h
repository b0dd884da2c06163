#pragma once
// Files dropped on the desktop, copied (or moved) in off the interface's thread.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <thread>

namespace corvanne::desktop {

// Copies (or moves) dropped files into the desktop folder in a worker thread. Each is written to a
// temporary name in the folder, then renamed without replacing; a clash takes "name (2).ext".
// Moves within one file system are a rename without replacing. Signals come on the thread the
// copier lives on.
class DropCopier : public QObject {
    Q_OBJECT
public:
    explicit DropCopier(QString desktopDir, QObject* parent = nullptr);
    ~DropCopier() override; // stops the copy under way (its temporary is removed) and waits

    // Queues a drop; drops are done one after another. Sources that are not local files are
    // reported as errors. Returns false when the copier is stopping.
    bool Drop(const QList<QUrl>& sources, bool move);
    bool Busy() const;

signals:
    // One drop done: the names created in the folder, and a message per file that failed.
    void finished(QStringList createdNames, QStringList errors);

private:
    struct Shared;
    QString desktopDir_;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};

} // namespace corvanne::desktop

/*
 * Copies or moves dropped files into the desktop folder on one worker thread. Drop queues a job
 * under the mutex and wakes the worker; the worker takes jobs one at a time, calls CopyIntoFolder
 * for each local file without holding the lock, then posts finished to the copier's thread with
 * the created names and error messages. The Shared block is held by both the copier and the worker
 * lambda. The destructor sets stop, wakes the worker and joins it, so no job runs after the copier
 * is gone.
 */
#include "desktop/DropCopier.h"

#include <QFileInfo>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "desktop/DesktopFileOps.h"

namespace corvanne::desktop {

struct DropCopier::Shared {
    struct Job {
        QList<QUrl> sources;
        bool move = false;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    // Set when a job is queued and cleared by the worker only once the queue is empty after a job.
    bool busy = false;
    // Atomic because CopyIntoFolder reads it through a pointer while no lock is held, to stop a
    // copy under way.
    std::atomic<bool> stop{false};
};

DropCopier::DropCopier(QString desktopDir, QObject* parent)
    : QObject(parent), desktopDir_(std::move(desktopDir)), shared_(std::make_shared<Shared>()) {
    worker_ = std::thread([this, shared = shared_] {
        for (;;) {
            Shared::Job job;
            {
                std::unique_lock lock(shared->mutex);
                // Sleeps until there is a job or a stop request.
                shared->wake.wait(lock, [&] { return shared->stop || !shared->jobs.empty(); });
                // Stop is checked before the queue, so jobs still waiting are dropped on
                // destruction.
                if (shared->stop) return;
                job = std::move(shared->jobs.front());
                shared->jobs.pop_front();
                shared->busy = true;
            }
            QStringList created, errors;
            for (const QUrl& url : job.sources) {
                if (!url.isLocalFile()) {
                    errors << QStringLiteral("%1 is not a local file.").arg(url.toDisplayString());
                    continue;
                }
                // The lock is not held during the copy, so Drop and Busy never wait on it.
                const FileOpResult result = CopyIntoFolder(url.toLocalFile(), desktopDir_, job.move, &shared->stop);
                if (!result.path.isEmpty()) created << QFileInfo(result.path).fileName();
                if (!result.ok()) errors << result.error;
            }
            {
                std::lock_guard lock(shared->mutex);
                // Stays true when more jobs arrived during this one.
                shared->busy = !shared->jobs.empty();
            }
            // Queued to the copier's thread; dropped if the copier is gone by then.
            QMetaObject::invokeMethod(
                this, [this, created, errors] { emit finished(created, errors); }, Qt::QueuedConnection);
        }
    });
}

DropCopier::~DropCopier() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    worker_.join();
}

bool DropCopier::Drop(const QList<QUrl>& sources, bool move) {
    {
        std::lock_guard lock(shared_->mutex);
        // Once stopping, nothing more is queued.
        if (shared_->stop) return false;
        shared_->jobs.push_back({sources, move});
        shared_->busy = true;
    }
    shared_->wake.notify_one();
    return true;
}

bool DropCopier::Busy() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->busy;
}

} // namespace corvanne::desktop

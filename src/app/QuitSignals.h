#pragma once
// Ends the event loop on SIGTERM, SIGINT and SIGHUP, so that a logout, a service manager or
// Ctrl-C shut the player down as the Exit command does: settings written, the control socket
// removed. The handler only writes a byte into a pipe; the event loop does the rest.

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace corvanne {

class QuitSignals final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance per process.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;
    // False when the pipe or the handlers could not be set up (the signals then end the
    // process the default way).
    bool Installed() const { return notifier_ != nullptr; }

signals:
    void quitRequested(int signalNumber);

private:
    void readSignal();
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace corvanne

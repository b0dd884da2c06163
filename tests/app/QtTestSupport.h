#pragma once
// One QApplication for a test binary, on the offscreen platform unless told otherwise.

#include <QApplication>
#include <QTemporaryDir>

namespace corvanne::app::testing {

inline QApplication& EnsureApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "corvanne-tests";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends: Qt objects of the tests may still refer to it at exit.
    return *new QApplication(argc, argv);
}

} // namespace corvanne::app::testing

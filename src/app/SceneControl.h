#pragma once
// The player's side of the scene requests of the control socket, and the client side of
// `corvanne --scene FILE` and `corvanne --status`.

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

#include "app/ControlProtocol.h"

namespace corvanne::app {

class ScenePlayer;
class SceneChooser;
class TrayIcon;

// Whether bytes are a scene document that loads (no device needed); the loader's message when not.
bool SceneLoads(const QByteArray& bytes, QString* error);

// Asks a running player to play `file`: its exit status (0 played, 1 refused, with a message on
// stderr), or nullopt when no player runs.
std::optional<int> SendSceneToRunningPlayer(const QString& file, int timeoutMs);
// Prints the running player's state on stdout: 0, or 1 with a message when none answers.
int PrintPlayerStatus(int timeoutMs);

// Tray menu commands may be triggered over the socket only with this set (tests drive the menu
// this way, as no tray can be clicked on a virtual display).
inline constexpr const char* kMenuTestHookVariable = "CORVANNE_MENU_TEST_HOOK";

// The reply to a Scene, Status or Trigger request.
std::string AnswerSceneRequest(const ControlRequest& request, ScenePlayer& player, SceneChooser& chooser,
                               TrayIcon& tray);

} // namespace corvanne::app

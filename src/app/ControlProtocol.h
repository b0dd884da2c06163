#pragma once
// The control channel between `corvanne --quit|--suspend|--resume|--status|--scene FILE` (or a
// newly started player) and the running player: one request line from the client, one reply line
// back.

#include <optional>
#include <string>
#include <string_view>

namespace corvanne::app {

enum class ControlCommand { Quit, Suspend, Resume, Scene, Status, Trigger };

// A file name in a request is at most this long (PATH_MAX).
inline constexpr std::size_t kMaxRequestPathBytes = 4096;
// A request is at most this long, newline included; longer input is refused unread.
inline constexpr std::size_t kMaxRequestBytes = kMaxRequestPathBytes + 64;

struct ControlRequest {
    ControlCommand command = ControlCommand::Quit;
    // Scene: an absolute file name; Trigger: a tray menu command id in decimal; else empty.
    std::string argument;
    bool operator==(const ControlRequest&) const = default;
};

std::string_view CommandName(ControlCommand command);
// "quit\n", "suspend\n" or "resume\n" (a trailing "\r" is tolerated); nullopt for anything else,
// requests with an argument among them.
std::optional<ControlCommand> ParseRequest(std::string_view line);
// Any request: the above, "status\n", "scene /absolute/file\n" and "trigger NUMBER\n".
std::optional<ControlRequest> ParseControlRequest(std::string_view line);
std::string FormatRequest(ControlCommand command);
std::string FormatRequest(const ControlRequest& request);
// Scene, Status and Trigger get a reply that the running player makes.
inline bool NeedsAnswer(ControlCommand command) {
    return command == ControlCommand::Scene || command == ControlCommand::Status || command == ControlCommand::Trigger;
}

inline constexpr std::string_view kReplyOk = "ok\n";
inline constexpr std::string_view kReplyUnknown = "error: unknown command\n";
inline constexpr std::string_view kReplyDenied = "error: not the same user\n";
// An answer line: "ok" or "ok TEXT" for success, "error: TEXT" for failure; newlines in the text
// become spaces so that the reply stays one line.
std::string FormatReply(bool ok, std::string_view text);

// What `corvanne --status` prints, one "key: value" line each.
struct PlayerStatus {
    bool suspended = false;
    std::string scene; // display name
    std::string path;  // empty for the built-in scene
    double framesPerSecond = 0;
    double renderScale = 1;
};
std::string FormatStatus(const PlayerStatus& status);
// The status reply line back into lines for the terminal ("; " separated fields).
std::string StatusReplyLines(std::string_view replyText);

// Only processes of the player's own user may control it.
inline bool PeerAllowed(unsigned peerUid, unsigned ownUid) { return peerUid == ownUid; }

} // namespace corvanne::app

#pragma once
// The control channel between `corvanne --quit|--suspend|--resume` (or a newly started player)
// and the running player: one command line from the client, one reply line back.

#include <optional>
#include <string>
#include <string_view>

namespace corvanne::app {

enum class ControlCommand { Quit, Suspend, Resume };

// A request is at most this long, newline included; longer input is refused unread.
inline constexpr std::size_t kMaxRequestBytes = 64;

std::string_view CommandName(ControlCommand command);
// "quit\n", "suspend\n" or "resume\n" (a trailing "\r" is tolerated); nullopt for anything else.
std::optional<ControlCommand> ParseRequest(std::string_view line);
std::string FormatRequest(ControlCommand command);

inline constexpr std::string_view kReplyOk = "ok\n";
inline constexpr std::string_view kReplyUnknown = "error: unknown command\n";
inline constexpr std::string_view kReplyDenied = "error: not the same user\n";

// Only processes of the player's own user may control it.
inline bool PeerAllowed(unsigned peerUid, unsigned ownUid) { return peerUid == ownUid; }

} // namespace corvanne::app

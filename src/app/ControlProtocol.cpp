#include "app/ControlProtocol.h"

#include <array>

namespace corvanne::app {
namespace {
constexpr std::array<std::pair<ControlCommand, std::string_view>, 3> kNames{{
    {ControlCommand::Quit, "quit"},
    {ControlCommand::Suspend, "suspend"},
    {ControlCommand::Resume, "resume"},
}};
} // namespace

std::string_view CommandName(ControlCommand command) {
    for (const auto& [c, name] : kNames)
        if (c == command) return name;
    return {};
}

std::optional<ControlCommand> ParseRequest(std::string_view line) {
    if (line.size() > kMaxRequestBytes || line.empty() || line.back() != '\n') return std::nullopt;
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (const auto& [command, name] : kNames)
        if (line == name) return command;
    return std::nullopt;
}

std::string FormatRequest(ControlCommand command) { return std::string(CommandName(command)) + "\n"; }

} // namespace corvanne::app

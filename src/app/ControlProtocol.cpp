/*
 * Turns control requests and replies into single text lines and back. The kNames table maps each
 * ControlCommand to its word; ParseControlRequest matches the first word against it and
 * FormatRequest writes from it, so the two stay inverse. ArgumentValid checks the argument of
 * scene and trigger, and FormatReply, FormatStatus and StatusReplyLines shape the answer the
 * running player gives and the client prints.
 */
#include "app/ControlProtocol.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace corvanne::app {
namespace {
// One entry per ControlCommand; both parsing and formatting use this table.
constexpr std::array<std::pair<ControlCommand, std::string_view>, 6> kNames{{
    {ControlCommand::Quit, "quit"},
    {ControlCommand::Suspend, "suspend"},
    {ControlCommand::Resume, "resume"},
    {ControlCommand::Scene, "scene"},
    {ControlCommand::Status, "status"},
    {ControlCommand::Trigger, "trigger"},
}};

bool TakesArgument(ControlCommand command) {
    return command == ControlCommand::Scene || command == ControlCommand::Trigger;
}

// Called only for commands that take an argument; anything other than Scene is Trigger and must be
// a positive decimal int with nothing after it: "12" passes, "0", "-3", "12x" and "+1" fail, and a
// number too large for int fails with result_out_of_range.
bool ArgumentValid(ControlCommand command, std::string_view argument) {
    if (command == ControlCommand::Scene)
        return !argument.empty() && argument.front() == '/' && argument.size() <= kMaxRequestPathBytes &&
               argument.find('\0') == std::string_view::npos && argument.find('\r') == std::string_view::npos;
    int id = 0;
    const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), id);
    return error == std::errc() && end == argument.data() + argument.size() && id > 0;
}

} // namespace

std::string_view CommandName(ControlCommand command) {
    for (const auto& [c, name] : kNames)
        if (c == command) return name;
    // A value absent from kNames gives an empty name.
    return {};
}

std::optional<ControlRequest> ParseControlRequest(std::string_view line) {
    // The limit covers the whole line, newline included; a line without its final newline is
    // refused.
    if (line.size() > kMaxRequestBytes || line.empty() || line.back() != '\n') return std::nullopt;
    line.remove_suffix(1);
    // One "\r" before the newline is dropped.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t space = line.find(' ');
    // Without a space, substr(0, npos) takes the whole line as the word.
    const std::string_view word = line.substr(0, space);
    for (const auto& [command, name] : kNames) {
        if (word != name) continue;
        if (!TakesArgument(command)) {
            // "quit now" is refused: commands without an argument allow no trailing text.
            if (space != std::string_view::npos) return std::nullopt;
            return ControlRequest{command, {}};
        }
        // A bare "scene" is refused; "scene  /x" with two spaces gives the argument " /x", which
        // fails the leading '/' check.
        if (space == std::string_view::npos) return std::nullopt;
        const std::string_view argument = line.substr(space + 1);
        if (!ArgumentValid(command, argument)) return std::nullopt;
        return ControlRequest{command, std::string(argument)};
    }
    return std::nullopt;
}

std::optional<ControlCommand> ParseRequest(std::string_view line) {
    const auto request = ParseControlRequest(line);
    // Keeps only Quit, Suspend and Resume, the commands answered with a plain ok.
    if (!request || !request->argument.empty() || NeedsAnswer(request->command)) return std::nullopt;
    return request->command;
}

std::string FormatRequest(ControlCommand command) { return std::string(CommandName(command)) + "\n"; }

std::string FormatRequest(const ControlRequest& request) {
    std::string line(CommandName(request.command));
    // An empty argument leaves the bare command word.
    if (!request.argument.empty()) line += ' ' + request.argument;
    return line + "\n";
}

std::string FormatReply(bool ok, std::string_view text) {
    // The space is added only with text, so FormatReply(true, "") gives "ok\n", the same as
    // kReplyOk, and FormatReply(false, "x") gives "error: x\n".
    std::string reply = ok ? "ok" : "error:";
    if (!text.empty()) reply += ' ';
    // CR and LF become spaces so the reply stays one line for the client's readLine.
    for (char c : text) reply += c == '\n' || c == '\r' ? ' ' : c;
    return reply + "\n";
}

std::string FormatStatus(const PlayerStatus& status) {
    // snprintf truncates to the buffer; with 59.94 fps and scale 0.5 this gives "; frames per
    // second: 59.9; render scale: 0.50".
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "; frames per second: %.1f; render scale: %.2f", status.framesPerSecond,
                  status.renderScale);
    std::string text =
        std::string("state: ") + (status.suspended ? "suspended" : "playing") + "; scene: " + status.scene;
    // The built-in scene has no path, so the file field is left out.
    if (!status.path.empty()) text += "; file: " + status.path;
    return text + numbers;
}

std::string StatusReplyLines(std::string_view replyText) {
    std::string lines;
    std::size_t start = 0;
    // `<=` lets a text that ends in "; ", or an empty one, still emit its last, empty line: "a; b"
    // gives "a\nb\n" and "" gives "\n"; start jumps past the end after the last field.
    while (start <= replyText.size()) {
        std::size_t end = replyText.find("; ", start);
        if (end == std::string_view::npos) end = replyText.size();
        lines.append(replyText.substr(start, end - start));
        lines += '\n';
        start = end + 2;
    }
    return lines;
}

} // namespace corvanne::app

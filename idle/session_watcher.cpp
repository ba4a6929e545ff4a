#include "idle/session_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "idle/autostart.h"
#include "idle/delay_control.h"
#include "idle/idle_probe.h"
#include "idle/options.h"
#include "idle/process_descriptor.h"
#include "idle/session_lock.h"

extern char** environ;

namespace idle {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A watcher takes the session's name first thing, and ends its show (at most a few seconds)
// before it ends: both limits leave room for a machine loaded many times over.
constexpr auto startLimit = 30s;
constexpr auto endLimit = 30s;
constexpr auto checkEvery = 50ms;

std::vector<std::string> commandLineOf(pid_t pid) {
    std::vector<std::string> arguments;
    const int fd = open(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return arguments;
    std::string text;
    std::array<char, 1024> buffer{};
    for (ssize_t got = read(fd, buffer.data(), buffer.size()); got > 0; got = read(fd, buffer.data(), buffer.size())) {
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    close(fd);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\0', start);
        arguments.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return arguments;
}

// The delay in a watcher's command line, when the line reads as a watcher's.
std::optional<std::chrono::milliseconds> delayOf(pid_t pid) {
    const std::vector<std::string> command = commandLineOf(pid);
    if (command.empty()) return std::nullopt;
    const std::vector<std::string_view> arguments(command.begin() + 1, command.end());
    const ParsedOptions parsed = parseOptions(arguments);
    if (!parsed.error.empty() || parsed.options.action != Action::watch) return std::nullopt;
    return parsed.options.after;
}

// Whether the process has ended within `limit`; collects it when it was our child.
bool endsWithin(const ProcessDescriptor& process, pid_t pid, Clock::duration limit) {
    pollfd ended{process.get(), POLLIN, 0};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
    if (poll(&ended, 1, static_cast<int>(ms)) <= 0) return false;
    waitpid(pid, nullptr, WNOHANG);
    return true;
}

SessionChange stop(pid_t pid) {
    const ProcessDescriptor process{pid};
    // Opened first, checked after: the descriptor then names the very process that holds the
    // session's name, not one that took its number since.
    if (!process.open() || sessionWatcherPid() != pid) return {true, "it no longer runs in this session"};
    signalPidfd(process.get(), SIGTERM);
    if (!endsWithin(process, pid, endLimit)) {
        return {false, "the watcher of this session (process " + std::to_string(pid) + ") did not end"};
    }
    return {true, "it no longer runs in this session"};
}

// A session of its own: the watcher outlives the terminal or window that started it.
pid_t spawnWatcher(const std::string& watcher, std::chrono::milliseconds after, std::string& error) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Nothing to read and nothing it prints: a caller that reads this command's output is not
    // kept waiting by it. Its standard error is the caller's, for the lines it says why it ends.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    const std::string delay = formatDuration(after);
    std::array<char*, 4> arguments{const_cast<char*>(watcher.c_str()), const_cast<char*>("--after"),
                                   const_cast<char*>(delay.c_str()), nullptr};
    pid_t pid = -1;
    const int result = posix_spawn(&pid, watcher.c_str(), &files, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) error = "cannot start " + watcher + ": " + std::strerror(result);
    return result == 0 ? pid : -1;
}

SessionChange start(const std::string& watcher, std::chrono::milliseconds after) {
    // Asked first: a watcher takes the session's name before it looks for a source, and would
    // seem to run for the moment until it found none.
    if (const std::string missing = missingIdleSource(); !missing.empty()) {
        return {false, "no watcher can run in this session: no idle source: " + missing};
    }
    std::string error;
    const pid_t pid = spawnWatcher(watcher, after, error);
    if (pid < 0) return {false, error};
    const ProcessDescriptor process{pid};
    const auto deadline = Clock::now() + startLimit;
    while (Clock::now() < deadline) {
        if (sessionWatcherPid() == pid) {
            return {true, "it runs in this session now (process " + std::to_string(pid) + "), after " +
                              formatDuration(after) + " without input"};
        }
        if (endsWithin(process, pid, checkEvery)) {
            return {false, "the watcher did not start in this session (it ended at once)"};
        }
    }
    signalPidfd(process.get(), SIGTERM);
    endsWithin(process, pid, endLimit);
    return {false, "the watcher did not start in this session in time"};
}

}  // namespace

std::optional<RunningWatcher> runningWatcher() {
    const pid_t pid = sessionWatcherPid();
    if (pid < 0) return std::nullopt;
    // Its own word first: a delay changed in place is no longer the one on its command line.
    const std::optional<std::chrono::milliseconds> told = askDelay(pid);
    return RunningWatcher{.pid = pid, .after = told ? told : delayOf(pid)};
}

SessionChange changeSession(std::optional<std::chrono::milliseconds> wanted, const std::string& watcher) {
    const std::optional<RunningWatcher> running = runningWatcher();
    switch (sessionStep(wanted, running)) {
    case SessionStep::keep: return {true, wanted ? "it already runs in this session" : ""};
    case SessionStep::stop: return stop(running->pid);
    case SessionStep::start: return start(watcher, *wanted);
    case SessionStep::restart: break;
    }
    // In place, so that the holds it counts and the cookies it gave stay good; a watcher that
    // cannot be asked (no session bus) holds nothing of players' and is started anew.
    if (changeDelay(running->pid, *wanted)) {
        return {true,
                "it runs in this session with the new delay, after " + formatDuration(*wanted) + " without input"};
    }
    const SessionChange stopped = stop(running->pid);
    return stopped.ok ? start(watcher, *wanted) : stopped;
}

}  // namespace idle

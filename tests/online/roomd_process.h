/*
 * Runs the room server as a child process for the lifetime of one object. The constructor blocks
 * until the first line arrives, the output ends or 30 seconds pass. A failure shows only as an
 * empty port(), so check that before using url(), which would otherwise name port 0.
 */
#pragma once
// Starts tablaro-roomd (built beside the test binary) on a free loopback port
// and reads the port from its first line of output; stops it on destruction.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/roomd_threads.h"

// POSIX leaves this declaration to the program; it must stay outside the namespace to name the C
// library's variable.
extern char** environ;

namespace tablaro::testing {

// A program built into the same folder as the running test.
inline std::string builtProgram(const std::string& name) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

class RoomdProcess {
public:
    explicit RoomdProcess(std::vector<std::string> args = {}) {
        int out[2];
        // pid_ and out_ are still -1, so the destructor has nothing to stop or close.
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string binary = builtProgram("tablaro-roomd");
        // The defaults go in front, so the path is argv[0] and the caller's arguments follow.
        args.insert(args.begin(), {binary, "--address", "127.0.0.1", "--port", "0", "--log-level", "warning",
                                   "--threads", tablaro::testing::roomdThreadsArg()});
        // The pointers lead into the strings of args, which must not change before the spawn.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent's write end is closed by now, so a server that dies early ends the output and
        // readLine returns at once.
        out_ = out[0];
        const std::string line = readLine(std::chrono::seconds(30));
        const auto colon = line.rfind(':');
        if (line.find("listening on") != std::string::npos && colon != std::string::npos)
            port_ = static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
    }
    ~RoomdProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        // Closed after the child has ended, so its last output still has a reader's end.
        if (out_ >= 0) ::close(out_);
    }
    RoomdProcess(const RoomdProcess&) = delete;
    RoomdProcess& operator=(const RoomdProcess&) = delete;

    std::optional<uint16_t> port() const { return port_; }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_.value_or(0)); }

private:
    std::string readLine(std::chrono::seconds wait) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (out_ >= 0 && std::chrono::steady_clock::now() < deadline) {
            // Waits in slices of 100 ms so that the deadline is checked again even when nothing
            // arrives.
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c;
            if (::read(out_, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::optional<uint16_t> port_;
};

}  // namespace tablaro::testing

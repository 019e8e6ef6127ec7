#pragma once
// Starts tablaro-scored (built beside the test binary) as a child process on a
// free loopback port and reads the port from its first line of output.
#include <fcntl.h>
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

extern char** environ;

namespace tablaro::testing {

inline std::string scoredBinary() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tablaro-scored").string();
}

class ScoredProcess {
public:
    // Starts the server with args and extra environment entries ("NAME=value").
    ScoredProcess(std::vector<std::string> args, std::vector<std::string> env) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::string binary = scoredBinary();
        args.insert(args.begin(), binary);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (char** e = environ; *e; ++e) {
            if (std::string(*e).rfind("TABLARO_SCORES_GAME=", 0) != 0) env.push_back(*e);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~ScoredProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }

    // The port from "tablaro-scored listening on ADDRESS:PORT", or nothing
    // when the process ends or prints nothing within the (generous) wait.
    std::optional<uint16_t> port(std::chrono::seconds wait = std::chrono::seconds(30)) {
        std::string line = readLine(out_, wait);
        auto colon = line.rfind(':');
        if (line.find("listening on") == std::string::npos || colon == std::string::npos) return std::nullopt;
        return static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
    }
    // The next line of stdout (after port(): the lines that follow it).
    std::string nextLine(std::chrono::seconds wait = std::chrono::seconds(30)) { return readLine(out_, wait); }
    // Sends a signal and returns the exit status (or -1 when killed by a signal).
    int signalAndWait(int signal) {
        ::kill(pid_, signal);
        return waitExit();
    }
    int waitExit() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Everything written to stderr so far (after the process ended: all of it).
    std::string errors() {
        std::string text;
        char buffer[4096];
        ::fcntl(err_, F_SETFL, O_NONBLOCK);
        for (ssize_t n; (n = ::read(err_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        return text;
    }

private:
    static std::string readLine(int fd, std::chrono::seconds wait) {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c;
            if (::read(fd, &c, 1) != 1) break;
            if (c == '\n') break;
            line += c;
        }
        return line;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

}  // namespace tablaro::testing

/*
 * Runs the server as a child, learns its port and follows its stderr until it exits. start()
 * forks, executes the binary and blocks until the first line on stdout, which ends in the port; a
 * reader thread then counts log lines and keeps the first text. stop() ends the child, waits for
 * it and joins that thread. After a successful start() it has to run before the object is
 * destroyed, since destroying a joinable std::thread ends the program. Free helpers read memory,
 * parse core lists and raise the file limit.
 */
#pragma once
// What the room server's benchmarks share: tablaro-roomd started in a child
// process (optionally pinned to cores), its log counted as it comes, and the
// resident memory of a process.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tablaro::bench {

// The resident memory of a process in KiB, -1 when it cannot be read.
inline long rssKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // strtol skips the blanks and stops at the unit: "VmRSS:   51200 kB" gives 51200.
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Cores as "8", "8-11" or "8,10-12".
inline bool parseCpuList(const std::string& text, cpu_set_t& set) {
    CPU_ZERO(&set);
    std::stringstream in(text);
    std::string part;
    bool any = false;
    while (std::getline(in, part, ',')) {
        int lo = 0, hi = 0;
        // The range form is tried first, since %d alone would accept "8-11" as 8. For "8,10-12"
        // the set gets 8, 10, 11 and 12.
        if (std::sscanf(part.c_str(), "%d-%d", &lo, &hi) == 2) {
        } else if (std::sscanf(part.c_str(), "%d", &lo) == 1) {
            hi = lo;
        } else {
            return false;
        }
        for (int c = lo; c <= hi && c < CPU_SETSIZE; ++c) CPU_SET(c, &set), any = true;
    }
    return any;
}

// The soft open-file limit raised to the hard one.
inline void raiseFileLimit() {
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

// tablaro-roomd in a child process.
struct RoomdChild {
    pid_t pid = -1;
    uint16_t port = 0;
    std::thread logReader;
    std::atomic<uint64_t> logLines{0};
    std::mutex logMutex;
    std::string firstLog;

    bool start(const std::string& roomd, const std::vector<std::string>& extra, const std::string& cpus) {
        int out[2], err[2];
        // dup2 clears close-on-exec on its copies, so the server keeps these pipes only as
        // descriptors 1 and 2.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return false;
        cpu_set_t set;
        bool pin = !cpus.empty();
        if (pin && !parseCpuList(cpus, set)) {
            std::fprintf(stderr, "bad --server-cpus %s\n", cpus.c_str());
            return false;
        }
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            if (pin) ::sched_setaffinity(0, sizeof set, &set);
            std::vector<std::string> args = {roomd, "--port", "0", "--log-level", "warning"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(roomd.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        FILE* outFile = ::fdopen(out[0], "r");
        char line[256] = {};
        // A failed execv ends the child, which closes the pipe, so fgets returns null here.
        if (!std::fgets(line, sizeof line, outFile)) {
            std::fprintf(stderr, "tablaro-roomd did not start\n");
            return false;
        }
        std::fclose(outFile);
        std::string text(line);
        port = static_cast<uint16_t>(std::stoi(text.substr(text.rfind(':') + 1)));
        logReader = std::thread([this, fd = err[0]] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
                for (ssize_t i = 0; i < n; ++i) logLines += buffer[i] == '\n';
                std::lock_guard lock(logMutex);
                // A chunk is appended whole, so the text can reach 1999 + 4096 = 6095 bytes.
                if (firstLog.size() < 2000) firstLog.append(buffer, static_cast<size_t>(n));
            }
            ::close(fd);
        });
        return true;
    }
    int stop() {
        if (pid <= 0) return 0;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // After waitpid, as the reader sees end of file only once the child's stderr is closed.
        if (logReader.joinable()) logReader.join();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

}  // namespace tablaro::bench

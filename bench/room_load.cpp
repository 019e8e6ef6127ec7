// Open-loop load of tablaro-roomd (a benchmark, not a test).
//
// The server runs in a child process (optionally pinned to cores of its own).
// Rooms of four WebSocket clients, spread over several generator threads, raise
// events on a fixed timetable: every member sends at its own steady pace, whether
// or not the earlier events have come back. The offered load is given in
// deliveries per second (one event to a room of four makes four deliveries, the
// sender's own copy included); a run sweeps several loads. An event carries the
// time it was due to be sent, so a late send counts into its latency:
// latency = time of delivery - time the event was due.
//
// Per offered load it prints the deliveries per second achieved, the latency
// percentiles, lost deliveries and errors, how late the generator sent (its
// own lag), the processor time the generator and the server used, in cores, and
// the deliveries achieved per core of server time; "busy" names the side that used
// nearly all the cores it may run on (gen: the generator is the limit).
// When the generator's lag grows or its threads are busy all the time, the
// generator is the limit, not the server.
//
// Every member checks what it gets: each sender's events in order without a gap,
// and at the end every member of a room has seen the same events in the same
// order (one total order per room). With --check a lost delivery fails the run.
//
//   bench_room_load --rooms 250 --rates 50000,100000,150000,200000
//   taskset -c 9-14 bench_room_load --server-cpus 8 --clients 6
//   bench_room_load --idle 19200 --idle-procs 6      (memory of idle joined connections)
#include <CLI/CLI.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/roomd_child.h"
#include "platform/rooms/wire.h"

using namespace tablaro::rooms;
using namespace tablaro::bench;
using Clock = std::chrono::steady_clock;

namespace {

// Measures a room server from outside: main() starts one as a child process or uses one already
// listening, then runs the load or the idle-memory mode. In the load mode each Generator has its
// own thread, epoll set and members. The main thread steers them through Control by filling in a
// Step and then publishing its index, and collects the samples from Results under a mutex. The
// closing order check reads the members only after the threads are joined. The idle mode uses the
// same Generator without that loop, in fresh processes of this program that talk to their parent
// over pipes.
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------------------
// A small WebSocket client over a plain non-blocking socket: the generator's
// cost per frame must stay far below the server's.

struct Socket {
    int fd = -1;
    std::string in;  // received bytes not yet parsed (from inPos)
    size_t inPos = 0;
    std::string out;  // bytes not yet written (from outPos)
    size_t outPos = 0;
    // The payload so far of a message that came split over several frames.
    std::string fragments;
    // State of the masking keys, stepped once for each frame sent.
    uint32_t mask = 0x9e3779b9;
    // True while epoll is asked to report that the socket can be written again.
    bool wantOut = false;
    // Set by fail(). The descriptor stays open, so its number cannot be given to another socket in
    // the meantime.
    bool closed = false;
};

// Queues one whole frame; nothing is written before flush(). WebSocket has three length forms: up
// to 125 in the second byte, up to 65535 as 126 and two bytes, beyond that 127 and eight bytes,
// high byte first. The top bit of the second byte marks a masked frame, so 300 bytes of payload
// begin with 0xFE, 0x01, 0x2C.
void appendFrame(Socket& s, uint8_t opcode, std::string_view payload) {
    std::string& o = s.out;
    o.push_back(static_cast<char>(0x80 | opcode));
    size_t n = payload.size();
    if (n < 126) {
        o.push_back(static_cast<char>(0x80 | n));
    } else if (n < 65536) {
        o.push_back(static_cast<char>(0x80 | 126));
        o.push_back(static_cast<char>(n >> 8));
        o.push_back(static_cast<char>(n & 0xFF));
    } else {
        o.push_back(static_cast<char>(0x80 | 127));
        for (int i = 7; i >= 0; --i) o.push_back(static_cast<char>((static_cast<uint64_t>(n) >> (8 * i)) & 0xFF));
    }
    // The protocol wants each client frame masked. One multiplication and one addition give the
    // next key cheaply.
    s.mask = s.mask * 1664525u + 1013904223u;
    uint8_t key[4];
    std::memcpy(key, &s.mask, 4);
    o.append(reinterpret_cast<const char*>(key), 4);
    size_t at = o.size();
    // The payload is copied into the queue first and masked there, which avoids a temporary
    // buffer.
    o.append(payload);
    for (size_t i = 0; i < n; ++i) o[at + i] = static_cast<char>(o[at + i] ^ key[i & 3]);
}

// Opcode 2 marks a binary message.
void send(Socket& s, const wire::ClientMessage& m) { appendFrame(s, 2, wire::encode(m)); }

// Parses the whole frames received; onMessage gets each binary message. False on
// a protocol fault or a close frame.
template <class F>
bool parseFrames(Socket& s, F&& onMessage) {
    for (;;) {
        // An incomplete frame leaves inPos at its first byte, so the next call starts the same
        // frame again with more data.
        size_t avail = s.in.size() - s.inPos;
        auto* p = reinterpret_cast<const uint8_t*>(s.in.data()) + s.inPos;
        if (avail < 2) break;
        if (p[1] & 0x80) return false;  // a server never masks
        uint64_t len = p[1] & 0x7F;
        size_t header = 2;
        // 126 and 127 are no lengths but announce one in the next two or eight bytes, which are
        // read only once they have arrived.
        if (len == 126) {
            if (avail < 4) break;
            len = (uint64_t(p[2]) << 8) | p[3];
            header = 4;
        } else if (len == 127) {
            if (avail < 10) break;
            len = 0;
            for (int i = 0; i < 8; ++i) len = (len << 8) | p[2 + i];
            header = 10;
        }
        // A frame over 16 MiB is refused on its header alone, before the buffer grows to hold it.
        if (len > (16u << 20)) return false;
        if (avail < header + len) break;
        uint8_t opcode = p[0] & 0x0F;
        bool fin = p[0] & 0x80;
        // Points into s.in without a copy. That holds because the loop does not change s.in;
        // trimming comes after it.
        std::string_view payload(reinterpret_cast<const char*>(p + header), static_cast<size_t>(len));
        s.inPos += header + static_cast<size_t>(len);
        if (opcode == 8) return false;
        if (opcode == 9) {
            // A ping is answered by a pong with the same payload. It is only queued and leaves
            // with the next flush().
            appendFrame(s, 10, payload);
            continue;
        }
        if (opcode == 10) continue;
        // Control frames were handled above, since they may come between the fragments of a
        // message. Opcode 0 continues a message begun earlier.
        if (opcode == 0 || !fin) {
            s.fragments.append(payload);
            if (fin) {
                onMessage(std::string_view(s.fragments));
                s.fragments.clear();
            }
            continue;
        }
        onMessage(payload);
    }
    // With everything parsed, clearing costs nothing. Otherwise the used front is cut off only
    // past 64 KiB, as each cut moves the remaining bytes.
    if (s.inPos == s.in.size()) {
        s.in.clear();
        s.inPos = 0;
    } else if (s.inPos > (1u << 16)) {
        s.in.erase(0, s.inPos);
        s.inPos = 0;
    }
    return true;
}

// Connects and upgrades (blocking), then leaves the socket non-blocking. -1 on failure.
int openWebSocket(uint16_t port, std::string& rest, std::string& why) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return why = std::string("socket: ") + std::strerror(errno), -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The handshake runs on a blocking socket. Ten seconds for each call keep a silent server from
    // holding up the set-up without end.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        why = std::string("connect: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    const std::string request =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        why = "handshake: send failed";
        ::close(fd);
        return -1;
    }
    std::string answer;
    char buffer[4096];
    size_t end;
    // The answer may come in pieces, so the loop reads on until the blank line that ends the
    // header.
    while ((end = answer.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            why = "handshake: no answer";
            ::close(fd);
            return -1;
        }
        answer.append(buffer, static_cast<size_t>(n));
    }
    if (answer.compare(0, 12, "HTTP/1.1 101") != 0) {
        why = "handshake: " + answer.substr(0, answer.find('\r'));
        ::close(fd);
        return -1;
    }
    // Frames may follow the header in the same read. The caller gets these bytes for its parser,
    // which would otherwise begin in the middle of the stream.
    rest = answer.substr(end + 4);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// ---------------------------------------------------------------------------
// The load.

constexpr uint8_t EVENT_CODE = 33;
// Ten seconds, well below the keep-alive of 60000 ms that the members announce in their Hello.
constexpr int64_t PING_EVERY_NS = 10'000'000'000;

struct Step {
    double rate = 0;  // deliveries per second offered
    // Times of nowNs(). Members send from start to end; samples count only from measureFrom on, so
    // what lies between is the warm-up.
    int64_t start = 0, measureFrom = 0, end = 0;
};

// Shared by the main thread and all generators. steps gets its full size before the first index is
// published, and each entry is filled in before its own index goes out, so the generators can read
// it without a lock. A step of -1 means that no load has begun.
struct Control {
    std::vector<Step> steps;
    std::atomic<int> step{-1};
    std::atomic<bool> quit{false};
    int roomSize = 4;
    int payloadInts = 4;
    int totalMembers = 0;
    // Counts every generator that is through with its set-up, including those that setupFailed
    // counts as well.
    std::atomic<int> ready{0};
    std::atomic<int> setupFailed{0};
};

struct Member {
    Socket sock;
    int room = 0;
    int globalIndex = 0;
    int32_t localId = -1;
    // The members of the room as this one knows them: the list received on joining, then one more
    // or less for each arrival or departure.
    int present = 0;
    bool welcomed = false;
    bool joined = false;
    // Timetable.
    int64_t next = INT64_MAX, period = 0, end = 0;
    // The next number to send. It is never reset between loads, so at the end it is the count of
    // all events this member raised.
    uint32_t seq = 0;
    int64_t lastPing = 0;
    // What it received: the next sequence number of each sender, and a running
    // hash of (sender, number) in the order of delivery.
    std::vector<std::pair<int32_t, uint32_t>> expected;
    uint64_t orderHash = 1469598103934665603ull;
    uint64_t received = 0;
};

// The generator adds to these lists at the end of a turn; the main thread empties them before a
// load and copies them after it.
struct Results {
    std::mutex m;
    std::vector<int64_t> latency;  // ns, counted events of the current step
    std::vector<int64_t> lag;      // ns a counted send was late
};

// Drives whole rooms from one thread. While the loop runs, other threads may touch only the
// atomics and results; the members, the window and the batches belong to the generator's own
// thread.
struct Generator {
    Control& control;
    uint16_t port;
    std::string prefix;
    std::vector<Member> members;
    Results results;
    std::atomic<uint64_t> sentCounted{0};     // counted events sent this step
    std::atomic<uint64_t> deliveredCounted{0};  // deliveries of counted events
    std::atomic<uint64_t> deliveredInWindow{0};  // any delivery inside the measured window
    std::atomic<uint64_t> orderFaults{0};
    std::atomic<uint64_t> errors{0};
    std::atomic<int> reported{0};
    int epfd = -1;
    // Starts equal to Control::step, so run() begins no load until the main thread publishes one.
    int currentStep = -1;
    // An empty window to begin with: no time is both at or after windowFrom and before windowTo.
    int64_t windowFrom = INT64_MAX, windowTo = INT64_MIN;
    // Collected during a turn without locking, then moved to results in one go.
    std::vector<int64_t> latencyBatch, lagBatch;

    Generator(Control& c, uint16_t p, std::string pre) : control(c), port(p), prefix(std::move(pre)) {}

    void report(const std::string& what) {
        // Each generator prints its first ten messages only, so a failing server does not flood
        // the output. The counters are not limited.
        if (reported++ < 10) std::fprintf(stderr, "generator: %s\n", what.c_str());
    }
    void fail(Member& m, const std::string& what) {
        // A member is lost only once, so one broken connection adds one error however often its
        // socket reports trouble.
        if (m.sock.closed) return;
        ++errors;
        report(what);
        m.sock.closed = true;
        ::epoll_ctl(epfd, EPOLL_CTL_DEL, m.sock.fd, nullptr);
    }

    // Updates the member from one server message. now is the time of the read, shared by all
    // messages that came with it.
    void onMessage(Member& m, std::string_view frame, int64_t now) {
        auto decoded = wire::decodeServer(frame);
        if (!decoded.message) {
            ++errors;
            report("undecodable frame: " + decoded.error);
            return;
        }
        auto& msg = *decoded.message;
        if (auto* e = std::get_if<wire::Event>(&msg)) {
            auto* a = std::get_if<std::vector<int32_t>>(&e->content);
            if (e->code != EVENT_CODE || !a || a->size() < 4) {
                ++errors;
                report("unexpected event");
                return;
            }
            int step = (*a)[0];
            // Puts the due time together from the halves written by raise(). The low one goes
            // through uint32_t so that its sign does not spread into the high half.
            int64_t due = (int64_t((*a)[1]) << 32) | uint32_t((*a)[2]);
            uint32_t seq = static_cast<uint32_t>((*a)[3]);
            auto it = std::find_if(m.expected.begin(), m.expected.end(),
                                   [&](auto& p) { return p.first == e->senderId; });
            // A sender seen for the first time must begin with number 0, so a lost first event is
            // noticed too.
            if (it == m.expected.end()) it = m.expected.emplace(m.expected.end(), e->senderId, 0u);
            if (seq != it->second) {
                if (orderFaults++ < 5)
                    report("member " + std::to_string(m.globalIndex) + " got event " + std::to_string(seq) +
                           " of sender " + std::to_string(e->senderId) + ", expected " + std::to_string(it->second));
            }
            // Goes on from the number that came, not from the one expected: if 9 comes instead of
            // 7, that is one fault, and 10 is expected next.
            it->second = seq + 1;
            // Multiplying after each XOR makes the result depend on the order, so members that got
            // the same events in another order differ, except for a chance collision. The sender
            // fills the upper 32 bits and the number the lower, so event 2 of sender 1 is not
            // taken for event 1 of sender 2.
            m.orderHash = (m.orderHash ^ ((uint64_t(uint32_t(e->senderId)) << 32) | seq)) * 1099511628211ull;
            ++m.received;
            if (now >= windowFrom && now < windowTo) ++deliveredInWindow;
            // Chosen by the due time, not by the arrival: an event of the running load that was
            // due after the warm-up counts even if it arrives after windowTo. The losses are
            // worked out from this count, while deliveredInWindow gives the throughput.
            if (step >= 0 && step == currentStep && due >= windowFrom) {
                ++deliveredCounted;
                latencyBatch.push_back(now - due);
            }
        } else if (std::get_if<wire::Welcome>(&msg)) {
            m.welcomed = true;
        } else if (auto* j = std::get_if<wire::JoinedRoom>(&msg)) {
            m.joined = true;
            m.localId = j->localId;
            m.present = static_cast<int>(j->members.size());
        } else if (std::get_if<wire::PlayerEntered>(&msg)) {
            ++m.present;
        } else if (std::get_if<wire::PlayerLeft>(&msg)) {
            --m.present;
        } else if (auto* err = std::get_if<wire::Error>(&msg)) {
            ++errors;
            report("service error: " + err->message);
        } else if (auto* f = std::get_if<wire::OperationFailed>(&msg)) {
            ++errors;
            report("operation failed: " + f->message);
        }
    }

    void readFrom(Member& m, int64_t now) {
        // One buffer of 256 KiB for each thread, shared by all its members, since the bytes are
        // copied into the member's own queue at once.
        static thread_local std::vector<char> buffer(1 << 18);
        for (;;) {
            ssize_t n = ::recv(m.sock.fd, buffer.data(), buffer.size(), 0);
            if (n > 0) {
                m.sock.in.append(buffer.data(), static_cast<size_t>(n));
                // A short read means that the socket is empty for now and saves a recv() that
                // would only say so. Data that comes later wakes epoll again, because the sockets
                // are level-triggered.
                if (static_cast<size_t>(n) < buffer.size()) break;
                continue;
            }
            if (n == 0) return fail(m, "member " + std::to_string(m.globalIndex) + ": server closed the connection");
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            if (errno == EINTR) continue;
            return fail(m, std::string("recv: ") + std::strerror(errno));
        }
        if (!parseFrames(m.sock, [&](std::string_view f) { onMessage(m, f, now); }))
            fail(m, "member " + std::to_string(m.globalIndex) + ": protocol fault or close frame");
    }

    // Writes until the queue is empty or the socket takes no more. In the second case epoll is
    // asked to report when writing is possible, and this is taken back once all is out; a writable
    // socket would otherwise wake the loop without pause.
    void flush(Member& m) {
        Socket& s = m.sock;
        while (s.outPos < s.out.size()) {
            ssize_t n = ::send(s.fd, s.out.data() + s.outPos, s.out.size() - s.outPos, MSG_NOSIGNAL);
            if (n > 0) {
                s.outPos += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            return fail(m, std::string("send: ") + std::strerror(errno));
        }
        bool pending = s.outPos < s.out.size();
        if (!pending) {
            s.out.clear();
            s.outPos = 0;
        } else if (s.outPos > (1u << 20)) {
            // The sent part is cut off only past 1 MiB, since each cut moves the bytes behind it.
            s.out.erase(0, s.outPos);
            s.outPos = 0;
        }
        // epoll is told only when the wish changes, which saves a system call on most writes.
        if (pending != s.wantOut) {
            s.wantOut = pending;
            epoll_event ev{};
            ev.events = EPOLLIN | (pending ? uint32_t(EPOLLOUT) : 0u);
            // The event carries the member's index, so members must not be reordered once the
            // sockets are registered.
            ev.data.u32 = static_cast<uint32_t>(&m - members.data());
            ::epoll_ctl(epfd, EPOLL_CTL_MOD, s.fd, &ev);
        }
    }

    // One turn of the loop: waits until a send is due or data comes (at most
    // maxWaitNs), reads, sends what is due, writes.
    void turn(int64_t maxWaitNs) {
        int64_t now = nowNs();
        int64_t due = INT64_MAX;
        for (auto& m : members) due = std::min(due, m.next);
        // An overdue send gives a negative difference, which becomes 0: epoll then only looks and
        // does not wait. Members with nothing to send have next at INT64_MAX, and maxWaitNs
        // decides.
        int64_t wait = std::clamp<int64_t>(due - now, 0, maxWaitNs);
        timespec ts{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
        epoll_event events[256];
        // Takes its limit in nanoseconds; whole milliseconds would be too coarse for the
        // timetable. If a signal interrupts it, n is -1 and the reading loop is skipped.
        int n = ::epoll_pwait2(epfd, events, 256, &ts, nullptr);
        now = nowNs();
        for (int i = 0; i < n; ++i) {
            Member& m = members[events[i].data.u32];
            if (m.sock.closed) continue;
            if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) readFrom(m, nowNs());  // stamped when read
            if (!m.sock.closed && (events[i].events & EPOLLOUT)) flush(m);
        }
        now = nowNs();
        for (auto& m : members) {
            if (m.sock.closed) continue;
            bool wrote = false;
            // Sends everything that has fallen due, however late, and stamps it with the due time.
            // A stall therefore shows as latency and not as a smaller load: with a period of 2 ms,
            // a stall of 10 ms is followed by about five events at once.
            while (m.next <= now && m.next < m.end) {
                int64_t at = m.next;
                raise(m, at);
                // Warm-up sends are left out. The upper end needs no test, since sending stops at
                // m.end.
                if (at >= windowFrom) {
                    ++sentCounted;
                    lagBatch.push_back(now - at);
                }
                m.next += m.period;
                wrote = true;
            }
            // Done with this load: the member no longer shortens the wait until beginStep() gives
            // it a new timetable.
            if (m.next >= m.end) m.next = INT64_MAX;
            if (now - m.lastPing > PING_EVERY_NS) {
                send(m.sock, wire::Ping{});
                m.lastPing = now;
                wrote = true;
            }
            // Also sends what the parser queued, such as pongs. With wantOut set the socket is
            // known to be full, and epoll will say when to go on.
            if ((wrote || m.sock.outPos < m.sock.out.size()) && !m.sock.wantOut) flush(m);
        }
        if (!latencyBatch.empty() || !lagBatch.empty()) {
            // The lock is taken once a turn instead of once a sample, and not at all when there is
            // nothing to hand over.
            std::lock_guard lock(results.m);
            results.latency.insert(results.latency.end(), latencyBatch.begin(), latencyBatch.end());
            results.lag.insert(results.lag.end(), lagBatch.begin(), lagBatch.end());
            latencyBatch.clear();
            lagBatch.clear();
        }
    }

    // Runs the loop until done(m) holds for every member (false on a lost member or after a minute).
    template <class F>
    bool waitFor(F done) {
        auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            bool all = true;
            for (auto& m : members) {
                if (m.sock.closed) return false;
                all = all && done(m);
            }
            if (all) return true;
            // Waits 10 ms at most, so the condition and the deadline are looked at regularly even
            // without traffic.
            turn(10'000'000);
        }
        report("timed out waiting for the members");
        return false;
    }

    // Queues one event of member m, due at `due` (its first four numbers: load step,
    // due time, sequence number; then padding up to the payload size).
    void raise(Member& m, int64_t due) {
        // payloadInts is at least 4 by the range of its option, so the four writes below stay
        // inside the list.
        std::vector<int32_t> content(static_cast<size_t>(control.payloadInts), 0);
        content[0] = currentStep;
        content[1] = static_cast<int32_t>(due >> 32);
        content[2] = static_cast<int32_t>(due & 0xFFFFFFFF);
        content[3] = static_cast<int32_t>(m.seq++);
        wire::RaiseEvent event;
        event.code = EVENT_CODE;
        event.content = std::move(content);
        send(m.sock, event);
    }

    // Connects the members one after another, waits for all welcomes and only then joins the
    // rooms. firstIndex must be a multiple of the room size, because the room names are counted
    // from it: a generator whose first member is 252 begins with room 252 / 4 = 63. This keeps
    // generators that share a prefix out of each other's rooms.
    bool setUp(int firstIndex, int rooms) {
        epfd = ::epoll_create1(EPOLL_CLOEXEC);
        int size = control.roomSize;
        // The full size is set at once, before the indexes are handed to epoll.
        members.resize(static_cast<size_t>(rooms) * size);
        for (size_t i = 0; i < members.size(); ++i) {
            Member& m = members[i];
            m.globalIndex = firstIndex + static_cast<int>(i);
            m.room = static_cast<int>(i) / size;
            std::string why;
            m.sock.fd = openWebSocket(port, m.sock.in, why);
            if (m.sock.fd < 0) {
                report(why);
                return false;
            }
            // Gives each member its own sequence of masking keys.
            m.sock.mask ^= static_cast<uint32_t>(m.globalIndex) * 2654435761u;
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u32 = static_cast<uint32_t>(i);
            ::epoll_ctl(epfd, EPOLL_CTL_ADD, m.sock.fd, &ev);
            wire::Hello hello;
            hello.gameVersion = "load";
            hello.keepAliveMs = 60000;
            send(m.sock, hello);
            m.lastPing = nowNs();
            flush(m);
        }
        if (!waitFor([](Member& m) { return m.welcomed; })) return false;
        for (auto& m : members) {
            // Whoever comes first creates the room, so the members need not wait for one another.
            wire::JoinOrCreateRoom join;
            join.name = prefix + std::to_string(firstIndex / size + m.room);
            join.options.maxPlayers = size;
            join.profile.nickName = "load" + std::to_string(m.globalIndex);
            send(m.sock, join);
            flush(m);
        }
        // Waits for full rooms: an event raised while a seat is empty would make fewer deliveries
        // than the loss count expects.
        return waitFor([&](Member& m) { return m.joined && m.present == size; });
    }

    void beginStep(int index) {
        const Step& s = control.steps[static_cast<size_t>(index)];
        currentStep = index;
        windowFrom = s.measureFrom;
        windowTo = s.end;
        if (s.rate <= 0) return;
        // Each member sends rate / (room size * members) events a second, the
        // members' timetables spread evenly over one period.
        double period = 1e9 * control.roomSize * control.totalMembers / s.rate;
        for (auto& m : members) {
            // At least 1 ns, or the catch-up loop in turn() would never move forward.
            m.period = std::max<int64_t>(1, static_cast<int64_t>(period));
            // globalIndex runs through the members of all generators, so the threads do not send
            // in bursts together. With 1000 members and a period of 40 ms, member 500 starts 20 ms
            // after member 0.
            m.next = s.start + static_cast<int64_t>(period * m.globalIndex / control.totalMembers);
            m.end = s.end;
        }
    }

    void run(int firstIndex, int rooms) {
        if (!setUp(firstIndex, rooms)) ++control.setupFailed;
        // Counted after a failed set-up as well, since runLoad() waits for every generator before
        // it looks for failures.
        ++control.ready;
        while (!control.quit.load(std::memory_order_acquire)) {
            // Pairs with the release store in runLoad(): whoever sees the new index also sees the
            // Step filled in before it.
            int step = control.step.load(std::memory_order_acquire);
            if (step != currentStep) beginStep(step);
            // The limit of 20 ms bounds how late a new load or the end is noticed when nothing
            // else happens.
            turn(20'000'000);
        }
        for (auto& m : members) {
            if (m.sock.fd >= 0) ::close(m.sock.fd);
        }
        ::close(epfd);
    }
};

// Nearest rank in nanoseconds, returned in milliseconds, 0 for an empty list. With 1001 samples
// and p = 0.99, k = floor(990 + 0.5) = 990. The list is reordered in place.
double percentileMs(std::vector<int64_t>& v, double p) {
    if (v.empty()) return 0;
    size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return static_cast<double>(v[k]) / 1e6;
}

// User and system time of the whole process, so the main thread's share is included with the
// generators'.
double cpuSecondsSelf() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// User and system time of another process, 0 if there is no pid or its stat file cannot be read.
double cpuSecondsOf(pid_t pid) {
    if (pid <= 0) return 0;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (text.empty()) return 0;
    // The command name in the second field may itself hold spaces and brackets, so splitting
    // starts behind the last closing one, at the third field. Fields 3 to 13 are skipped; 14 and
    // 15 are the user and system time in clock ticks.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::vector<std::string> serverArgs(int connections, int rooms, const std::string& extra) {
    // Lifts the server's limits above what the clients need, with 100 connections and rooms to
    // spare, so that the run measures its speed and not its limits.
    std::vector<std::string> args = {"--max-connections", std::to_string(connections + 100),
                                     "--max-rooms", std::to_string(rooms + 100),
                                     "--max-connections-per-address", "0",
                                     "--event-rate", "1000000000", "--event-burst", "1000000000",
                                     "--max-backlog-bytes", std::to_string(256 << 20)};
    // Split at white space only; quotes have no meaning here. These words come last, after the
    // arguments set above.
    std::istringstream words(extra);
    for (std::string w; words >> w;) args.push_back(w);
    return args;
}

// The I/O threads asked of the server in its extra arguments (--threads N), 0 if none.
int threadsIn(const std::string& extra) {
    std::istringstream words(extra);
    for (std::string w; words >> w;) {
        // Accepts both --threads 4 and --threads=4; in the second form the number starts after the
        // ten characters of --threads=.
        if (w == "--threads" && words >> w) return std::atoi(w.c_str());
        if (w.rfind("--threads=", 0) == 0) return std::atoi(w.c_str() + 10);
    }
    return 0;
}

struct LoadOptions {
    int rooms = 250;
    int roomSize = 4;
    int payloadInts = 4;
    int clients = 4;
    // main() replaces this list with the one parsed from --rates.
    std::vector<double> rates{20000, 50000, 100000, 150000, 200000};
    double seconds = 3;
    double warmup = 1;
    double drain = 5;
    bool check = false;
};

int runLoad(const LoadOptions& o, uint16_t port, pid_t serverPid, int serverThreads) {
    Control control;
    control.roomSize = o.roomSize;
    control.payloadInts = o.payloadInts;
    control.totalMembers = o.rooms * o.roomSize;
    // A room is never split between threads, so more threads than rooms would have nothing to do.
    int threads = std::min(o.clients, o.rooms);
    std::vector<std::unique_ptr<Generator>> gens;
    std::vector<std::thread> pool;
    int firstRoom = 0;
    for (int t = 0; t < threads; ++t) {
        // The rooms left over go one each to the first threads: 250 rooms on four threads make 63,
        // 63, 62 and 62.
        int rooms = o.rooms / threads + (t < o.rooms % threads ? 1 : 0);
        gens.push_back(std::make_unique<Generator>(control, port, "load-"));
        // first and rooms are copied into the lambda because the loop goes on changing them. The
        // generator is held by pointer, so it stays in place when gens grows.
        pool.emplace_back([g = gens.back().get(), first = firstRoom * o.roomSize, rooms] { g->run(first, rooms); });
        firstRoom += rooms;
    }
    while (control.ready.load() < threads) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // After a failed set-up the loads are skipped, but the code still runs on to the quit flag and
    // the joins, as the threads must be ended.
    bool ok = control.setupFailed.load() == 0;
    if (!ok) std::fprintf(stderr, "set-up failed\n");

    std::printf("rooms=%d of %d, members=%d, generator threads=%d, %.1f s measured per load after %.1f s warm-up\n",
                o.rooms, o.roomSize, control.totalMembers, threads, o.seconds, o.warmup);
    std::printf("loads in deliveries/s (one event = %d deliveries); latency = delivery - due time of the send\n",
                o.roomSize);
    // The cores each side may run on: a side using nearly all of them is the limit.
    auto coresOf = [](pid_t pid) {
        cpu_set_t set;
        return ::sched_getaffinity(pid, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    };
    // A thread fills one core at most, so the smaller of threads and permitted cores is the real
    // ceiling. The server's --threads is used in the same way below.
    const double genCores = std::min(threads, coresOf(0));
    double srvCores = serverPid > 0 ? coresOf(serverPid) : 0;
    if (serverThreads > 0) srvCores = std::min<double>(srvCores, serverThreads);
    std::printf("generator may use %.0f cores%s%.0f\n", genCores, serverPid > 0 ? ", server " : "",
                serverPid > 0 ? srvCores : 0.0);
    std::printf("%10s %10s %10s %8s %8s %8s %8s %8s %6s %9s %9s %8s %8s %12s %6s\n", "offered", "events/s", "achieved",
                "p50_ms", "p90_ms", "p99_ms", "max_ms", "lost", "errors", "lag99_ms", "lagmax_ms", "gen_cpu", "srv_cpu",
                "per_srv_core", "busy");
    // Sized while Control::step is still -1, so no generator is reading the list yet.
    control.steps.resize(o.rates.size());
    uint64_t totalLost = 0;
    bool emptyStep = false;
    for (size_t i = 0; ok && i < o.rates.size(); ++i) {
        Step& s = control.steps[i];
        s.rate = o.rates[i];
        // Starts 100 ms ahead. A generator may sleep up to 20 ms before it sees the new index, so
        // the first sends are not late from the outset.
        s.start = nowNs() + 100'000'000;
        s.measureFrom = s.start + static_cast<int64_t>(o.warmup * 1e9);
        s.end = s.measureFrom + static_cast<int64_t>(o.seconds * 1e9);
        for (auto& g : gens) {
            g->sentCounted = 0;
            g->deliveredCounted = 0;
            g->deliveredInWindow = 0;
            std::lock_guard lock(g->results.m);
            g->results.latency.clear();
            g->results.lag.clear();
        }
        uint64_t errorsBefore = 0;
        // The error counts run on through all loads; the difference before and after gives those
        // of this one.
        for (auto& g : gens) errorsBefore += g->errors + g->orderFaults;
        control.step.store(static_cast<int>(i), std::memory_order_release);
        // nowNs() counts on the same steady clock, so its value can be turned back into a time
        // point. The processor times are read at both ends of the window, which leaves the warm-up
        // out.
        std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(s.measureFrom)));
        double gen0 = cpuSecondsSelf(), srv0 = cpuSecondsOf(serverPid);
        std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(s.end)));
        double gen1 = cpuSecondsSelf(), srv1 = cpuSecondsOf(serverPid);
        // Wait for the counted events still on their way.
        auto sum = [&](auto field) {
            uint64_t n = 0;
            for (auto& g : gens) n += ((*g).*field).load();
            return n;
        };
        auto drainUntil = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.drain));
        uint64_t expected = 0, got = 0;
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Both sums are taken anew in each round, because a generator that is behind may still
            // be sending.
            expected = sum(&Generator::sentCounted) * static_cast<uint64_t>(o.roomSize);
            got = sum(&Generator::deliveredCounted);
        } while (got < expected && Clock::now() < drainUntil);
        // The counters rise during a turn, but the samples reach Results only at its end. The
        // pause lets the last batches arrive before they are copied.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        got = sum(&Generator::deliveredCounted);
        std::vector<int64_t> latency, lag;
        for (auto& g : gens) {
            std::lock_guard lock(g->results.m);
            latency.insert(latency.end(), g->results.latency.begin(), g->results.latency.end());
            lag.insert(lag.end(), g->results.lag.begin(), g->results.lag.end());
        }
        uint64_t errors = 0;
        for (auto& g : gens) errors += g->errors + g->orderFaults;
        errors -= errorsBefore;
        // The numbers are unsigned, so a plain difference would wrap round if got were larger.
        uint64_t lost = expected > got ? expected - got : 0;
        // A load without a single counted event has no losses either; --check needs this mark to
        // tell it from a good one.
        emptyStep = emptyStep || expected == 0;
        totalLost += lost;
        double window = static_cast<double>(s.end - s.measureFrom) / 1e9;
        // Counts by arrival: late warm-up events that come inside the window are included, and
        // what arrives after it is not.
        double achieved = static_cast<double>(sum(&Generator::deliveredInWindow)) / window;
        double serverCores = serverPid > 0 ? (srv1 - srv0) / window : 0.0;
        double generatorCores = (gen1 - gen0) / window;
        // Which side was busy all the time (95 % of the cores it may use).
        bool genBusy = generatorCores >= 0.95 * genCores, srvBusy = srvCores > 0 && serverCores >= 0.95 * srvCores;
        const char* busy = genBusy && srvBusy ? "both" : genBusy ? "gen" : srvBusy ? "srv" : "-";
        double lag99 = percentileMs(lag, 0.99), lagMax = percentileMs(lag, 1.0);
        std::printf("%10.0f %10.0f %10.0f %8.3f %8.3f %8.3f %8.3f %8llu %6llu %9.3f %9.3f %8.2f %8.2f %12.0f %6s\n",
                    s.rate, s.rate / o.roomSize, achieved, percentileMs(latency, 0.5), percentileMs(latency, 0.9),
                    percentileMs(latency, 0.99), percentileMs(latency, 1.0), static_cast<unsigned long long>(lost),
                    static_cast<unsigned long long>(errors), lag99, lagMax, generatorCores, serverCores,
                    serverCores > 0 ? achieved / serverCores : 0.0, busy);
        std::fflush(stdout);
    }
    control.quit.store(true, std::memory_order_release);
    // Once the threads have ended, their members can be read without a lock.
    for (auto& t : pool) t.join();

    // One total order per room: every member saw every event of its room (all
    // loads, warm-ups included), each sender's in order, all in the same order.
    uint64_t rooms = 0, disagreeing = 0, incomplete = 0, errors = 0, events = 0;
    for (auto& g : gens) {
        errors += g->errors + g->orderFaults;
        // setUp() lays the members out room by room, so a step of roomSize goes from room to room.
        for (size_t i = 0; i < g->members.size(); i += static_cast<size_t>(o.roomSize)) {
            ++rooms;
            uint64_t raised = 0;
            // What each member of the room should have received in all: if four members raised 100
            // events each, that is 400.
            for (int k = 0; k < o.roomSize; ++k) raised += g->members[i + static_cast<size_t>(k)].seq;
            events += raised;
            bool same = true, whole = true;
            for (int k = 0; k < o.roomSize; ++k) {
                auto& a = g->members[i];
                auto& b = g->members[i + static_cast<size_t>(k)];
                same = same && a.received == b.received && a.orderHash == b.orderHash;
                // Kept apart from same: if all members miss the same event, they agree on the
                // order and the room is still incomplete.
                whole = whole && b.received == raised;
            }
            disagreeing += !same;
            incomplete += !whole;
        }
    }
    std::printf("check: %llu events raised; rooms whose members saw one order: %llu of %llu; rooms where a member "
                "missed events: %llu; lost deliveries (measured) %llu, errors %llu\n",
                static_cast<unsigned long long>(events), static_cast<unsigned long long>(rooms - disagreeing),
                static_cast<unsigned long long>(rooms), static_cast<unsigned long long>(incomplete),
                static_cast<unsigned long long>(totalLost), static_cast<unsigned long long>(errors));
    if (o.check && (events == 0 || emptyStep)) {
        std::printf("check: a load sent nothing\n");
        ok = false;
    }
    // Errors and order faults fail every run, missing deliveries only one with --check.
    bool good = ok && errors == 0 && disagreeing == 0 && (!o.check || (totalLost == 0 && incomplete == 0));
    return good ? 0 : 1;
}

// --- idle joined connections: clients in several processes, server memory sampled

// A client process of --idle: seats its rooms, says so on standard output, then
// stays connected until its standard input closes.
int idleChild(uint16_t port, int index, int rooms, int roomSize, int payloadInts, int events, bool burst) {
    // In this mode standard output carries one byte to the parent and standard input only tells
    // the end. Messages must go to standard error, or the parent would read them as the answer.
    const int readyFd = 1, stopFd = 0;
    Control control;
    control.roomSize = roomSize;
    control.payloadInts = payloadInts;
    control.totalMembers = rooms * roomSize;
    // Each process numbers its members from 0, so its index in the prefix keeps the rooms of the
    // processes apart.
    Generator g(control, port, "idle-" + std::to_string(index) + "-");
    bool ok = g.setUp(0, rooms);
    if (ok && events > 0) {
        // Some traffic first, so what the server keeps after use shows too: rounds
        // of one event from every member, each round seen by all before the next;
        // or (burst) all of them at once.
        if (burst) {
            // No load has begun, so the events carry step -1 and stay out of the latency figures.
            for (auto& m : g.members) {
                for (int e = 0; e < events; ++e) g.raise(m, nowNs());
                g.flush(m);
            }
            const uint64_t all = static_cast<uint64_t>(events) * static_cast<uint64_t>(roomSize);
            ok = g.waitFor([&](Member& m) { return m.received == all; });
        }
        for (int e = 1; ok && !burst && e <= events; ++e) {
            for (auto& m : g.members) {
                g.raise(m, nowNs());
                g.flush(m);
            }
            // received is never reset, so the goal grows with the rounds: after round 3 in rooms
            // of 4, each member must have 12 events.
            const uint64_t all = static_cast<uint64_t>(e) * static_cast<uint64_t>(roomSize);
            ok = g.waitFor([&](Member& m) { return m.received == all; });
        }
        ok = ok && g.errors == 0 && g.orderFaults == 0;
    }
    // The parent waits for this byte in both cases. After a '0' the process still runs on until
    // its input closes.
    char c = ok ? '1' : '0';
    if (::write(readyFd, &c, 1) != 1) return 2;
    // Stay connected (answering, pinging) until the parent closes the pipe.
    epoll_event ev{};
    ev.events = EPOLLIN;
    // Marks the pipe among the epoll events; member indexes are far smaller.
    ev.data.u32 = UINT32_MAX;
    ::epoll_ctl(g.epfd, EPOLL_CTL_ADD, stopFd, &ev);
    for (;;) {
        epoll_event events[64];
        // Wakes at least once a second, so that the pings go out on time even on silent
        // connections.
        int n = ::epoll_wait(g.epfd, events, 64, 1000);
        int64_t now = nowNs();
        bool stop = false;
        for (int i = 0; i < n; ++i) {
            // Nothing has to be written to the pipe: when the parent closes its end, epoll reports
            // the hang-up without being asked for it.
            if (events[i].data.u32 == UINT32_MAX) {
                stop = true;
                continue;
            }
            Member& m = g.members[events[i].data.u32];
            if (!m.sock.closed && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) g.readFrom(m, now);
            if (!m.sock.closed && (events[i].events & EPOLLOUT)) g.flush(m);
        }
        if (stop) break;
        for (auto& m : g.members) {
            if (!m.sock.closed && now - m.lastPing > PING_EVERY_NS) {
                send(m.sock, wire::Ping{});
                m.lastPing = now;
                g.flush(m);
            }
        }
    }
    uint64_t closed = 0;
    for (auto& m : g.members) closed += m.sock.closed;
    return ok && closed == 0 && g.errors == 0 ? 0 : 1;
}

int runIdle(const std::string& self, int connections, int procs, int roomSize, int payloadInts, int events,
            bool burst, double holdSeconds, uint16_t port, pid_t serverPid) {
    // Both divisions round down, so fewer connections than asked for may be opened: 100 over 3
    // processes in rooms of 4 give 8 rooms each, 96 connections in all.
    int perProc = (connections / procs) / roomSize;  // rooms per process
    std::printf("idle joined connections: %d processes x %d rooms of %d, server pid %d; each member first raised %d "
                "events of %d numbers%s\n",
                procs, perProc, roomSize, int(serverPid), events, payloadInts, burst ? " at once" : ", in rounds");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Taken after half a second of rest and before any client connects; the later figures are
    // differences from it.
    long base = rssKib(serverPid);
    std::printf("%12s %10s %14s\n", "connections", "rss_kib", "kib_per_conn");
    std::printf("%12d %10ld %14s\n", 0, base, "-");
    struct Child {
        pid_t pid;
        int stopFd;
    };
    std::vector<Child> children;
    // The memory after the first process is seated, -1 until then. The summary uses it to leave
    // fixed costs out.
    long first = -1;
    int firstConns = 0, open = 0;
    bool ok = true;
    for (int p = 0; p < procs && ok; ++p) {
        // Each client process is this program again (a fresh process, not a fork of
        // a threaded one), with its own descriptor limit.
        int ready[2], stop[2];
        // The close-on-exec flag keeps a later child from inheriting the pipe ends of an earlier
        // one. With a copy of its stop pipe still open, that child would never see the end. dup2()
        // gives descriptors 0 and 1 without the flag, so they survive execv().
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) return 1;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(stop[0], 0);
            ::dup2(ready[1], 1);
            std::vector<std::string> args = {self, "--port", std::to_string(port), "--room-size",
                                             std::to_string(roomSize), "--idle-child", std::to_string(p),
                                             "--idle-child-rooms", std::to_string(perProc), "--payload-ints",
                                             std::to_string(payloadInts), "--idle-events", std::to_string(events)};
            if (burst) args.push_back("--idle-burst");
            std::vector<char*> argv;
            // The pointers refer to the texts in args, which must stay unchanged until execv().
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(self.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        char c = 0;
        // The parent has closed its own copy of the writing end, so a child that dies early makes
        // read() return 0 instead of blocking.
        ok = ::read(ready[0], &c, 1) == 1 && c == '1';
        ::close(ready[0]);
        // Noted even if the child reported a failure, so that it is stopped and waited for below
        // like the others.
        children.push_back({pid, stop[1]});
        if (!ok) {
            std::fprintf(stderr, "client process %d could not seat its connections\n", p);
            break;
        }
        open += perProc * roomSize;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        long rss = rssKib(serverPid);
        if (first < 0) first = rss, firstConns = open;
        std::printf("%12d %10ld %14.2f\n", open, rss, static_cast<double>(rss - base) / open);
        std::fflush(stdout);
    }
    long last = rssKib(serverPid);
    if (ok && holdSeconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(holdSeconds));
        long held = rssKib(serverPid);
        std::printf("after %.0f s idle: rss %ld KiB (%+ld KiB)\n", holdSeconds, held, held - last);
        // With a hold, the summary uses the sample taken after it.
        last = held;
    }
    // All pipes are closed before the first wait, so the processes shut down side by side.
    for (auto& c : children) ::close(c.stopFd);
    int failedChildren = 0;
    for (auto& c : children) {
        int status = 0;
        ::waitpid(c.pid, &status, 0);
        // A process ended by a signal counts as failed too, not only one with another exit code.
        failedChildren += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Needs a second process, or the last division would be by zero. For a base of 10000 KiB,
    // 30000 at 3200 connections and 110000 at 19200, the figures are 100000 / 19200 = 5.21 and
    // 80000 / 16000 = 5.00 KiB each.
    if (ok && open > firstConns) {
        std::printf("summary: %d idle joined connections; server rss %+ld KiB over them: %.2f KiB each; "
                    "%.2f KiB each from %d to %d (fixed costs left out); client processes failed: %d\n",
                    open, last - base, static_cast<double>(last - base) / open,
                    static_cast<double>(last - first) / (open - firstConns), firstConns, open, failedChildren);
    }
    return ok && failedChildren == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Open-loop load of tablaro-roomd (loopback): rooms of members raising events on a fixed timetable"};
    LoadOptions o;
    std::string rates = "20000,50000,100000,150000,200000";
    // By default the server binary is looked for in the directory of this program, wherever it is
    // started from.
    std::string roomd = (std::filesystem::canonical("/proc/self/exe").parent_path() / "tablaro-roomd").string();
    std::string serverCpus, serverExtra;
    int port = 0;
    int idle = 0, idleProcs = 4, idleEvents = 0;
    bool idleBurst = false;
    double idleHold = 5;
    app.add_option("--rooms", o.rooms, "rooms")->capture_default_str()->check(CLI::Range(1, 5000));
    app.add_option("--room-size", o.roomSize, "members of a room")->capture_default_str()->check(CLI::Range(1, 64));
    app.add_option("--clients", o.clients, "generator threads (each drives whole rooms)")
        ->capture_default_str()->check(CLI::Range(1, 64));
    app.add_option("--rates", rates, "offered loads, deliveries per second, comma-separated")->capture_default_str();
    app.add_option("--seconds", o.seconds, "measured seconds per load")->capture_default_str()->check(CLI::Range(0.1, 600.0));
    app.add_option("--warmup", o.warmup, "seconds of load before measuring")->capture_default_str()->check(CLI::Range(0.0, 60.0));
    app.add_option("--drain", o.drain, "most seconds to wait for deliveries after a load")->capture_default_str();
    app.add_flag("--check", o.check, "fail when a delivery is missing (besides order faults and errors)");
    app.add_option("--roomd", roomd, "the tablaro-roomd binary")->capture_default_str();
    app.add_option("--server-cpus", serverCpus, "cores for the server process, e.g. 8 or 8-11");
    app.add_option("--server-args", serverExtra, "further arguments for tablaro-roomd, e.g. \"--threads 4\"");
    app.add_option("--port", port, "use the tablaro-roomd already listening on this loopback port");
    app.add_option("--idle", idle, "instead of load: this many idle joined connections; prints the server's memory");
    app.add_option("--idle-procs", idleProcs, "client processes for --idle")->capture_default_str()->check(CLI::Range(1, 64));
    app.add_option("--idle-events", idleEvents,
                   "rounds of one event from every idle member (each seen by all) before they idle")
        ->capture_default_str()->check(CLI::Range(0, 100000));
    app.add_flag("--idle-burst", idleBurst, "with --idle-events: every member raises all its events at once");
    app.add_option("--payload-ints", o.payloadInts, "numbers in each event (4 carry the check; more are padding)")
        ->capture_default_str()->check(CLI::Range(4, 16000));
    app.add_option("--idle-hold", idleHold, "seconds the idle connections are held before the last sample")
        ->capture_default_str();
    int childIndex = -1, childRooms = 0;
    // An empty group name hides an option from the help. runIdle() gives these two to the
    // processes it starts.
    app.add_option("--idle-child", childIndex)->group("");
    app.add_option("--idle-child-rooms", childRooms)->group("");
    CLI11_PARSE(app, argc, argv);
    ::signal(SIGPIPE, SIG_IGN);
    // Comes before the branch for the client processes, since each of them holds many sockets of
    // its own.
    raiseFileLimit();
    if (childIndex >= 0)
        return idleChild(static_cast<uint16_t>(port), childIndex, childRooms, o.roomSize, o.payloadInts, idleEvents,
                         idleBurst);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    o.rates.clear();
    std::stringstream list(rates);
    for (std::string r; std::getline(list, r, ',');) {
        // atof() gives 0 for a text without a number, so words are refused together with zero and
        // negative rates.
        double v = std::atof(r.c_str());
        if (v <= 0) return std::fprintf(stderr, "bad rate %s\n", r.c_str()), 2;
        o.rates.push_back(v);
    }

    RoomdChild server;
    pid_t serverPid = -1;
    // Without --port the program starts its own server and learns the port from it. Otherwise
    // serverPid stays -1, and the load table shows 0 for the server's processor time.
    if (port == 0) {
        int connections = idle > 0 ? idle : o.rooms * o.roomSize;
        // One room more than the division gives, which covers a remainder.
        if (!server.start(roomd, serverArgs(connections, connections / o.roomSize + 1, serverExtra), serverCpus))
            return 1;
        port = server.port;
        serverPid = server.pid;
        std::printf("tablaro-roomd pid %d on port %d%s%s%s%s\n", int(serverPid), port,
                    serverCpus.empty() ? "" : ", cores ", serverCpus.c_str(), serverExtra.empty() ? "" : ", ",
                    serverExtra.c_str());
        std::fflush(stdout);
    }
    int rc = idle > 0 ? runIdle(self, idle, idleProcs, o.roomSize, o.payloadInts, idleEvents, idleBurst, idleHold,
                                static_cast<uint16_t>(port), serverPid)
                      : runLoad(o, static_cast<uint16_t>(port), serverPid, threadsIn(serverExtra));
    // Only a server started here is stopped; one that was already running is left alone.
    if (serverPid > 0) {
        int exit = server.stop();
        std::lock_guard lock(server.logMutex);
        std::printf("server exit %d, log lines %llu\n", exit, static_cast<unsigned long long>(server.logLines.load()));
        if (server.logLines > 1) std::printf("server log (start):\n%s", server.firstLog.c_str());
    }
    return rc;
}

// An outside load generator for the relay and for plain forwarders of the
// same shape (Boost.Beast's websocket, Node.js ws): raw non-blocking sockets
// on epoll, one loop per thread, no Qt event loop. Each server runs as a child
// process; its CPU and memory come from /proc.
//
// Figures: peak frames a second (closed loop, a window per sender) with the
// server's CPU per frame; p50/p99/p999 open-loop at a sixth and a half of the
// peak (or at --rate); sign-ins a second, --concurrent at a time; RSS per idle
// signed-in socket at --idle sockets.
//
// Run: relay_load [--servers relay-one,relay,beast] [--pairs 100] [--size 64]
//      [--window 32] [--threads 4] [--secs 3] [--rate N,M] [--concurrent 16]
//      [--idle 190] [--idle-burst N] [--spin 1] [--only peak,paced,signins,idle]
// Servers: relay (its send threads as the listener chooses), relay-one (the
// relay with every socket sending on the hub's thread), beast (the Beast
// forwarder, one thread), node (bench/relay/node_forwarder, which needs its
// `ws` package installed). An unknown option or server prints the usage and
// exits with 2.
// Latency is measured from each frame's scheduled send time, so a stalled
// server is not hidden by a sender that waited for it; paced runs poll without
// sleeping (--spin 0 to sleep), so this side's wake-ups add no delay. On
// stderr: how late the sends left, and how long the server waited for a CPU.
// RELAY_LOAD_SERVER=<bench_relay binary> runs another build of the relay.

#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/p256.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Each chosen server is started as a child process, loaded over loopback websockets, and turned
// into a Figures record that main prints and compares. ServerProcess owns the child and reads its
// /proc entries; forward, signIns and idleMemory each build Loops, run them and fill their part of
// the record. In a Loop, epoll events walk every Conn from TCP connect through upgrade and sign-in
// to Open, and only then may sendDirect be used on it. A Loop and its counters belong to one
// thread while onThreads runs, and the totals are gathered through atomics or after the join.
extern char **environ;

namespace {

using quorvel::relay::Hub;
using quorvel::relay::P256;

#ifdef RELAY_LOAD_BEAST_SERVER
const char *const kBeastServer = RELAY_LOAD_BEAST_SERVER;
#else
const char *const kBeastServer = ""; // built without Beast's websocket headers
#endif

// main checks --servers and --only against these two lists. A new server name also needs its own
// branch in the ServerProcess constructor, whose last else starts node.
const char *const kServerKinds[] = {"relay", "relay-one", "beast", "node"};
const char *const kFigureKinds[] = {"peak", "paced", "signins", "idle"};

// The relay in any of its set-ups.
bool isRelay(const std::string &kind)
{
    // rfind with position 0 can match only at the start, so "relay" and "relay-one" both pass. The
    // answer picks the program to spawn and also the sign-in handshake in _read.
    return kind.rfind("relay", 0) == 0;
}

int64_t nowNs()
{
    // The steady clock does not jump when the wall time is set. Stamps taken in one thread can be
    // subtracted in another, as paced frames are stamped from a t0 that the main thread computed.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- the server process ----

struct ServerProcess {
    std::string kind;
    pid_t pid = -1;
    // Stays 0 when the child could not be started or printed no number; main takes 0 as "did not
    // start" and skips that server.
    int port = 0;

    explicit ServerProcess(const std::string &k) : kind(k)
    {
        std::vector<std::string> args;
        // RELAY_LOAD_SERVER names another relay server binary (a build to compare).
        const char *other = std::getenv("RELAY_LOAD_SERVER");
        if (isRelay(kind))
            args = {other && *other ? other : RELAY_LOAD_RELAY_SERVER, "--serve-relay"};
        else if (kind == "beast")
            args = {kBeastServer};
        else
            args = {"node", std::string(RELAY_LOAD_NODE_DIR) + "/forwarder.js"};
        if (args[0].empty())
            return;
        // The child gets its environment from environ, so the variable is set in this process just
        // for the spawn and removed right after. Left in place, it would also reach a "relay"
        // server started later.
        if (kind == "relay-one")
            setenv("RELAY_BENCH_SENDERS", "0", 1);
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        // The pointers refer to the strings in args, which must stay unchanged until the spawn
        // call returns. The list ends in a null pointer, as exec requires.
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The p variant searches PATH, which the bare name "node" relies on.
        if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        if (kind == "relay-one")
            unsetenv("RELAY_BENCH_SENDERS");
        // This side's copy of the write end must go before the read loop. While it is open, a
        // child that dies without printing a line would never cause end of file, and the read
        // would block for good.
        close(out[1]);
        std::string line;
        char c;
        // The child announces its listening port as the first line on its standard output. The
        // constructor blocks until that line ends, so once it returns the port is known and
        // clients can connect.
        while (pid > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        port = std::atoi(line.c_str());
    }
    ~ServerProcess()
    {
        // SIGKILL ends the server without waiting for its own shutdown, and waitpid then reaps it
        // so that no zombie is left. An object whose spawn failed holds -1 and is skipped; kill
        // with -1 would signal every process it may reach.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // CPU time of the whole process, in seconds: the scheduler's own count
    // of each thread's time on a CPU (nanoseconds). The user and system times
    // of /proc/<pid>/stat are sampled at the clock tick, which misses or
    // doubles short wakes: a server that wakes 2,000 times a second for 10 us
    // each is charged by luck of where its wakes fall against the tick.
    double cpuSeconds() const
    {
        // The first number in schedstat is time spent running and the second is time spent waiting
        // in the run queue, both in nanoseconds. A thread that ends between the listing and the
        // open yields no number and adds nothing.
        double sum = 0;
        for (int tid : tasks()) {
            std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
            double run = 0;
            if (f >> run)
                sum += run;
        }
        return sum / 1e9;
    }
    // Nanoseconds the process's threads spent runnable but waiting for a CPU.
    double runQueueWaitNs() const
    {
        double sum = 0;
        for (int tid : tasks()) {
            std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
            double run = 0, wait = 0;
            if (f >> run >> wait)
                sum += wait;
        }
        return sum;
    }
    std::vector<int> tasks() const
    {
        // Lists the thread ids alive at this moment, one directory each under /proc/<pid>/task. It
        // is read anew on each call because the server may start threads between two readings.
        std::vector<int> v;
        const std::string dir = "/proc/" + std::to_string(pid) + "/task";
        if (DIR *d = opendir(dir.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.')
                    v.push_back(std::atoi(e->d_name));
            closedir(d);
        }
        return v;
    }
    long long rssBytes() const
    {
        std::ifstream f("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        // The kernel gives this line in kB: "VmRSS: 5120 kB" is parsed after the six characters of
        // the label and returns 5120 * 1024 = 5,242,880 bytes. If the process is gone, no line
        // matches and the result is 0.
        while (std::getline(f, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::atoll(line.c_str() + 6) * 1024;
        return 0;
    }
    // RELAY_LOAD_SMAPS=<prefix>: the server's mappings at `when`, to see
    // where resident memory went (prefix.before, prefix.after).
    void keepMappings(const char *when) const
    {
        const char *prefix = std::getenv("RELAY_LOAD_SMAPS");
        if (!prefix || !*prefix)
            return;
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
        std::ofstream out(std::string(prefix) + "." + when);
        out << in.rdbuf();
    }
};

// ---- accounts ----

struct Account {
    // secret is the private scalar that signs the relay's challenge, and key the public half sent
    // with the signature. idBytes is the decoded form of idHex: the hex goes into the JSON
    // sign-in, while sendDirect copies 16 raw bytes as the address, so it must hold at least that
    // many.
    QByteArray secret, key;
    std::string idHex;
    std::string idBytes;
};

Account makeAccount(std::mt19937_64 &rng)
{
    Account a;
    a.secret.resize(32);
    for (auto &c : a.secret)
        c = char(rng());
    // A P-256 private key must be below the group order, whose first byte is 0xff. Clearing the
    // top bit keeps every random value under it, so no draw has to be rejected and repeated.
    a.secret[0] = char(uint8_t(a.secret[0]) & 0x7f);
    a.key = P256::publicOf(a.secret);
    a.idHex = Hub::nameOf(a.key).toStdString();
    a.idBytes = QByteArray::fromHex(QByteArray::fromStdString(a.idHex)).toStdString();
    return a;
}

// ---- one client connection ----

enum class Stage { Connecting, Upgrading, Hello, SigningIn, Open, Closed };

struct Conn {
    int fd = -1;
    Stage stage = Stage::Connecting;
    const Account *account = nullptr;
    // in holds received bytes not yet parsed, possibly ending in half a frame. out holds framed
    // bytes, of which those before outPos have already been sent.
    std::string in, out;
    size_t outPos = 0;
    // Mirrors whether epoll currently watches this socket for writing, so _flush makes a system
    // call only when that changes.
    bool wantOut = false;
    uint32_t mask = 0;
    // Roles in a run.
    int pair = -1;
    bool sender = false;
    int inFlight = 0;
    uint32_t seq = 0;
};

struct Histogram {
    // The extra slot past the last bucket collects everything from one second up, so such delays
    // read as 1,000,000 µs. 1,234,567 ns falls into bucket 1234. Each histogram takes about 8 MB,
    // and a Loop carries two.
    static constexpr int kBuckets = 1000000; // 1 µs each, up to one second
    std::vector<uint64_t> counts = std::vector<uint64_t>(kBuckets + 1, 0);
    uint64_t total = 0;
    void add(int64_t ns)
    {
        const int64_t us = std::clamp<int64_t>(ns / 1000, 0, kBuckets);
        ++counts[size_t(us)];
        ++total;
    }
    void merge(const Histogram &o)
    {
        for (size_t i = 0; i < counts.size(); ++i)
            counts[i] += o.counts[i];
        total += o.total;
    }
    double at(double q) const
    {
        // With 1,000 samples and q = 0.99, want is 990 and the loop stops at the bucket holding
        // the 991st smallest sample. The result is that bucket's lower edge in µs, or 0 when
        // nothing was recorded.
        const auto want = uint64_t(q * double(total));
        uint64_t seen = 0;
        for (size_t i = 0; i < counts.size(); ++i) {
            seen += counts[i];
            if (seen > want)
                return double(i);
        }
        return 0;
    }
};

// One epoll loop and its connections.
class Loop {
public:
    std::string kind;
    int port;
    int ep = epoll_create1(0);
    std::vector<std::unique_ptr<Conn>> conns;
    std::mt19937_64 rng;
    Histogram latency;
    Histogram lag; // paced: how late each frame left this side
    uint64_t received = 0;
    uint64_t sent = 0;
    uint64_t signedIn = 0;
    uint64_t failed = 0;
    // Run settings.
    int window = 0;
    int size = 64;
    bool running = false;
    bool signInLoop = false; // sign-in mode: close at "ok" and start over
    bool spin = false;       // poll without sleeping, so this side's wake-ups add no delay
    // Both lists are indexed by Conn::pair: entry i of senders sends to entry i of receiverOf in
    // the same Loop. forward opens and appends the two together to keep them in step.
    std::vector<Conn *> senders;
    std::vector<Conn *> receiverOf;

    Loop(std::string k, int p, uint64_t seed) : kind(std::move(k)), port(p), rng(seed) {}
    ~Loop()
    {
        for (auto &c : conns)
            if (c->fd >= 0)
                close(c->fd);
        close(ep);
    }

    Conn *open(const Account *account)
    {
        auto c = std::make_unique<Conn>();
        c->account = account;
        // Setting the lowest bit keeps the mask from being zero. The same mask serves every frame
        // of this Conn, across reconnects too, which saves a random draw per frame.
        c->mask = uint32_t(rng()) | 1;
        // epoll keeps the raw Conn pointer from here on. Moving the unique_ptr into conns does not
        // move the Conn itself, so growth of the vector leaves that pointer valid.
        _connect(c.get());
        conns.push_back(std::move(c));
        return conns.back().get();
    }

    void _connect(Conn *c)
    {
        c->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int one = 1;
        setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(c->fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        c->stage = Stage::Connecting;
        c->in.clear();
        c->out.clear();
        c->outPos = 0;
        epoll_event ev{};
        // A non-blocking connect reports its completion as writable, so EPOLLOUT is watched from
        // the start and wantOut is set to match. _event then sends the upgrade request.
        ev.events = EPOLLIN | EPOLLOUT;
        ev.data.ptr = c;
        c->wantOut = true;
        epoll_ctl(ep, EPOLL_CTL_ADD, c->fd, &ev);
    }

    void _reconnect(Conn *c)
    {
        // The Conn object, its account and its mask stay; the socket is new and _connect empties
        // the buffers. A caller holding a pointer into c->in must not use it after this.
        epoll_ctl(ep, EPOLL_CTL_DEL, c->fd, nullptr);
        close(c->fd);
        _connect(c);
    }

    void _fail(Conn *c, std::string_view why = "closed")
    {
        // The first three failures of each Loop are printed, which shows the cause without
        // flooding stderr when a whole run fails. The counter goes on regardless.
        if (failed < 3)
            std::fprintf(stderr, "%s: a connection failed: %.*s\n", kind.c_str(), int(why.size()), why.data());
        ++failed;
        epoll_ctl(ep, EPOLL_CTL_DEL, c->fd, nullptr);
        close(c->fd);
        c->fd = -1;
        // The Conn stays in conns as Closed with fd -1. allSignedIn can thus still compare its
        // counts with conns.size(), and the destructor does not close the descriptor twice.
        c->stage = Stage::Closed;
    }

    void _frame(Conn *c, uint8_t opcode, const char *data, size_t n)
    {
        std::string &o = c->out;
        // Reuses the buffer once everything in it has been sent. With bytes still unsent, the new
        // frame goes behind them and outPos stays where it is.
        if (c->outPos > 0 && c->outPos == o.size()) {
            o.clear();
            c->outPos = 0;
        }
        // 0x80 marks a complete message in the first byte and a masked payload in the second, as
        // the protocol demands of clients. A payload of 85 bytes gives the second byte 0xd5 and no
        // further length; 300 bytes give 126 followed by 0x01 0x2c.
        o += char(0x80 | opcode);
        if (n < 126) {
            o += char(0x80 | n);
        } else if (n < 65536) {
            o += char(0x80 | 126);
            o += char(n >> 8);
            o += char(n);
        } else {
            o += char(0x80 | 127);
            for (int i = 7; i >= 0; --i)
                o += char(uint64_t(n) >> (8 * i));
        }
        char m[4];
        std::memcpy(m, &c->mask, 4);
        o.append(m, 4);
        // Only the payload is masked, byte i with mask byte i mod 4. The offset is taken after the
        // header and mask were appended, as those travel in the clear.
        const size_t at = o.size();
        o.append(data, n);
        for (size_t i = 0; i < n; ++i)
            o[at + i] ^= m[i & 3];
    }

    void _text(Conn *c, const std::string &s) { _frame(c, 1, s.data(), s.size()); }

    void sendDirect(Conn *c, int64_t stamp)
    {
        Conn *to = receiverOf[size_t(c->pair)];
        // Layout: byte 0 is the kind, 1 to 4 the sequence number with the high byte first, 5 to 20
        // the receiver's id, and from 21 the payload, which opens with the stamp. The payload is
        // at least 8 bytes so the stamp fits even with --size 0; at 64 the whole message is 85
        // bytes.
        std::string f(21 + std::max(size, 8), '\0');
        f[0] = 1;
        for (int i = 0; i < 4; ++i)
            f[size_t(1 + i)] = char(c->seq >> (24 - 8 * i));
        ++c->seq;
        std::memcpy(f.data() + 5, to->account->idBytes.data(), 16);
        // Copied in host byte order, which works because the same process reads it back in
        // _message.
        std::memcpy(f.data() + 21, &stamp, 8);
        _frame(c, 2, f.data(), f.size());
        ++c->inFlight;
        ++sent;
        _flush(c);
    }

    void _flush(Conn *c)
    {
        // Sends until the buffer is empty or the socket takes no more. What is left waits for the
        // next EPOLLOUT, which is then switched on. It is switched off again once all is sent,
        // since epoll would otherwise report the idle socket as writable on every wait.
        while (c->outPos < c->out.size()) {
            const ssize_t n = ::send(c->fd, c->out.data() + c->outPos, c->out.size() - c->outPos, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            c->outPos += size_t(n);
        }
        const bool want = c->outPos < c->out.size();
        if (want != c->wantOut) {
            c->wantOut = want;
            epoll_event ev{};
            ev.events = want ? EPOLLIN | EPOLLOUT : EPOLLIN;
            ev.data.ptr = c;
            epoll_ctl(ep, EPOLL_CTL_MOD, c->fd, &ev);
        }
        // After a backlog of more than 64 KiB has drained, its memory is given back. Smaller
        // buffers are kept for the next frame.
        if (!want && c->out.size() > 65536) {
            c->out.clear();
            c->out.shrink_to_fit();
            c->outPos = 0;
        }
    }

    void _message(Conn *c, uint8_t opcode, const char *p, size_t n)
    {
        // Pings are answered at any stage with a pong carrying the same payload, so a server that
        // checks on its clients keeps idle sockets open as long as the loop runs.
        if (opcode == 9) {
            _frame(c, 10, p, n);
            _flush(c);
            return;
        }
        if (opcode == 8) {
            // A close frame starts with a two-byte status code; what follows is the server's
            // reason in text and is the part worth printing.
            _fail(c, n > 2 ? std::string_view(p + 2, n - 2) : std::string_view("close frame"));
            return;
        }
        if (c->stage == Stage::Hello && opcode == 1) {
            // With exceptions turned off, broken JSON comes back as a discarded value, which is
            // not an object and so ends in _fail.
            const auto j = nlohmann::json::parse(p, p + n, nullptr, false);
            if (!j.is_object() || !j.contains("hello"))
                return _fail(c);
            // The relay sends its challenge in hex. The signature covers what Hub::signedV1 makes
            // from the decoded bytes, and the public key goes along beside the id.
            const QByteArray ch = QByteArray::fromHex(QByteArray::fromStdString(j["hello"].get<std::string>()));
            const QByteArray sig = P256::sign(c->account->secret, Hub::signedV1(ch));
            _text(c, nlohmann::json{{"id", c->account->idHex},
                                    {"key", c->account->key.toBase64().toStdString()},
                                    {"sig", sig.toBase64().toStdString()}}
                         .dump());
            c->stage = Stage::SigningIn;
            _flush(c);
            return;
        }
        if (c->stage == Stage::SigningIn && opcode == 1) {
            const std::string_view t(p, n);
            // A plain text search, so the server has to write this without a space after the
            // colon. Any other answer counts as a refusal and is printed as the reason.
            if (t.find("\"ok\":true") == std::string_view::npos)
                return _fail(c, t);
            ++signedIn;
            // In sign-in mode the socket is dropped as soon as it is accepted and the same account
            // starts again, so each Conn always has one sign-in under way. Once running is false
            // it stays open instead.
            if (signInLoop && running)
                return _reconnect(c);
            c->stage = Stage::Open;
            return;
        }
        if (c->stage != Stage::Open)
            return;
        // A delivered frame has its stamp at offset 17, four bytes earlier than sendDirect wrote
        // it, so 17 + 8 = 25 is the shortest that can hold one. Frames arriving after running is
        // cleared count as received but add no latency sample.
        if (opcode == 2 && n >= 25) {
            int64_t stamp;
            std::memcpy(&stamp, p + 17, 8);
            if (running)
                latency.add(nowNs() - stamp);
            ++received;
        } else if (opcode == 1 && std::string_view(p, n).find("\"ack\"") != std::string_view::npos) {
            --c->inFlight;
            // One ack releases exactly one new frame, which keeps the number in flight at the
            // window that forward filled at the start. Paced runs set window to 0, so there acks
            // trigger nothing.
            if (running && window > 0 && c->sender)
                sendDirect(c, nowNs());
        }
    }

    void _read(Conn *c)
    {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
            if (n == 0)
                return _fail(c, "closed by the server");
            if (n < 0)
                break;
            c->in.append(buf, size_t(n));
            // A short read means the socket is most likely empty, which saves a recv call that
            // would only report that. Should more arrive meanwhile, level-triggered epoll reports
            // the socket again.
            if (size_t(n) < sizeof buf)
                break;
        }
        size_t pos = 0;
        if (c->stage == Stage::Upgrading) {
            const auto end = c->in.find("\r\n\r\n");
            if (end == std::string::npos)
                return;
            if (c->in.compare(0, 12, "HTTP/1.1 101") != 0)
                return _fail(c, std::string_view(c->in).substr(0, c->in.find('\r')));
            // The server may send its first frame in the same segment as the upgrade answer, so
            // parsing goes on right behind the blank line instead of waiting for another read.
            pos = end + 4;
            // The relay speaks first with its challenge, so the client waits for it. The plain
            // forwarders send none: the client names its id at once and waits for the "ok".
            c->stage = isRelay(kind) ? Stage::Hello : Stage::SigningIn;
            if (!isRelay(kind)) {
                _text(c, nlohmann::json{{"id", c->account->idHex}}.dump());
                _flush(c);
            }
        }
        // Handles every complete frame in the buffer. A frame whose header or payload is cut short
        // ends the loop, and its bytes stay in `in` until the next read completes them.
        while (c->in.size() - pos >= 2) {
            const auto *h = reinterpret_cast<const uint8_t *>(c->in.data() + pos);
            uint64_t len = h[1] & 0x7f;
            size_t head = 2;
            if (len == 126) {
                if (c->in.size() - pos < 4)
                    break;
                len = (uint64_t(h[2]) << 8) | h[3];
                head = 4;
            } else if (len == 127) {
                if (c->in.size() - pos < 10)
                    break;
                len = 0;
                for (int i = 0; i < 8; ++i)
                    len = (len << 8) | h[2 + i];
                head = 10;
            }
            if (c->in.size() - pos < head + len)
                break;
            _message(c, h[0] & 0x0f, c->in.data() + pos + head, size_t(len));
            // _message may have closed the Conn or started a new connection, and the latter
            // empties `in`. Both pos and the erase below would then refer to bytes that are gone.
            if (c->stage == Stage::Closed || c->stage == Stage::Connecting)
                return; // gone or started over
            pos += head + size_t(len);
        }
        // Consumed bytes are removed once per read, not per frame, so many small frames cost a
        // single move of the remainder.
        c->in.erase(0, pos);
    }

    void _event(Conn *c, uint32_t events)
    {
        // Closed Conns stay allocated in conns, so a late event still finds a valid object and is
        // dropped here.
        if (c->stage == Stage::Closed)
            return;
        if (events & (EPOLLERR | EPOLLHUP))
            return _fail(c, "socket error");
        // The first writable event means that TCP is connected. The request is only queued here;
        // the _flush below sends it within the same event.
        if (c->stage == Stage::Connecting && (events & EPOLLOUT)) {
            c->stage = Stage::Upgrading;
            c->out = "GET /hub HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
            c->outPos = 0;
        }
        if (events & EPOLLOUT)
            _flush(c);
        if (events & EPOLLIN)
            _read(c);
    }

    // Runs events until the deadline (steady ns); tick, when set, runs
    // between waits and gives the next time it wants to run.
    template <typename Tick>
    void runUntil(int64_t deadline, Tick tick)
    {
        epoll_event evs[256];
        for (;;) {
            const int64_t now = nowNs();
            if (now >= deadline)
                return;
            // tick must return a time later than now, as the wait would otherwise be negative. The
            // paced tick ensures this by sending all that is due before it returns.
            int64_t next = std::min(deadline, tick(now));
            const int64_t wait = spin ? 0 : next - now;
            // epoll_pwait2 takes a timespec, so paced waits can be shorter than the millisecond
            // steps of epoll_wait. 1,500,000,000 ns becomes 1 s and 500,000,000 ns. When spinning,
            // both parts are 0 and the call returns at once.
            timespec ts{time_t(wait / 1000000000), long(wait % 1000000000)};
            const int n = epoll_pwait2(ep, evs, 256, &ts, nullptr);
            for (int i = 0; i < n; ++i)
                _event(static_cast<Conn *>(evs[i].data.ptr), evs[i].events);
        }
    }
    void runUntil(int64_t deadline)
    {
        // INT64_MAX means there is nothing to schedule, so the deadline alone limits each wait.
        runUntil(deadline, [](int64_t) { return INT64_MAX; });
    }
};

// ---- the runs ----

struct Options {
    std::vector<std::string> servers{"relay-one", "relay", "beast"};
    std::vector<std::string> only{"peak", "paced", "signins", "idle"};
    int pairs = 100, size = 64, window = 32, threads = 4, concurrent = 16, idle = 190; // the relay takes 200 sockets a place
    double secs = 3;
    std::vector<double> rates; // none: a sixth and a half of the first server's peak
    bool spin = true;
    // Far above the default --idle, so unless set otherwise all idle sockets are opened in one
    // group.
    int idleBurst = 1000000;
};

struct Figures {
    double peak = 0, cpuPerFrameUs = 0;
    // rate, achieved, p50, p99, p999 (µs), server CPU per frame (µs)
    std::vector<std::tuple<double, double, double, double, double, double>> paced;
    double signIns = 0, cpuPerSignInUs = 0;
    double rssPerIdle = 0;
};

std::vector<std::vector<Account>> accountsFor(int threads, int each, uint64_t seed)
{
    std::vector<std::vector<Account>> a;
    a.resize(size_t(threads));
    // A fixed seed gives the same accounts for each server, so every one of them faces the same
    // ids. Conns keep pointers into the returned vectors, so callers must keep these unchanged and
    // alive longer than the loops.
    std::mt19937_64 rng(seed);
    for (auto &v : a)
        for (int i = 0; i < each; ++i)
            v.push_back(makeAccount(rng));
    return a;
}

template <typename F>
void onThreads(std::vector<std::unique_ptr<Loop>> &loops, F f)
{
    std::vector<std::thread> t;
    // Each Loop gets a thread of its own, and the call returns once all have finished. That join
    // is what lets the main thread read the loops' counters and histograms without locks. f is
    // shared by reference between the threads, so whatever it writes to in common must be atomic.
    for (auto &l : loops)
        t.emplace_back([&f, l = l.get()] {
            prctl(PR_SET_TIMERSLACK, 1UL); // paced sends wake on time, not up to 50 µs late
            f(*l);
        });
    for (auto &x : t)
        x.join();
}

bool allSignedIn(Loop &l)
{
    // Waits at most 60 seconds, in slices of 10 ms, until each connection has either signed in or
    // failed. The counts cover the Loop's whole life, so it can be called again after more sockets
    // were opened, as idleMemory does.
    const int64_t bound = nowNs() + 60'000'000'000;
    while (nowNs() < bound && l.signedIn + l.failed < l.conns.size())
        l.runUntil(std::min(bound, nowNs() + 10'000'000));
    return l.failed == 0 && l.signedIn == l.conns.size();
}

// Pairs signed in across the loops; window > 0 closed loop, else paced at rate.
void forward(ServerProcess &server, const Options &o, Figures &fig)
{
    // 100 pairs on 4 threads make 25 a thread. The division rounds down, and the minimum of 1
    // gives every thread a pair even when there are fewer pairs than threads.
    const int perThread = std::max(1, o.pairs / o.threads);
    auto accounts = accountsFor(o.threads, 2 * perThread, 7);
    std::vector<std::unique_ptr<Loop>> loops;
    for (int t = 0; t < o.threads; ++t) {
        auto l = std::make_unique<Loop>(server.kind, server.port, 100 + t);
        l->size = o.size;
        for (int i = 0; i < perThread; ++i) {
            Conn *s = l->open(&accounts[size_t(t)][size_t(2 * i)]);
            Conn *r = l->open(&accounts[size_t(t)][size_t(2 * i + 1)]);
            s->pair = r->pair = i;
            s->sender = true;
            l->senders.push_back(s);
            l->receiverOf.push_back(r);
        }
        loops.push_back(std::move(l));
    }
    std::atomic<bool> ok{true};
    onThreads(loops, [&](Loop &l) { ok = ok && allSignedIn(l); });
    if (!ok) {
        std::fprintf(stderr, "%s: sign-in failed\n", server.kind.c_str());
        return;
    }
    auto settleAll = [&](Loop &l) {
        // Run until every frame sent came back, or three seconds.
        const int64_t bound = nowNs() + 3'000'000'000LL;
        // Must be cleared before waiting: in the closed loop each ack would otherwise send another
        // frame, and received could never catch up with sent. The time limit covers frames that
        // the server dropped.
        l.running = false;
        while (nowNs() < bound && l.received < l.sent)
            l.runUntil(std::min(bound, nowNs() + 5'000'000));
    };
    const int64_t runNs = int64_t(o.secs * 1e9);
    // Gives each run empty histograms and equal sent and received counts, which settleAll
    // compares. It is called from the main thread while no loop thread runs.
    auto reset = [&] {
        for (auto &l : loops) {
            l->latency = Histogram();
            l->lag = Histogram();
            l->received = l->sent = 0;
            for (auto *c : l->senders)
                c->inFlight = 0;
        }
    };

    // The peak is also measured for --only paced when no --rate is given, because the paced rates
    // are derived from it.
    if (std::find(o.only.begin(), o.only.end(), "peak") != o.only.end() || o.rates.empty()) {
        reset();
        const double cpu0 = server.cpuSeconds();
        const int64_t t0 = nowNs();
        std::atomic<uint64_t> frames{0};
        onThreads(loops, [&](Loop &l) {
            l.window = o.window;
            l.running = true;
            // Fills the window: 25 senders with a window of 32 put 800 frames in flight per
            // thread. From then on the acks in _message do the sending.
            for (Conn *s : l.senders)
                for (int w = 0; w < o.window; ++w)
                    l.sendDirect(s, nowNs());
            l.runUntil(t0 + runNs);
            frames += l.received;
            l.running = false;
        });
        // CPU and time are read before settleAll, so that they cover the same span as the frames
        // counted at the deadline. Frames that come back while settling are left out of the peak.
        const double cpu = server.cpuSeconds() - cpu0;
        const double seconds = double(nowNs() - t0) / 1e9;
        onThreads(loops, settleAll);
        fig.peak = double(frames) / seconds;
        fig.cpuPerFrameUs = frames ? cpu / double(frames) * 1e6 : 0;
    }
    if (std::find(o.only.begin(), o.only.end(), "paced") == o.only.end())
        return;
    // Every server is paced at the first one's fractions, so the rates match.
    static double firstPeak = 0;
    // The static outlives the call, so the first server with a measured peak sets the rates for
    // those after it. A peak of 600,000 frames/s gives 100,000 and 300,000. The order of --servers
    // therefore matters.
    if (firstPeak == 0)
        firstPeak = fig.peak;
    std::vector<double> rates = o.rates;
    if (rates.empty())
        rates = {firstPeak / 6, firstPeak / 2};
    for (double rate : rates) {
        reset();
        const double wait0 = server.runQueueWaitNs();
        const double cpu0 = server.cpuSeconds();
        // One millisecond ahead, which leaves the threads time to start before the first frame is
        // due.
        const int64_t t0 = nowNs() + 1'000'000;
        onThreads(loops, [&](Loop &l) {
            l.window = 0;
            l.running = true;
            l.spin = o.spin;
            // Each thread carries an equal share. At 100,000/s on 4 threads that is 25,000/s, one
            // frame every 40,000 ns, so frame 3 is due at t0 + 120,000 ns.
            const double perNs = rate / double(o.threads) / 1e9;
            uint64_t next = 0;
            size_t who = 0;
            l.runUntil(t0 + runNs, [&](int64_t now) {
                // Frames due by now go out, each stamped with its scheduled time.
                for (;;) {
                    // Computed from the frame's number and not by adding to the last due time, so
                    // rounding does not build up. After a stall, all overdue frames leave at once,
                    // each with its own due time, and the delay shows up in their latency.
                    const int64_t due = t0 + int64_t(double(next) / perNs);
                    if (due > now)
                        return due;
                    l.lag.add(now - due);
                    l.sendDirect(l.senders[who], due);
                    // Senders take turns, which spreads the rate evenly over the pairs.
                    who = (who + 1) % l.senders.size();
                    ++next;
                }
            });
            l.spin = false;
            settleAll(l);
        });
        Histogram h, lag;
        uint64_t got = 0;
        for (auto &l : loops) {
            h.merge(l->latency);
            lag.merge(l->lag);
            got += l->received;
        }
        // Both CPU and got include the settling period, so the cost per frame is taken over the
        // frames that caused it.
        fig.paced.emplace_back(rate, double(got) / o.secs, h.at(0.50), h.at(0.99), h.at(0.999),
                               got ? (server.cpuSeconds() - cpu0) / double(got) * 1e6 : 0);
        // Waiting time is given per second of the run: 30,000,000 ns over 3 seconds prints as 10.0
        // ms/s. A large lag or wait means that this machine was short of CPU, and the latencies
        // then include that.
        std::fprintf(stderr, "%s: sender lag at %.0f/s: p50 %.0f us, p99 %.0f us; server waited for a CPU %.1f ms/s\n",
                     server.kind.c_str(), rate, lag.at(0.5), lag.at(0.99),
                     (server.runQueueWaitNs() - wait0) / 1e6 / o.secs);
    }
}

void signIns(ServerProcess &server, const Options &o, Figures &fig)
{
    // The number of sign-ins under way is fixed by the sockets opened per thread: --concurrent 16
    // on 4 threads gives 4 each, and each starts over when it succeeds. A Conn that fails is not
    // reopened.
    const int perThread = std::max(1, o.concurrent / o.threads);
    auto accounts = accountsFor(o.threads, perThread, 11);
    std::vector<std::unique_ptr<Loop>> loops;
    for (int t = 0; t < o.threads; ++t)
        loops.push_back(std::make_unique<Loop>(server.kind, server.port, 200 + t));
    const double cpu0 = server.cpuSeconds();
    const int64_t t0 = nowNs();
    const int64_t runNs = int64_t(o.secs * 1e9);
    std::atomic<uint64_t> done{0}, failed{0};
    onThreads(loops, [&](Loop &l) {
        l.signInLoop = true;
        l.running = true;
        for (int i = 0; i < perThread; ++i)
            l.open(&accounts[size_t(&l - loops.front().get()) % accounts.size()][size_t(i)]);
        l.runUntil(t0 + runNs);
        done += l.signedIn;
        failed += l.failed;
    });
    const double seconds = double(nowNs() - t0) / 1e9;
    const double cpu = server.cpuSeconds() - cpu0;
    if (failed)
        std::fprintf(stderr, "%s: %llu sign-ins failed\n", server.kind.c_str(), (unsigned long long)failed);
    fig.signIns = double(done) / seconds;
    fig.cpuPerSignInUs = done ? cpu / double(done) * 1e6 : 0;
}

void idleMemory(ServerProcess &server, const Options &o, Figures &fig)
{
    auto accounts = accountsFor(1, o.idle + 1, 13);
    Loop l(server.kind, server.port, 300);
    // One socket is signed in before the first reading, so what the server allocates once for its
    // first client is not charged to the idle ones. It stays open and is part of both readings,
    // which is why one extra account is made.
    l.open(&accounts[0][0]);
    allSignedIn(l);
    l.runUntil(nowNs() + 300'000'000);
    const long long before = server.rssBytes();
    server.keepMappings("before");
    // Sockets come in groups of --idle-burst at a time, each group signed in before the next.
    bool ok = true;
    // --idle 190 with --idle-burst 50 opens groups starting at 1, 51, 101 and 151, the last with
    // 40 sockets. main keeps the burst at 1 or more, without which i would not advance.
    for (int i = 1; i <= o.idle && ok; i += o.idleBurst) {
        for (int k = i; k < i + o.idleBurst && k <= o.idle; ++k)
            l.open(&accounts[0][size_t(k)]);
        ok = allSignedIn(l);
    }
    if (!ok) {
        std::fprintf(stderr, "%s: idle sign-in failed (%llu)\n", server.kind.c_str(), (unsigned long long)l.failed);
        return;
    }
    l.runUntil(nowNs() + 1'000'000'000); // let the server settle its buffers
    fig.rssPerIdle = double(server.rssBytes() - before) / double(o.idle);
    server.keepMappings("after");
    // RELAY_LOAD_HOLD_IDLE=<seconds>: keep the sockets open that long (to look at the server).
    if (const char *hold = std::getenv("RELAY_LOAD_HOLD_IDLE")) {
        std::fprintf(stderr, "%s: server pid %d holds %d idle sockets\n", server.kind.c_str(), int(server.pid), o.idle);
        // The loop keeps running while it holds the sockets, so pings from the server still get
        // their pongs.
        l.runUntil(nowNs() + int64_t(std::atof(hold) * 1e9));
    }
}

std::vector<std::string> split(const std::string &s)
{
    std::vector<std::string> v;
    std::stringstream ss(s);
    std::string x;
    // An empty argument yields an empty list, which main rejects. "a,,b" yields an empty name in
    // the middle, which matches no known server or figure.
    while (std::getline(ss, x, ','))
        v.push_back(x);
    return v;
}

} // namespace

int usage(const char *why)
{
    std::fprintf(stderr,
                 "%s\n"
                 "usage: relay_load [--servers relay-one,relay,beast] [--pairs 100] [--size 64] [--window 32]\n"
                 "                  [--threads 4] [--secs 3] [--rate N,M] [--concurrent 16] [--idle 190]\n"
                 "                  [--idle-burst N] [--spin 1] [--only peak,paced,signins,idle]\n"
                 "servers: relay, relay-one, beast, node\n",
                 why);
    return 2;
}

int main(int argc, char **argv)
{
    Options o;
    auto known = [](const std::vector<std::string> &names, const auto &kinds) {
        return std::all_of(names.begin(), names.end(), [&](const std::string &n) {
            return std::find(std::begin(kinds), std::end(kinds), n) != std::end(kinds);
        });
    };
    // Options come strictly in pairs of name and value, hence the step of two. The name is checked
    // before the value, so an unknown last word is reported as unknown and not as lacking a value.
    for (int i = 1; i < argc; i += 2) {
        const std::string k = argv[i];
        const char *const options[] = {"--servers", "--only",  "--pairs", "--size", "--window",     "--threads",
                                       "--concurrent", "--idle", "--secs", "--rate", "--spin", "--idle-burst"};
        if (std::find(std::begin(options), std::end(options), k) == std::end(options))
            return usage(("unknown option " + k).c_str());
        if (i + 1 >= argc)
            return usage(("no value for " + k).c_str());
        const std::string v = argv[i + 1];
        try {
            if (k == "--servers") o.servers = split(v);
            else if (k == "--only") o.only = split(v);
            else if (k == "--pairs") o.pairs = std::stoi(v);
            else if (k == "--size") o.size = std::stoi(v);
            else if (k == "--window") o.window = std::stoi(v);
            else if (k == "--threads") o.threads = std::stoi(v);
            else if (k == "--concurrent") o.concurrent = std::stoi(v);
            else if (k == "--idle") o.idle = std::stoi(v);
            else if (k == "--secs") o.secs = std::stod(v);
            else if (k == "--rate")
                for (const auto &r : split(v))
                    o.rates.push_back(std::stod(r));
            else if (k == "--spin") o.spin = v != "0";
            else if (k == "--idle-burst") o.idleBurst = std::max(1, std::stoi(v));
        } catch (const std::logic_error &) { // std::stoi and std::stod: not a number, or out of range
            return usage(("not a number for " + k + ": " + v).c_str());
        }
    }
    if (o.servers.empty() || !known(o.servers, kServerKinds))
        return usage("unknown server in --servers");
    if (o.only.empty() || !known(o.only, kFigureKinds))
        return usage("unknown figure in --only");
    if (o.pairs < 1 || o.threads < 1 || o.size < 0 || o.window < 0 || o.concurrent < 1 || o.idle < 1 || !(o.secs > 0))
        return usage("counts and --secs must be positive");
    // Raises the soft limit on open files to the hard one, as each connection needs a descriptor
    // here and another in the server. Child processes inherit the limit, so this has to come
    // before the first server is started.
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
    signal(SIGPIPE, SIG_IGN);

    std::map<std::string, Figures> all;
    auto has = [&](const char *what) { return std::find(o.only.begin(), o.only.end(), what) != o.only.end(); };
    for (const auto &kind : o.servers) {
        if (kind == "beast" && !*kBeastServer) {
            std::fprintf(stderr, "beast: not built (no Boost.Beast websocket headers)\n");
            continue;
        }
        Figures f;
        bool started = true;
        auto run = [&](void (*measure)(ServerProcess &, const Options &, Figures &)) {
            // Every measurement gets a fresh server, which ends when s leaves scope, so memory
            // left from the peak run cannot distort the idle figure. Peak and paced share one
            // process because forward measures both.
            ServerProcess s(kind);
            if (s.port == 0) {
                std::fprintf(stderr, "%s did not start\n", kind.c_str());
                started = false;
                return;
            }
            measure(s, o, f);
        };
        if (has("peak") || has("paced"))
            run(forward);
        if (started && has("signins"))
            run(signIns);
        if (started && has("idle"))
            run(idleMemory);
        if (!started)
            continue;
        // Figures that --only left out stay at 0 and are printed as such.
        all[kind] = f;
        std::printf("%-9s peak %.0f frames/s (%d pairs, %d B, window %d), server CPU %.2f us/frame\n", kind.c_str(),
                    f.peak, o.pairs, o.size, o.window, f.cpuPerFrameUs);
        for (const auto &[rate, got, p50, p99, p999, cpu] : f.paced)
            std::printf("%-9s paced %.0f/s (got %.0f/s): p50 %.0f us  p99 %.0f us  p999 %.0f us, server CPU %.2f us/frame\n",
                        kind.c_str(), rate, got, p50, p99, p999, cpu);
        std::printf("%-9s sign-ins %.0f/s (%d at a time), server CPU %.0f us each\n", kind.c_str(), f.signIns,
                    o.concurrent, f.cpuPerSignInUs);
        std::printf("%-9s RSS per idle signed-in socket %.0f B (%d sockets)\n", kind.c_str(), f.rssPerIdle, o.idle);
        std::fflush(stdout);
    }
    // Each set-up of the relay against each plain forwarder that ran.
    auto ratio = [](double x, double y) { return y > 0 ? x / y : 0.0; };
    // A pair is compared only if both servers ran. A figure of 0 on the forwarder's side makes the
    // ratio print as 0.00 instead of dividing by zero.
    for (const char *mine : {"relay-one", "relay"})
        for (const char *peer : {"beast", "node"})
            if (all.count(mine) && all.count(peer)) {
                const Figures &a = all[mine], &b = all[peer];
                std::printf("%s/%s: peak %.2fx, CPU per frame %.2fx, RSS per idle socket %.2fx\n", mine, peer,
                            ratio(a.peak, b.peak), ratio(a.cpuPerFrameUs, b.cpuPerFrameUs),
                            ratio(a.rssPerIdle, b.rssPerIdle));
            }
    return 0;
}

// The Python test server run beside a test, and the polling that lets the client's handlers run meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/eventdispatcher.h"
#include "net/connection.h"
#include "net/outputmessage.h"
#include "net/protocol.h"
#include "support/tempdir.h"

extern char** environ;

namespace qvtest {

// Bytes as the peer writes them in its lines: two lower-case hexadecimal digits each.
inline std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for(unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A port of 127.0.0.1 that nobody listens on: bound, then closed; 0 when no port could be bound.
inline uint16_t closedPort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                       getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(probe);
    return bound ? ntohs(address.sin_port) : 0;
}

// A frame of the test's own between requests, so the peer's frames split at it: sent past the game's bot-call
// rule, and no request starts with 0xEE.
inline void sendMarker(Protocol& protocol, std::size_t n)
{
    const OutputMessagePtr marker(new OutputMessage);
    marker->addU8(0xee);
    marker->addU16(static_cast<uint16_t>(n));
    protocol.Protocol::send(marker);
}
// The peer's line for that marker.
inline std::string markerLine(std::size_t n)
{
    return "frame " + hex(std::string{'\xee', static_cast<char>(n & 0xff), static_cast<char>(n >> 8)});
}

// Runs the network handlers and the dispatcher until done() holds or ms have passed; false on timeout.
inline bool pollUntil(const std::function<bool()>& done, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while(true) {
        Connection::poll();
        g_dispatcher.poll();
        if(done && done())
            return true;
        if(std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// tests/peers/peer.py playing the steps of a JSON script: started without a shell, its port and RSA
// key read before the constructor returns, what it recorded read by finish().
class Peer {
public:
    explicit Peer(const std::string& steps)
    {
        m_dir.write("steps.json", steps);
        int out[2];
        if(pipe(out) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        const std::string script = QV_SOURCE_DIR "/tests/peers/peer.py";
        const std::string stepsFile = (m_dir.path / "steps.json").string();
        std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                                const_cast<char*>(stepsFile.c_str()), nullptr};
        if(posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = out[0];
        fcntl(m_out, F_SETFL, O_NONBLOCK);
        if(m_pid < 0) {
            ADD_FAILURE() << "cannot start the peer";
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while(m_lines.size() < 3 && !m_ended && std::chrono::steady_clock::now() < deadline) {
            drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if(m_lines.size() < 3) {
            ADD_FAILURE() << "the peer gave no port and key";
            return;
        }
        port = static_cast<uint16_t>(std::stoi(field(m_lines[0], "port ", 0)));
        n = field(m_lines[1], "rsa ", 0);
        e = field(m_lines[1], "rsa ", 1);
        p = field(m_lines[2], "private ", 0);
        q = field(m_lines[2], "private ", 1);
        d = field(m_lines[2], "private ", 2);
        m_lines.erase(m_lines.begin(), m_lines.begin() + 3);
    }
    ~Peer()
    {
        // A peer still running was left behind by a failed test: it is stopped by its pid.
        if(m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if(m_out >= 0)
            close(m_out);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Whether the peer has printed this line yet (reads what is there without waiting).
    bool saw(const std::string& line)
    {
        drain();
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }

    // Polls the client until the peer ends (at most ms), and gives every line it recorded.
    std::vector<std::string> finish(int ms = 15000)
    {
        pollUntil(
            [this] {
                drain();
                return m_ended;
            },
            ms);
        if(m_pid > 0 && m_ended) {
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        return m_lines;
    }

    uint16_t port = 0;
    std::string n, e, p, q, d;

private:
    void drain()
    {
        char buffer[65536];
        while(!m_ended) {
            const ssize_t got = ::read(m_out, buffer, sizeof(buffer));
            if(got > 0) {
                m_partial.append(buffer, static_cast<std::size_t>(got));
            } else {
                m_ended = got == 0;
                break;
            }
        }
        std::size_t end;
        while((end = m_partial.find('\n')) != std::string::npos) {
            m_lines.push_back(m_partial.substr(0, end));
            m_partial.erase(0, end + 1);
        }
    }
    static std::string field(const std::string& line, const std::string& head, int index)
    {
        if(line.rfind(head, 0) != 0)
            return "0";
        std::string rest = line.substr(head.size());
        for(int i = 0; i < index; ++i)
            rest = rest.substr(std::min(rest.size(), rest.find(' ') + 1));
        return rest.substr(0, rest.find(' '));
    }

    TempDir m_dir{"qv-peer"};
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_ended = false;
    std::string m_partial;
    std::vector<std::string> m_lines;
};

} // namespace qvtest

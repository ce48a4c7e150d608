// The network transport on its hot paths: reading a received frame, and many small writes leaving as one.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/connection.h"
#include "net/inputmessage.h"
#include "stdext/exception.h"

namespace {

// Two pairs of benchmarks set the project's network code beside hand-written equivalents. The read
// pair walks the same prebuilt 65,528-byte frame field by field, once through InputMessage and
// once through memcpy on the raw bytes. The write pair sends 8,000 bytes per iteration over
// loopback to a Drain, whose thread counts what arrives, and an iteration ends when that count
// catches up with what was sent. The count is never reset, so both senders keep a running total.
// The client side has to be closed before the Drain is destroyed, because its destructor joins the
// thread.
constexpr std::size_t kFrameSize = 65528;
// One group: u8, u16, u32 and a string of 5 bytes; the last 8 bytes are single u8 reads.
constexpr std::size_t kGroupSize = 1 + 2 + 4 + 2 + 5;
// (65528 - 8) / 14 is exactly 4680, so the groups fill 65,520 bytes and leave the 8 single reads.
constexpr std::size_t kGroups = (kFrameSize - 8) / kGroupSize;

// Built on the first call and shared by both read benchmarks, so they walk identical bytes.
const std::string& frameBytes()
{
    static const std::string bytes = [] {
        std::string b;
        for(std::size_t i = 0; i < kGroups; ++i) {
            b += static_cast<char>(i);
            // Multi-byte values are little-endian: these two bytes read back as 0x1234. The
            // explicit lengths matter for the "\x05\x00" prefix below, where the zero would
            // otherwise end the literal early.
            b += std::string("\x34\x12", 2);
            b += std::string("\x78\x56\x34\x12", 4);
            b += std::string("\x05\x00", 2);
            b += "abcde";
        }
        // Pads the 65,520 bytes of groups with the 8 bytes that both walks read singly at the end.
        b.resize(kFrameSize, 'z');
        return b;
    }();
    return bytes;
}

void BM_MessageRead_Ours(benchmark::State& state)
{
    static InputMessage message;
    message.setBuffer(frameBytes());
    for(auto _ : state) {
        // The previous iteration read until eof(), so the message has to be set up for reading
        // from the start again.
        message.setHeaderSize(0);
        uint64_t sum = 0;
        for(std::size_t i = 0; i < kGroups; ++i) {
            sum += message.getU8();
            sum += message.getU16();
            sum += message.getU32();
            sum += message.getString().size();
        }
        while(!message.eof())
            sum += message.getU8();
        // Keeps the sum observable; without it the compiler could drop reads whose results go
        // nowhere.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameSize);
}
BENCHMARK(BM_MessageRead_Ours);

// The same walk over a plain array: memcpy and one end test per read.
void BM_MessageRead_Raw(benchmark::State& state)
{
    const std::string& bytes = frameBytes();
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    // Copies n bytes and advances pos, throwing before the copy if the read would cross the end.
    // memcpy also avoids unaligned loads, since the u16 of the first group sits at offset 1.
    auto take = [&](std::size_t& pos, void* out, std::size_t n) {
        if(pos + n > size)
            throw stdext::exception("end");
        std::memcpy(out, data + pos, n);
        pos += n;
    };
    for(auto _ : state) {
        // Makes the compiler treat the pointer as used in each iteration, so the walk is less open
        // to being computed once and reused.
        benchmark::DoNotOptimize(data);
        std::size_t pos = 0;
        uint64_t sum = 0;
        for(std::size_t i = 0; i < kGroups; ++i) {
            uint8_t a;
            uint16_t b, length;
            uint32_t c;
            take(pos, &a, 1);
            take(pos, &b, 2);
            take(pos, &c, 4);
            take(pos, &length, 2);
            // The text does not go through take, so its length needs its own end test before the
            // string is built from it.
            if(pos + length > size)
                throw stdext::exception("end");
            std::string text(reinterpret_cast<const char*>(data + pos), length);
            pos += length;
            sum += a + b + c + text.size();
        }
        while(pos < size) {
            uint8_t a;
            take(pos, &a, 1);
            sum += a;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameSize);
}
BENCHMARK(BM_MessageRead_Raw);

constexpr int kWrites = 1000;
constexpr std::size_t kWriteSize = 8;

// A listening socket on 127.0.0.1 whose accepted connections a thread drains, counting the bytes.
class Drain {
public:
    // sin_port stays 0, which lets the kernel pick a free port; getsockname then reads the choice
    // back. The socket is listening before the constructor returns, so a client can connect even
    // if the thread has not reached accept yet.
    Drain()
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        listen(m_listener, 1);
        // Started last, once m_listener is set. It serves a single connection and ends when recv
        // returns 0 (the peer closed) or an error.
        m_thread = std::thread([this] {
            const int client = accept(m_listener, nullptr, nullptr);
            char buffer[65536];
            ssize_t got;
            while((got = recv(client, buffer, sizeof(buffer), 0)) > 0)
                received.fetch_add(static_cast<std::size_t>(got), std::memory_order_release);
            close(client);
        });
    }
    ~Drain()
    {
        m_thread.join();
        close(m_listener);
    }
    // Spins until the total reaches the target.
    void waitFor(std::size_t total) const
    {
        // A busy wait rather than a sleep, so no wake-up delay is added to the measured time. The
        // acquire load pairs with the release add in the thread.
        while(received.load(std::memory_order_acquire) < total) {
        }
    }

    // Kept in host byte order; a client that fills a sockaddr must convert it with htons.
    uint16_t port = 0;
    std::atomic<std::size_t> received{0};

private:
    int m_listener = -1;
    std::thread m_thread;
};

void BM_CoalescedWrite_Ours(benchmark::State& state)
{
    Drain drain;
    {
        ConnectionPtr connection(new Connection);
        connection->connect("127.0.0.1", drain.port, nullptr);
        // The connection makes progress through poll(), so this turns it until the connect
        // succeeds or reports an error.
        while(!connection->isConnected() && connection->getError().value() == 0)
            Connection::poll();
        if(!connection->isConnected()) {
            state.SkipWithError("no connection");
            return;
        }
        uint8_t run[kWriteSize] = {1, 2, 3, 4, 5, 6, 7, 8};
        std::size_t total = 0;
        for(auto _ : state) {
            for(int i = 0; i < kWrites; ++i)
                connection->write(run, sizeof(run));
            total += kWrites * kWriteSize;
            // Polling goes on while waiting so that the queued writes can leave. The isConnected
            // test ends the wait if the connection drops, since the total would then never be
            // reached.
            while(drain.received.load(std::memory_order_acquire) < total && connection->isConnected())
                Connection::poll();
        }
        connection->close();
        // The close is done once the handlers it left have run.
        for(int i = 0; i < 100; ++i)
            Connection::poll();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWrites * kWriteSize);
}
BENCHMARK(BM_CoalescedWrite_Ours);

// The same 8,000 bytes in one send on a plain socket.
void BM_CoalescedWrite_Raw(benchmark::State& state)
{
    Drain drain;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(drain.port);
    if(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        state.SkipWithError("no connection");
        close(fd);
        return;
    }
    const int on = 1;
    // Turns off Nagle's algorithm, which could hold back a small last segment until earlier data
    // is acknowledged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    std::vector<uint8_t> batch(kWrites * kWriteSize, 7);
    std::size_t total = 0;
    for(auto _ : state) {
        // SkipWithError does not leave the loop by itself, hence the break.
        if(send(fd, batch.data(), batch.size(), 0) != static_cast<ssize_t>(batch.size())) {
            state.SkipWithError("short send");
            break;
        }
        total += batch.size();
        drain.waitFor(total);
    }
    // Closing makes the drain thread's recv return 0, which lets the join in ~Drain finish.
    close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWrites * kWriteSize);
}
BENCHMARK(BM_CoalescedWrite_Raw);

} // namespace

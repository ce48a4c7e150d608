// Scheduling and running 10,000 timed events: the event dispatcher against a bare priority queue.
#include <benchmark/benchmark.h>

#include <functional>
#include <queue>
#include <vector>

#include "core/clock.h"
#include "core/eventdispatcher.h"
#include "core/scheduledevent.h"

namespace {

constexpr int kEvents = 10000;

// Due times spread over 100 ms in the past, so every event is due and the heap has work to do.
int32_t delayOf(int i)
{
    return -((i * 37) % 100);
}

void BM_Dispatcher_Ours(benchmark::State& state)
{
    g_clock.update();
    EventDispatcher dispatcher;
    int64_t sum = 0;
    for(auto _ : state) {
        for(int i = 0; i < kEvents; ++i)
            dispatcher.scheduleEvent([&sum, i] { sum += i; }, delayOf(i));
        dispatcher.poll();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_Dispatcher_Ours);

void BM_Dispatcher_Raw(benchmark::State& state)
{
    g_clock.update();
    struct Entry {
        int64_t ticks;
        std::function<void()> callback;
        bool operator<(const Entry& other) const { return ticks > other.ticks; }
    };
    std::priority_queue<Entry> queue;
    int64_t sum = 0;
    for(auto _ : state) {
        for(int i = 0; i < kEvents; ++i)
            queue.push(Entry{g_clock.millis() + delayOf(i), [&sum, i] { sum += i; }});
        while(!queue.empty() && queue.top().ticks <= g_clock.millis()) {
            std::function<void()> callback = std::move(const_cast<Entry&>(queue.top()).callback);
            queue.pop();
            callback();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_Dispatcher_Raw);

} // namespace

// Worker threads that run jobs away from the main thread and hand results back through shared futures.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

class AsyncDispatcher {
public:
    AsyncDispatcher() = default;
    ~AsyncDispatcher() { stop(); }
    AsyncDispatcher(const AsyncDispatcher&) = delete;
    AsyncDispatcher& operator=(const AsyncDispatcher&) = delete;

    void spawnThread();
    // Waits for the running jobs; jobs not yet started are dropped and their futures
    // report a broken promise.
    void stop();

    // A job that throws stores the exception in its future.
    template<class F>
    std::shared_future<std::invoke_result_t<F&>> schedule(F&& job)
    {
        using R = std::invoke_result_t<F&>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(job));
        std::shared_future<R> future = task->get_future().share();
        {
            std::lock_guard lock(m_mutex);
            m_tasks.emplace_back([task = std::move(task)] { (*task)(); });
        }
        m_condition.notify_all();
        return future;
    }

private:
    void workerLoop();

    std::deque<std::function<void()>> m_tasks;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_running = false;
};

extern AsyncDispatcher g_asyncDispatcher;

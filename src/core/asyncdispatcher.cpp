// The worker loop and the stop of the worker-thread dispatcher.
#include "core/asyncdispatcher.h"

#include <system_error>

void AsyncDispatcher::spawnThread()
{
    std::lock_guard lock(m_mutex);
    m_running = true;
    m_threads.emplace_back(&AsyncDispatcher::workerLoop, this);
}

void AsyncDispatcher::stop()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        // A worker cannot wait for itself.
        for(const std::thread& thread : m_threads) {
            if(thread.get_id() == std::this_thread::get_id())
                throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        }
        m_running = false;
        threads.swap(m_threads);
    }
    m_condition.notify_all();
    for(std::thread& thread : threads)
        thread.join();

    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_tasks);
    }
}

void AsyncDispatcher::workerLoop()
{
    std::unique_lock lock(m_mutex);
    for(;;) {
        m_condition.wait(lock, [this] { return !m_tasks.empty() || !m_running; });
        // Queued jobs do not run once the dispatcher is stopping.
        if(!m_running)
            return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
    }
}

// One-shot events.
#include "core/event.h"

#include <new>

namespace {

// Blocks in steps of 16 bytes up to 128; a larger derived event goes to the allocator.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kSizeClasses = 8;

struct FreeBlock {
    FreeBlock* next;
};

// One list per thread, so that no lock is needed; plain pointers, so no guard either.
thread_local FreeBlock* t_freeBlocks[kSizeClasses];

std::size_t sizeClass(std::size_t size)
{
    return (size + kGrain - 1) / kGrain - 1;
}

// The sanitizer build hands every block back, so that a use after free is still reported.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepBlocks = false;
#else
constexpr bool kKeepBlocks = true;
#endif

} // namespace

void* Event::operator new(std::size_t size)
{
    const std::size_t sc = sizeClass(size);
    if(!kKeepBlocks || sc >= kSizeClasses)
        return ::operator new(size);
    if(FreeBlock* block = t_freeBlocks[sc]) {
        t_freeBlocks[sc] = block->next;
        return block;
    }
    return ::operator new((sc + 1) * kGrain);
}

void Event::operator delete(void* block, std::size_t size) noexcept
{
    const std::size_t sc = sizeClass(size);
    if(!kKeepBlocks || sc >= kSizeClasses) {
        ::operator delete(block);
        return;
    }
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = t_freeBlocks[sc];
    t_freeBlocks[sc] = freed;
}

void Event::execute()
{
    // The callback is moved out before it runs: it may cancel its own event, which
    // must not destroy the function object while it is executing, and it is released
    // afterwards even when it throws.
    EventCallback callback = std::move(m_callback);
    m_callback = nullptr;
    if(m_canceled || m_executed || !callback)
        return;
    // Set once the call is over, also when it throws: the callback is gone either way.
    struct MarkExecuted {
        bool& executed;
        ~MarkExecuted() { executed = true; }
    } mark{m_executed};
    callback();
}

void Event::cancel()
{
    m_canceled = true;
    m_callback = nullptr;
}

// Wall-clock seconds and the sleeps of the main loop.
#include "stdext/time.h"

#include <thread>

namespace stdext {

int64_t time()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void microsleep(uint32_t us)
{
    if(us)
        std::this_thread::sleep_for(std::chrono::microseconds(us));
}

void millisleep(uint32_t ms)
{
    if(ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace stdext

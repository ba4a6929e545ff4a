// The bytes the long-run program holds on its heap, written for the long-run test to read: a
// leak of our own raises them whatever the allocator does with its pages. Resident memory tells
// the same only in a plain build; under AddressSanitizer it moves with the sanitizer's shadow
// memory and quarantine, so there the sanitizer's own count of live bytes is read instead.
//
// With LUMITROX_LIVE_HEAP_LOG naming a file, a thread of its own appends the count to it, one
// line a few milliseconds, for as long as the program runs; without it, nothing happens.
#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMITROX_LIVE_HEAP_FROM_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LUMITROX_LIVE_HEAP_FROM_SANITIZER 1
#endif

#ifdef LUMITROX_LIVE_HEAP_FROM_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace {

using namespace std::chrono_literals;

// Often enough that every stretch of the show between two samples of the test is seen many
// times, so that the test can take the least of them: the heap when nothing is in flight.
constexpr auto interval = 5ms;

std::size_t liveHeapBytes() {
#ifdef LUMITROX_LIVE_HEAP_FROM_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;  // in the arenas, and in chunks mapped on their own
#endif
}

void writeLiveHeap(const std::stop_token& stop, const std::string& path) {
    std::ofstream log{path, std::ios::app};
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock{mutex};
    while (log && !stop.stop_requested()) {
        log << liveHeapBytes() << std::endl;
        wake.wait_for(lock, stop, interval, [] { return false; });
    }
}

std::jthread startLiveHeapLog() {
    const char* const path = std::getenv("LUMITROX_LIVE_HEAP_LOG");
    if (path == nullptr || *path == '\0') return {};
    return std::jthread{writeLiveHeap, std::string{path}};
}

// Started before main and stopped after it: the whole run is logged.
const std::jthread liveHeapLog = startLiveHeapLog();

}  // namespace

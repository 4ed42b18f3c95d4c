/*
 * Counts heap use by defining malloc, calloc, realloc and free itself and forwarding each to
 * glibc's own __libc_ function. Each successful block adds its usable size (malloc_usable_size,
 * possibly more than asked) to a live total, bumps a running count and may raise the peak, while
 * each release subtracts it again. The heap functions read these relaxed atomics, and resetPeak
 * lowers the peak to the current live total so a later peak is measured from there.
 */
#include "HeapCounter.h"

#include <malloc.h>

#include <atomic>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
}

namespace {
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};
std::atomic<long long> count{0};

void added(void* pointer)
{
    if (!pointer)
        return;
    count.fetch_add(1, std::memory_order_relaxed);
    // fetch_add returns the total before this block, so the size is added once more to get the new
    // one.
    const std::size_t now = live.fetch_add(malloc_usable_size(pointer), std::memory_order_relaxed)
        + malloc_usable_size(pointer);
    std::size_t seen = peak.load(std::memory_order_relaxed);
    // Retries only while this total still beats the peak; a failed exchange reloads seen.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

void removed(void* pointer)
{
    if (pointer)
        live.fetch_sub(malloc_usable_size(pointer), std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(std::size_t size)
{
    void* pointer = __libc_malloc(size);
    added(pointer);
    return pointer;
}

void* calloc(std::size_t n, std::size_t size)
{
    void* pointer = __libc_calloc(n, size);
    added(pointer);
    return pointer;
}

void* realloc(void* old, std::size_t size)
{
    // Subtracted before the call, as the old pointer cannot be measured once realloc has moved or
    // freed it.
    removed(old);
    void* pointer = __libc_realloc(old, size);
    if (pointer)
        added(pointer);
    else if (old && size)
        added(old);  // the old block stays
    return pointer;
}

void free(void* pointer)
{
    // The size is read before freeing, while the block is still valid.
    removed(pointer);
    __libc_free(pointer);
}
}

namespace heap {
std::size_t liveBytes()
{
    return live.load();
}

std::size_t peakBytes()
{
    return peak.load();
}

long long allocations()
{
    return count.load();
}

void resetPeak()
{
    peak.store(live.load());
}
}  // namespace heap

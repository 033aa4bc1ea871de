// The pool of large blocks. A new block's zeroing would otherwise happen on the calling thread
// while the module fills it (as page faults, at memory speed): a wave of flow results is zeroed
// and at once overwritten. Freed blocks are zeroed on a thread of their own instead, as a real
// system zeroes freed pages when idle, and the next block of the same size takes one of them.
#include "host/zeroed_blocks.h"

#include <sys/mman.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// At most this much freed memory is kept; a request no kept block fits unmaps them all.
constexpr int64_t POOL_LIMIT_BYTES = int64_t(512) << 20;

struct PooledBlock {
    char* block;
    int64_t size;
};

struct ZeroedBlockPool {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<PooledBlock> waiting;  // freed, not yet zeroed
    std::vector<PooledBlock> zeroed;   // ready to be taken
    PooledBlock inHand{nullptr, 0};    // the block the zeroing thread is clearing
    int64_t keptBytes = 0;             // all three together
    bool stopping = false;
    std::thread zeroer;

    ~ZeroedBlockPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (zeroer.joinable()) zeroer.join();
    }
};

ZeroedBlockPool& Pool()
{
    static ZeroedBlockPool pool;
    return pool;
}

void Unmap(const PooledBlock& pooled) { munmap(pooled.block, static_cast<size_t>(pooled.size)); }

// Large pages where the system offers them: one fault per 2 MiB instead of one per 4 KiB.
char* MapBlock(int64_t size)
{
    void* block =
        mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    madvise(block, static_cast<size_t>(size), MADV_HUGEPAGE);
    return static_cast<char*>(block);
}

// The zeroing thread: clears waiting blocks one at a time, outside the lock.
void ZeroWaitingBlocks(ZeroedBlockPool* pool)
{
    std::unique_lock<std::mutex> lock(pool->mutex);
    for (;;) {
        pool->changed.wait(lock, [pool] { return pool->stopping || !pool->waiting.empty(); });
        if (pool->stopping) return;
        pool->inHand = pool->waiting.back();
        pool->waiting.pop_back();
        lock.unlock();
        std::memset(pool->inHand.block, 0, static_cast<size_t>(pool->inHand.size));
        lock.lock();
        pool->zeroed.push_back(pool->inHand);
        pool->inHand = PooledBlock{nullptr, 0};
        pool->changed.notify_all();
    }
}

// Removes and returns a block of `size` from the list, or null.
char* TakeFrom(std::vector<PooledBlock>* list, int64_t size)
{
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].size == size) {
            char* block = (*list)[i].block;
            (*list)[i] = list->back();
            list->pop_back();
            return block;
        }
    return nullptr;
}

// Unmaps the kept blocks that nobody is clearing. Called with the lock held.
void TrimPool(ZeroedBlockPool* pool)
{
    for (const PooledBlock& pooled : pool->waiting) Unmap(pooled);
    for (const PooledBlock& pooled : pool->zeroed) Unmap(pooled);
    pool->waiting.clear();
    pool->zeroed.clear();
    pool->keptBytes = pool->inHand.size;
}

}  // namespace

char* TakeZeroedBlock(int64_t size)
{
    ZeroedBlockPool& pool = Pool();
    std::unique_lock<std::mutex> lock(pool.mutex);
    // A block of this size being cleared now is worth waiting for: it is nearly done.
    pool.changed.wait(lock, [&pool, size] { return pool.inHand.size != size; });
    if (char* block = TakeFrom(&pool.zeroed, size)) {
        pool.keptBytes -= size;
        return block;
    }
    if (char* block = TakeFrom(&pool.waiting, size)) {
        pool.keptBytes -= size;
        lock.unlock();
        std::memset(block, 0, static_cast<size_t>(size));
        return block;
    }
    TrimPool(&pool);
    lock.unlock();
    return MapBlock(size);
}

void GiveBackZeroedBlock(char* block, int64_t size)
{
    ZeroedBlockPool& pool = Pool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (pool.keptBytes + size <= POOL_LIMIT_BYTES) {
            try {
                if (!pool.zeroer.joinable()) pool.zeroer = std::thread(ZeroWaitingBlocks, &pool);
                pool.waiting.push_back(PooledBlock{block, size});
                pool.keptBytes += size;
                block = nullptr;
            } catch (...) {
                // No thread or no room in the list: the block is simply unmapped.
            }
        }
    }
    if (block) {
        Unmap(PooledBlock{block, size});
        return;
    }
    pool.changed.notify_all();
}

void ReleaseZeroedBlocks()
{
    ZeroedBlockPool& pool = Pool();
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.changed.wait(lock, [&pool] { return pool.inHand.block == nullptr; });
    TrimPool(&pool);
}

// Large wave blocks: mapped from the system and, once freed, zeroed again in the background and
// kept for the next block of the same size, as a real system's idle-time page zeroing does.
#pragma once
#include <cstdint>

// Blocks of at least this many bytes come from here.
constexpr int64_t ZEROED_BLOCK_MIN_BYTES = int64_t(1) << 20;

// Returns a zeroed block of `size` bytes, kept or newly mapped, or null when the system refuses.
char* TakeZeroedBlock(int64_t size);

// Takes back a block of TakeZeroedBlock: it is kept, to be zeroed in the background, or unmapped.
void GiveBackZeroedBlock(char* block, int64_t size);

// Unmaps every kept block.
void ReleaseZeroedBlocks();

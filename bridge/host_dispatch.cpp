// The one place that builds host calls: both mechanisms, no allocation per call.
#include "bridge/host_dispatch.h"

#include "bridge/bridge_state.h"
#include "bridge/link_record_access.h"

// Builds the call block on the stack and hands its address to the host's callback in place of the
// link record. The host writes its answer into block.result, which comes back unchanged. Because
// nothing is copied or allocated, `words` only has to live until the callback returns.
static int64_t InvokeHostViaBlock(int32_t message, const uint64_t* words, int32_t count)
{
    HostCallbackBlock block{};  // zeroes the reserved words
    block.version = CALLBACK_BLOCK_VERSION;
    block.linkRecord = linkRecordHandle;
    block.message = message;
    block.argCount = count;
    // With no arguments the host sees a null pointer, whatever `words` holds, so InvokeHost0's
    // null and an empty array reach the host the same way.
    block.args = count > 0 ? words : nullptr;
    (*linkRecordHandle)->callback(&block);
    return block.result;
}

int64_t InvokeHostWords(int32_t message, const uint64_t* words, int32_t count)
{
    // useCallbackBlock is 1 only after a host of 620 or later accepted the block form at start-up.
    // Otherwise the arguments travel in the link record's item slots.
    if (useCallbackBlock) return InvokeHostViaBlock(message, words, count);
    // The count is stored before the items so the host reads how many slots are filled. The record
    // keeps it as a 16-bit field; the InvokeHostN wrappers pass at most 8.
    SetRecordItemCount(count);
    // Each word is stored bit for bit as a signed 64-bit item, with argument i in slot i.
    for (int32_t i = 0; i < count; ++i) (*linkRecordHandle)->items[i] = static_cast<int64_t>(words[i]);
    return InvokeHostViaRecord(message);
}

// The result is cleared first, so a host that writes no result yields 0. Only the low 16 bits of
// the message reach the record. Each accessor runs the main-thread check but never stops the call.
int64_t InvokeHostViaRecord(int32_t message)
{
    SetZEKResult(0);
    SetZEKMessage(message);
    (*linkRecordHandle)->callback(linkRecordHandle);
    return GetZEKResult();
}

// Narrows to int16_t to match the record's field.
void SetRecordItemCount(int32_t count) { (*linkRecordHandle)->itemCount = static_cast<int16_t>(count); }

int64_t InvokeHost0(int32_t message) { return InvokeHostWords(message, nullptr, 0); }

int64_t InvokeHost1(int32_t message, uint64_t a1)
{
    // Arguments are packed in order, a1 first, so a1 becomes slot 0 or args[0].
    const uint64_t w[] = {a1};
    return InvokeHostWords(message, w, 1);
}

int64_t InvokeHost2(int32_t message, uint64_t a1, uint64_t a2)
{
    const uint64_t w[] = {a1, a2};
    return InvokeHostWords(message, w, 2);
}

int64_t InvokeHost3(int32_t message, uint64_t a1, uint64_t a2, uint64_t a3)
{
    const uint64_t w[] = {a1, a2, a3};
    return InvokeHostWords(message, w, 3);
}

int64_t InvokeHost4(int32_t message, uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4)
{
    const uint64_t w[] = {a1, a2, a3, a4};
    return InvokeHostWords(message, w, 4);
}

int64_t InvokeHost5(int32_t message, uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5)
{
    const uint64_t w[] = {a1, a2, a3, a4, a5};
    return InvokeHostWords(message, w, 5);
}

int64_t InvokeHost6(int32_t message, uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5,
                    uint64_t a6)
{
    const uint64_t w[] = {a1, a2, a3, a4, a5, a6};
    return InvokeHostWords(message, w, 6);
}

int64_t InvokeHost7(int32_t message, uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5,
                    uint64_t a6, uint64_t a7)
{
    const uint64_t w[] = {a1, a2, a3, a4, a5, a6, a7};
    return InvokeHostWords(message, w, 7);
}

int64_t InvokeHost8(int32_t message, uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5,
                    uint64_t a6, uint64_t a7, uint64_t a8)
{
    const uint64_t w[] = {a1, a2, a3, a4, a5, a6, a7, a8};
    return InvokeHostWords(message, w, 8);
}

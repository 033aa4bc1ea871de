// Catalogue services: operation registration and notices.
#include "bridge/host_services.h"

#include "bridge/error_codes.h"
#include "bridge/host_dispatch.h"
#include "bridge/link_record.h"
#include "bridge/main_thread.h"
#include "bridge/message_codes.h"

// Off the main thread it returns ERR_NOT_MAIN_THREAD without calling the host; VerifyOnMainThread
// may also show its throttled alert. Otherwise it passes six words in order: three string
// addresses, the block size, the function's address and the options. The host's answer is cut to
// 32 bits.
int32_t RegisterOperation(const char* commandTemplate, const char* numericOutputs, const char* stringOutputs,
                          int32_t blockSize, const void* executeFunction, int32_t options)
{
    if (!VerifyOnMainThread("RegisterOperation")) return ERR_NOT_MAIN_THREAD;
    return static_cast<int32_t>(InvokeHost6(MSG_REGISTER_OPERATION, WordFromAddress(commandTemplate),
                                            WordFromAddress(numericOutputs), WordFromAddress(stringOutputs),
                                            WordFromInt(blockSize), WordFromAddress(executeFunction),
                                            WordFromInt(options)));
}

// There is no thread check here, and the full 64-bit host answer is returned.
int64_t PostNotice(const char* text) { return InvokeHost1(MSG_POST_NOTICE, WordFromAddress(text)); }

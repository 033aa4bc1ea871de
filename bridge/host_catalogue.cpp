// The catalogue's forwarders, generated from their table, and the functions that do more.
#include "bridge/host_catalogue.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "bridge/bridge_state.h"
#include "bridge/error_codes.h"
#include "bridge/host_dispatch.h"
#include "bridge/main_thread.h"
#include "bridge/module_handles.h"
#include "platform/message_box.h"

namespace {

// One argument word per kind: signed values sign-extended, unsigned zero-extended, reals by
// the address of the caller's copy, addresses and 64-bit values unchanged.
uint64_t ArgumentWord(int32_t value) { return WordFromInt(value); }
uint64_t ArgumentWord(uint32_t value) { return WordFromUInt(value); }
uint64_t ArgumentWord(uint64_t value) { return value; }
uint64_t ArgumentWord(const double& value) { return WordFromAddress(&value); }
// Every pointer kind takes this overload: texts, buffers, output addresses and record addresses
// alike.
template <typename T>
uint64_t ArgumentWord(T* address)
{
    return WordFromAddress(address);
}

// Calls the host with one word per argument; the arguments stay alive in the caller's frame.
template <int32_t Code, typename... Args>
int64_t ForwardToHost(const Args&... args)
{
    // The trailing 0 keeps the array from having zero length when a service takes no arguments, as
    // with message 71; the count passed leaves it out.
    const uint64_t words[sizeof...(Args) + 1] = {ArgumentWord(args)..., 0};
    return InvokeHostWords(Code, words, static_cast<int32_t>(sizeof...(Args)));
}

// The host's 64-bit result as the function's result type: an address for pointers.
template <typename R>
R ResultAs(int64_t result)
{
    // Generated forwarders write `return ResultAs<result>(...)` for void rows such as TavraError
    // too. A pointer result goes through uintptr_t, so FindLastCharInText gets the host's 64-bit
    // result back as a char*.
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(static_cast<uintptr_t>(result));
    else
        return static_cast<R>(result);
}

// The clipboard type FinishDialogCmd sends and the beep kind ZEKBeep asks the platform for.
enum : uint32_t { CLIPBOARD_TEXT = 0x54455854u, BEEP_EXCLAMATION = 0x30u };
enum : int32_t { MSG_DO_UPDATE = 71, MSG_GET_PREFS = 162, MSG_PATH_INFO = 168, MSG_ERROR_MESSAGE = 180 };

}  // namespace

// Each forwarder: the thread rule of its row, its preparation, then the call.
// clang-format off
#define DREVLIN_THREAD_RULE_NONE(name)
// Each rule returns before the preparation runs, so a refused call leaves its outputs as the
// caller had them.
#define DREVLIN_THREAD_RULE_978(name) if (!VerifyOnMainThread(#name)) return ERR_NOT_MAIN_THREAD;
#define DREVLIN_THREAD_RULE_0(name) if (!VerifyOnMainThread(#name)) return 0;
#define DREVLIN_THREAD_RULE_VOID(name) if (!VerifyOnMainThread(#name)) return;
// Preparations sit in parentheses in the table so that commas and semicolons inside them stay one
// macro argument. `DREVLIN_UNPACK prep` strips them, turning (if (out) *out = 1;) into that
// statement and () into nothing. The words list keeps its parentheses and becomes ForwardToHost's
// argument list.
#define DREVLIN_UNPACK(...) __VA_ARGS__
// NOLINTBEGIN(bugprone-macro-parentheses): result is a type, which parentheses would break
#define DREVLIN_DEFINE_CATALOGUE_FUNCTION(name, code, rule, result, params, words, prep) \
    result name params                                                                   \
    {                                                                                    \
        DREVLIN_THREAD_RULE_##rule(name)                                                 \
        DREVLIN_UNPACK prep                                                              \
        return ResultAs<result>(ForwardToHost<code> words);                              \
    }
// clang-format on
DREVLIN_HOST_CATALOGUE(DREVLIN_DEFINE_CATALOGUE_FUNCTION)
// NOLINTEND(bugprone-macro-parentheses)
#undef DREVLIN_DEFINE_CATALOGUE_FUNCTION

int64_t FinishDialogCmd(HostText text, HostInt mode)
{
    if (!VerifyOnMainThread("FinishDialogCmd")) return 0;
    switch (mode) {
        case 1: return PutCmdLine(text, 3);
        case 2: return PutCmdLine(text, 1);
        case 3: {
            auto length = static_cast<int32_t>(std::strlen(text));
            // From host 7.00 the text goes through message 291, with flags 0 and its address and
            // length as the last two words; older hosts take it through SetScrapData.
            if (hostVersion >= 700)
                return ZEKSetClipboardData(CLIPBOARD_TEXT, 0, WordFromAddress(text), WordFromInt(length));
            return SetScrapData(nullptr, length, CLIPBOARD_TEXT, text);
        }
        default: return 1;
    }
}

int64_t DoUpdate()
{
    if (!VerifyOnMainThread("DoUpdate")) return ERR_NOT_MAIN_THREAD;
    // The host's answer is dropped; DoUpdate reports only the thread check.
    ForwardToHost<MSG_DO_UPDATE>();
    return 0;
}

void ZEKBeep()
{
    if (!VerifyOnMainThread("ZEKBeep")) return;
    PlatformMessageBeep(BEEP_EXCLAMATION);
}

int64_t GetZEKPrefsHandle(HostOut<Handle> prefs)
{
    *prefs = nullptr;
    // *prefs was already cleared, so even off the main thread the caller finds a null handle;
    // prefs itself must not be null.
    if (!VerifyOnMainThread("GetZEKPrefsHandle")) return ERR_NOT_MAIN_THREAD;
    return ForwardToHost<MSG_GET_PREFS>(prefs);
}

int64_t GetTavraErrorMessage(HostInt code, HostBuffer buffer)
{
    if (!VerifyOnMainThread("GetTavraErrorMessage")) {
        buffer[0] = 0;
        return ERR_NOT_MAIN_THREAD;
    }
    int64_t result = ForwardToHost<MSG_ERROR_MESSAGE>(code, buffer);
    // Whatever the host wrote before failing is discarded, so callers never read a partial
    // message.
    if (result != 0) buffer[0] = 0;
    return result;
}

void GetZEKIndString(HostBuffer buffer, int32_t listNumber, int32_t index)
{
    buffer[0] = 0;
    if (!VerifyOnMainThread("GetZEKIndString")) return;
    // The text comes from this module's own resources, not from the host.
    GetWinIndString(OwnModuleHandle(), buffer, listNumber, index);
}

int64_t ZEKResNotice(int32_t listNumber, int32_t index)
{
    if (!VerifyOnMainThread("ZEKResNotice")) return 0;
    char text[256];
    // The 256-byte buffer is the size GetZEKIndString expects. The thread was checked above, so
    // its own check passes, and an absent text is still posted as an empty one.
    GetZEKIndString(text, listNumber, index);
    return PostNotice(text);
}

int64_t GetPathInfo2(HostText symbolicPathName, HostBuffer fullPath)
{
    // From host 8.00 any thread may ask.
    if (hostVersion < 800 && !VerifyOnMainThread("GetPathInfo2")) return ERR_NOT_MAIN_THREAD;
    return ForwardToHost<MSG_PATH_INFO>(symbolicPathName, fullPath);
}

// The record message 277 carries, in natural alignment.
struct HostService277Record {
    int32_t version;
    int32_t unused;
    uint64_t a1;
    int32_t a2;
    int32_t a3;
    uint64_t a4;
    int32_t a5;
    int32_t a6;
    int32_t a7;
    int32_t a8;
    int32_t* resultOut;
};
// The asserts pin the layout the host reads: a 4-byte gap after version and the pointer at 48.
// With 4-byte pointers the size check fails to compile.
static_assert(offsetof(HostService277Record, version) == 0);
static_assert(offsetof(HostService277Record, a1) == 8);
static_assert(offsetof(HostService277Record, a2) == 16);
static_assert(offsetof(HostService277Record, a3) == 20);
static_assert(offsetof(HostService277Record, a4) == 24);
static_assert(offsetof(HostService277Record, a5) == 32);
static_assert(offsetof(HostService277Record, a6) == 36);
static_assert(offsetof(HostService277Record, a7) == 40);
static_assert(offsetof(HostService277Record, a8) == 44);
static_assert(offsetof(HostService277Record, resultOut) == 48);
static_assert(sizeof(HostService277Record) == 56);

int64_t HostService277(HostWord a1, HostInt a2, HostInt a3, HostWord a4, HostInt a5, HostInt a6, HostInt a7,
                       HostInt a8, HostOut<int32_t> resultOut)
{
    HostService277Record record;
    record.version = 100;  // bytes 4 to 7 are not written
    record.a1 = a1;
    record.a2 = a2;
    record.a3 = a3;
    record.a4 = a4;
    record.a5 = a5;
    record.a6 = a6;
    record.a7 = a7;
    record.a8 = a8;
    record.resultOut = resultOut;
    // The host gets the same address inside the record, so this 0 stands if it stores nothing.
    if (resultOut) *resultOut = 0;
    HostService277Record* address = &record;
    // The record lives in this frame; only its address crosses, as the single argument word.
    return ForwardToHost<277>(address);
}

int64_t AppendThenHostService151(HostBuffer buffer, HostText text)
{
    // Example: buffer "ab" and text "cd" leave "abcd" in the buffer and give message 151 the
    // address of "cd".
    char* appended = buffer + std::strlen(buffer);
    std::strcpy(appended, text);
    return HostService151(appended);
}

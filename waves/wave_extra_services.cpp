// The further wave services: plain forwards generated from their table, and the few with a twist.
#include "waves/wave_extra_services.h"

#include "bridge/bridge_memory.h"
#include "bridge/bridge_state.h"
#include "bridge/host_dispatch.h"
#include "waves/object_references.h"
#include "waves/wave_services.h"

#define DREVLIN_UNPACK(...) __VA_ARGS__
// Each table row becomes a function that forwards its parameters as one InvokeHostN call;
// DREVLIN_UNPACK drops the parentheses around the argument words, so row 43 yields InvokeHost3(43,
// a1, a2, WordFromInt(a3)).
#define DREVLIN_DEFINE_WAVE_SERVICE(code, count, params, words) \
    int64_t WaveService##code params { return InvokeHost##count(code, DREVLIN_UNPACK words); }
DREVLIN_PLAIN_WAVE_SERVICES(DREVLIN_DEFINE_WAVE_SERVICE)
#undef DREVLIN_DEFINE_WAVE_SERVICE

int64_t WaveService1After7(uint64_t a1) { return WaveService1(static_cast<uint64_t>(WaveService7(a1))); }

int64_t WaveService93(WaveHandle wave)
{
    // The direct answer widens the 32-bit header field; any other layout, or a null handle or
    // master pointer, asks the host instead.
    if (const WaveHeaderBlock* header = DirectWaveHeader(wave)) return header->field93;
    return InvokeHost1(93, WordFromAddress(wave));
}

int64_t WaveService94(WaveHandle wave)
{
    if (const WaveHeaderBlock* header = DirectWaveHeader(wave)) return header->field94;
    return InvokeHost1(94, WordFromAddress(wave));
}

int64_t WaveService95(WaveHandle wave)
{
    if (const WaveHeaderBlock* header = DirectWaveHeader(wave)) return header->field95;
    return InvokeHost1(95, WordFromAddress(wave));
}

int64_t WaveService97(uint64_t a1)
{
    // Before 700, a null handle from message 54 or a nonzero result from BridgeHandToHand both
    // give 0, so 0 stands for every failure of this path.
    if (hostVersion >= 700) return InvokeHost1(97, a1);
    auto original = reinterpret_cast<Handle>(static_cast<uintptr_t>(InvokeHost1(54, a1)));
    if (!original) return 0;
    Handle copy = original;
    if (BridgeHandToHand(&copy) != 0) return 0;
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(copy));
}

// HoldHostObject returns 0 for a null wave without calling the host.
int64_t WaveService224(WaveHandle wave) { return HoldHostObject(224, wave); }

int64_t WaveService225(WaveHandle* waveVariable)
{
    // A wave variable is a Handle variable: the host sees only its address.
    return ReleaseHostObject(225, reinterpret_cast<void**>(waveVariable));
}

// The wave messages of the stand-in host, over its wave store. A wave the messages make takes a
// name by the host's one rule for new objects (host/host_names.h).
#include <cstring>
#include <string>

#include "host/host_data_folders.h"
#include "host/host_names.h"
#include "host/host_state.h"
#include "host/host_waves.h"
#include "numconv/numeric_types.h"
#include "waves/wave_messages.h"

namespace {

template <typename T>
T* Arg(const HostRequest& request, int32_t i)
{
    // Message arguments are 64-bit slots. A pointer argument is the slot's value reinterpreted as
    // an address.
    return reinterpret_cast<T*>(static_cast<uintptr_t>(request.args[i]));
}

int32_t IntArg(const HostRequest& request, int32_t i)
{
    // Keeps the low 32 bits and reads them as signed, so a slot holding 0xFFFFFFFF gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(request.args[i] & 0xFFFFFFFFu));
}

WaveHandle WaveArg(const HostRequest& request, int32_t i)
{
    auto wave = Arg<char*>(request, i);
    // Only handles registered in the wave store pass. Any other value, null included, becomes
    // null.
    return HostIsWave(wave) ? wave : nullptr;
}

int64_t ServeNumericType(const HostRequest& r)
{
    WaveHandle w = WaveArg(r, 0);
    // The type and the error share one return value.
    return w ? int64_t(HostWaveType(w)) : int64_t(HOST_ERR_NO_SUCH_WAVE);
}

int64_t ServePointCount(const HostRequest& r)
{
    WaveHandle w = WaveArg(r, 0);
    // An unknown wave reports 0 points rather than an error.
    return w ? HostWavePointCount(w) : 0;
}

int64_t ServeDataStart(const HostRequest& r)
{
    WaveHandle w = WaveArg(r, 0);
    // The address is read from the handle at call time. A reshape or remake gives the wave a fresh
    // block, so the address is good only until then.
    return w ? static_cast<int64_t>(reinterpret_cast<uintptr_t>(*w + WAVE_HEADER_BYTES)) : 0;
}

int64_t ServeMakeDimensioned(const HostRequest& r)
{
    // The arguments are out handle, name, folder handle, sizes, type and overwrite flag.
    auto out = Arg<WaveHandle>(r, 0);
    auto name = Arg<const char>(r, 1);
    auto sizes = Arg<const int64_t>(r, 3);
    if (!out || !name || !sizes) return HOST_ERR_BAD_ARGUMENTS;
    HostFolder* folder = HostFolderFromHandle(Arg<void>(r, 2));
    if (!folder) return HOST_ERR_NO_SUCH_FOLDER;
    *out = nullptr;
    // Dimensions are counted up to the first zero size. The count can exceed WAVE_MAX_DIMENSIONS
    // when the sizes array is longer, which the next line refuses.
    int32_t count = HostCountDimensions(sizes);
    if (count > WAVE_MAX_DIMENSIONS) return HOST_ERR_BAD_SIZES;
    const bool overwrite = IntArg(r, 5) != 0;
    if (int32_t err = HostCheckWaveName(folder, name, overwrite)) return err;
    return HostMakeWaveIn(folder, out, name, IntArg(r, 4), sizes, count, overwrite);
}

int64_t ServeMakeWithPoints(const HostRequest& r)
{
    auto out = Arg<WaveHandle>(r, 0);
    auto name = Arg<const char>(r, 1);
    if (!out || !name) return HOST_ERR_BAD_ARGUMENTS;
    *out = nullptr;
    const int64_t points = static_cast<int64_t>(r.args[2]);
    const bool overwrite = IntArg(r, 4) != 0;
    if (int32_t err = HostCheckWaveName(HostCurrentFolder(), name, overwrite)) return err;
    // A point count of 100 makes one dimension of 100. A count of 0 makes a wave with no
    // dimensions and no points, always in the current folder.
    return HostMakeWave(out, name, IntArg(r, 3), &points, points == 0 ? 0 : 1, overwrite);
}

int64_t ServeDimensionSizes(const HostRequest& r)
{
    WaveHandle w = WaveArg(r, 0);
    auto count = Arg<int32_t>(r, 1);
    auto sizes = Arg<int64_t>(r, 2);
    if (!w) return HOST_ERR_NO_SUCH_WAVE;
    // The count output is required and the sizes output is optional.
    if (!count) return HOST_ERR_BAD_ARGUMENTS;
    int64_t dims[WAVE_MAX_DIMENSIONS];
    *count = HostWaveDimensions(w, dims);
    if (sizes) {
        // The caller's array must hold WAVE_DIMENSION_ARRAY_SIZE entries. All are zeroed, then
        // only the counted dimensions are filled.
        for (int32_t i = 0; i < WAVE_DIMENSION_ARRAY_SIZE; ++i) sizes[i] = 0;
        for (int32_t i = 0; i < *count; ++i) sizes[i] = dims[i];
    }
    return 0;
}

int64_t ServeChangeShape(const HostRequest& r)
{
    WaveHandle w = WaveArg(r, 0);
    auto sizes = Arg<const int64_t>(r, 2);
    if (!w) return HOST_ERR_NO_SUCH_WAVE;
    if (!sizes) return HOST_ERR_BAD_ARGUMENTS;
    // The type comes from argument 1. A type of -1 keeps the wave's type.
    return HostChangeWaveShape(w, IntArg(r, 1), sizes);
}

int64_t ServeGetScaling(const HostRequest& r)
{
    WaveHandle w = WaveArg(r, 0);
    auto step = Arg<double>(r, 2);
    auto offset = Arg<double>(r, 3);
    if (!w) return HOST_ERR_NO_SUCH_WAVE;
    if (!step || !offset) return HOST_ERR_BAD_ARGUMENTS;
    // The dimension is range-checked in the store. Scaling lives in the store's metadata, not in
    // the wave block.
    return HostGetWaveScaling(w, IntArg(r, 1), step, offset);
}

int64_t ServeSetScaling(const HostRequest& r)
{
    WaveHandle w = WaveArg(r, 0);
    auto step = Arg<const double>(r, 2);
    auto offset = Arg<const double>(r, 3);
    if (!w) return HOST_ERR_NO_SUCH_WAVE;
    if (!step || !offset) return HOST_ERR_BAD_ARGUMENTS;
    return HostSetWaveScaling(w, IntArg(r, 1), *step, *offset);
}

int64_t ServeGetUnits(const HostRequest& r)
{
    WaveHandle w = WaveArg(r, 0);
    auto buffer = Arg<char>(r, 2);
    int32_t dimension = IntArg(r, 1);
    if (!w) return HOST_ERR_NO_SUCH_WAVE;
    if (!buffer) return HOST_ERR_BAD_ARGUMENTS;
    // WAVE_DATA_UNITS selects the data units and the other values in range select a dimension.
    if (dimension < WAVE_DATA_UNITS || dimension >= WAVE_MAX_DIMENSIONS) return HOST_ERR_BAD_DIMENSION;
    // Callers pass 64-byte buffers: units longer than that are cut.
    std::string units = HostGetWaveUnits(w, dimension).substr(0, 63);
    // The +1 copies the terminator, so at most 64 bytes are written.
    std::memcpy(buffer, units.c_str(), units.size() + 1);
    return 0;
}

int64_t ServeSetUnits(const HostRequest& r)
{
    WaveHandle w = WaveArg(r, 0);
    auto units = Arg<const char>(r, 2);
    if (!w) return HOST_ERR_NO_SUCH_WAVE;
    if (!units) return HOST_ERR_BAD_ARGUMENTS;
    return HostSetWaveUnits(w, IntArg(r, 1), units);
}

int64_t ServeDataOffset(const HostRequest& r)
{
    WaveHandle w = WaveArg(r, 0);
    auto offset = Arg<int64_t>(r, 2);
    if (!w) return HOST_ERR_NO_SUCH_WAVE;
    if (!offset) return HOST_ERR_BAD_ARGUMENTS;
    // For numeric waves the offset always equals the header size, matching ServeDataStart.
    // Argument 1 is not read.
    if (HostWaveType(w) == TYPE_TEXT) return HOST_ERR_TEXT_WAVE;
    *offset = WAVE_HEADER_BYTES;
    return 0;
}

// Its table entry declares four arguments, but only the first three are read.
int64_t ServeChangeShapeEx(const HostRequest& r) { return ServeChangeShape(r); }

int64_t ServeFindWave(const HostRequest& r)
{
    // Here the folder comes first and the name second. A missing folder, missing name or non-wave
    // object answers 0.
    auto name = Arg<const char>(r, 1);
    HostFolder* folder = HostFolderFromHandle(Arg<void>(r, 0));
    if (!folder || !name) return 0;
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(HostFindWaveIn(folder, name)));
}

int64_t ServeBlockSize(const HostRequest& r)
{
    WaveHandle w = WaveArg(r, 0);
    if (!w) return 0;
    int64_t size = HostHandleSize(w);
    // Selectors 0, 3 and 4 give the whole block, 1 the header and 2 the data part. For a block of
    // header plus 800 bytes, selector 2 gives 800. Other selectors and unknown waves give 0.
    switch (IntArg(r, 1)) {
        case 0:
        case 3:
        case 4: return size;
        case 1: return WAVE_HEADER_BYTES;
        case 2: return size - WAVE_HEADER_BYTES;
        default: return 0;
    }
}

// Each count equals the argument slots its handler reads. ServeChangeShapeEx is the one exception:
// it reads three of its four.
const HostServiceEntry waveServices[] = {
    {MSG_WAVE_NUMERIC_TYPE, 1, ServeNumericType},
    {MSG_WAVE_POINT_COUNT, 1, ServePointCount},
    {MSG_WAVE_DATA_START, 1, ServeDataStart},
    {MSG_MAKE_WAVE_WITH_POINTS, 5, ServeMakeWithPoints},
    {MSG_MAKE_DIMENSIONED_WAVE, 6, ServeMakeDimensioned},
    {MSG_WAVE_DIMENSION_SIZES, 3, ServeDimensionSizes},
    {MSG_CHANGE_WAVE_SHAPE, 3, ServeChangeShape},
    {MSG_GET_DIMENSION_SCALING, 4, ServeGetScaling},
    {MSG_SET_DIMENSION_SCALING, 4, ServeSetScaling},
    {MSG_GET_DIMENSION_UNITS, 3, ServeGetUnits},
    {MSG_SET_DIMENSION_UNITS, 3, ServeSetUnits},
    {MSG_WAVE_DATA_OFFSET, 3, ServeDataOffset},
    {MSG_CHANGE_WAVE_SHAPE_EX, 4, ServeChangeShapeEx},
    {MSG_FIND_WAVE_IN_FOLDER, 2, ServeFindWave},
    {MSG_WAVE_BLOCK_SIZE, 2, ServeBlockSize},
};

}  // namespace

std::span<const HostServiceEntry> HostWaveServices() { return waveServices; }

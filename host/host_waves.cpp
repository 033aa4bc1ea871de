// The wave store of the stand-in host (its messages are in host_wave_services.cpp).
#include "host/host_waves.h"

#include <cstring>
#include <unordered_map>

#include "host/host_data_folders.h"
#include "host/host_name_rules.h"
#include "host/host_state.h"
#include "numconv/numeric_types.h"

namespace {

// NOLINTNEXTLINE(bugprone-reserved-identifier): names the index of the implicit copy of the arrays
struct HostWaveMeta {
    // This copy of the name lets HostKillWave remove the folder's entry.
    std::string name;
    HostFolder* folder;
    // Step and offset per dimension, reset to 1 and 0 by DefaultScaling whenever a wave is made or
    // remade.
    double steps[WAVE_MAX_DIMENSIONS];
    double offsets[WAVE_MAX_DIMENSIONS];
    std::string units[WAVE_MAX_DIMENSIONS];
    // These are the units selected by WAVE_DATA_UNITS; units[] holds the per-dimension units.
    std::string dataUnits;
};

// Every wave of every data folder, with its metadata; the folders hold the names.
std::unordered_map<WaveHandle, HostWaveMeta>& Waves()
{
    // Created on first use. Membership in this map is what HostIsWave tests.
    static std::unordered_map<WaveHandle, HostWaveMeta> waves;
    return waves;
}

HostWaveMeta* Meta(WaveHandle wave)
{
    auto it = Waves().find(wave);
    // The pointer stays valid until that entry is erased; unordered_map keeps element addresses
    // through rehashing.
    return it == Waves().end() ? nullptr : &it->second;
}

// The header sits at the start of the block the handle points to. It is re-read each call because
// reshapes replace the block.
WaveHeaderBlock* Header(WaveHandle wave) { return reinterpret_cast<WaveHeaderBlock*>(*wave); }

void DefaultScaling(HostWaveMeta* meta)
{
    for (int32_t i = 0; i < WAVE_MAX_DIMENSIONS; ++i) {
        meta->steps[i] = 1;
        meta->offsets[i] = 0;
    }
}

// Checks the sizes and returns the element count, or -1 when they are not a valid shape.
int64_t ElementCount(const int64_t* sizes, int32_t count, int64_t elementBytes)
{
    // Zero dimensions is a valid shape with 0 points.
    if (count < 0 || count > WAVE_MAX_DIMENSIONS) return -1;
    int64_t points = count == 0 ? 0 : 1;
    // Caps the data at 2^40 bytes. With 8-byte elements, for example, the limit is 2^37 points.
    const int64_t limit = (int64_t(1) << 40) / (elementBytes > 0 ? elementBytes : 1);
    for (int32_t i = 0; i < count; ++i) {
        // A zero or negative size is refused.
        if (sizes[i] <= 0) return -1;
        // This tests before multiplying, so the product never overflows. With 8-byte elements,
        // sizes {2^20, 2^20} fail here because 2^37 / 2^20 = 2^17 < 2^20.
        if (points > limit / sizes[i]) return -1;
        points *= sizes[i];
    }
    return points;
}

// Gives the handle a fresh block for the type and sizes; the old block, if any, is freed.
int32_t BuildBlock(WaveHandle* wave, int32_t type, const int64_t* sizes, int32_t count)
{
    // A byte count of 0 means an unsupported type word.
    int64_t elementBytes = HostElementBytes(type);
    if (elementBytes == 0) return HOST_ERR_BAD_TYPE;
    int64_t points = ElementCount(sizes, count, elementBytes);
    if (points < 0) return HOST_ERR_BAD_SIZES;
    int64_t bytes = WAVE_HEADER_BYTES + points * elementBytes;
    // New blocks come zeroed; a remade wave gets a fresh block and the old one is freed.
    if (!*wave) {
        *wave = HostNewHandle(bytes);
        if (!*wave) return HOST_ERR_MEMORY_FULL;
    } else if (int32_t err = HostReplaceHandleBlock(*wave, bytes)) {
        return err;
    }
    WaveHeaderBlock* header = Header(*wave);
    header->pointCount = points;
    header->numericType = static_cast<int16_t>(type);
    header->layoutMarker = Host().config.waveLayoutMarker;
    // Only the first count sizes are written. HostWaveDimensions stops at the first zero entry, so
    // the rest must stay as the zeroed block left them.
    for (int32_t i = 0; i < count; ++i) header->dimensionSizes[i] = sizes[i];
    return 0;
}

}  // namespace

int64_t HostElementBytes(int32_t type)
{
    int64_t base = 0;
    // The complex and unsigned flags are masked to find the base size. For example, unsigned
    // 16-bit gives 2 and complex 32-bit float gives 8.
    switch (type & ~(TYPE_COMPLEX | TYPE_UNSIGNED)) {
        case TYPE_FLOAT32: base = 4; break;
        case TYPE_FLOAT64: base = 8; break;
        case TYPE_INT8: base = 1; break;
        case TYPE_INT16: base = 2; break;
        case TYPE_INT32: base = 4; break;
        case TYPE_INT64: base = 8; break;
        // Text takes no flags: any flag on text gives 0.
        case TYPE_TEXT: return type == TYPE_TEXT ? 8 : 0;  // text elements are handles
        default: return 0;
    }
    // An unsigned flag set with either float bit gives 0.
    if ((type & TYPE_UNSIGNED) && (type & (TYPE_FLOAT32 | TYPE_FLOAT64))) return 0;
    return (type & TYPE_COMPLEX) ? 2 * base : base;
}

int32_t HostMakeWave(WaveHandle* wave, const char* name, int32_t type, const int64_t* sizes, int32_t count,
                     bool overwrite)
{
    return HostMakeWaveIn(HostCurrentFolder(), wave, name, type, sizes, count, overwrite);
}

int32_t HostMakeWaveIn(HostFolder* folder, WaveHandle* wave, const char* name, int32_t type,
                       const int64_t* sizes, int32_t count, bool overwrite)
{
    *wave = nullptr;
    if (!HostIsLiberalName(name)) return HOST_ERR_BAD_NAME;
    HostObject* object = HostFindObject(folder, name);
    // Another kind of object under the name is refused even when overwrite is set.
    if (object && object->kind != HOST_OBJECT_WAVE) return HOST_ERR_NAME_IN_USE;
    WaveHandle existing = object ? object->wave : nullptr;
    if (existing && !overwrite) return HOST_ERR_NAME_IN_USE;
    WaveHandle handle = existing;
    // An existing wave keeps its handle value and only its block is replaced, so handles held
    // elsewhere stay valid.
    if (int32_t err = BuildBlock(&handle, type, sizes, count)) return err;
    // A replaced wave is a new wave under the old handle: no scaling or units survive.
    HostWaveMeta meta;
    meta.name = name;
    meta.folder = folder;
    DefaultScaling(&meta);
    if (existing) {
        *Meta(existing) = meta;
        object->name = name;
    } else {
        // A new wave is registered in the store and added to the folder, and both must agree for
        // HostKillWave to undo it.
        Waves().emplace(handle, meta);
        HostAddObject(folder, name, HOST_OBJECT_WAVE)->wave = handle;
    }
    *wave = handle;
    return 0;
}

int32_t HostCountDimensions(const int64_t* sizes)
{
    int32_t count = 0;
    while (count < WAVE_DIMENSION_ARRAY_SIZE && sizes[count] != 0) ++count;
    return count;
}

int32_t HostChangeWaveShape(WaveHandle wave, int32_t type, const int64_t* sizes)
{
    int32_t count = HostCountDimensions(sizes);
    if (count > WAVE_MAX_DIMENSIONS) return HOST_ERR_BAD_SIZES;
    // Type -1 keeps the wave's numeric type.
    if (type == -1) type = Header(wave)->numericType;
    // The handle is non-null here, so BuildBlock replaces the block in place. Scaling and units
    // are untouched because only the block is rebuilt.
    return BuildBlock(&wave, type, sizes, count);
}

WaveHandle HostFindWave(const char* name) { return HostFindWaveIn(HostCurrentFolder(), name); }

WaveHandle HostFindWaveIn(HostFolder* folder, const char* name)
{
    const HostObject* object = HostFindObject(folder, name);
    // Returns null for a missing name and for a name that holds some other object.
    return object && object->kind == HOST_OBJECT_WAVE ? object->wave : nullptr;
}

int32_t HostKillWave(WaveHandle wave)
{
    HostWaveMeta* meta = Meta(wave);
    if (!meta) return HOST_ERR_NO_SUCH_WAVE;
    // The folder entry goes first, while the metadata holding its name and folder still exists.
    // HostForgetWave erases that metadata.
    HostRemoveObject(meta->folder, meta->name);
    HostForgetWave(wave);
    return 0;
}

void HostForgetWave(WaveHandle wave)
{
    // Only registered handles are disposed, so repeated or foreign handles do nothing.
    if (Waves().erase(wave)) HostDisposeHandle(wave);
}

HostFolder* HostWaveFolder(WaveHandle wave)
{
    HostWaveMeta* meta = Meta(wave);
    return meta ? meta->folder : nullptr;
}

int32_t HostWaveCount() { return static_cast<int32_t>(Waves().size()); }

// Reads the header and block directly without a store check. The message handlers check HostIsWave
// first.
void* HostWaveData(WaveHandle wave) { return *wave + WAVE_HEADER_BYTES; }

int32_t HostWaveType(WaveHandle wave) { return Header(wave)->numericType; }

int64_t HostWavePointCount(WaveHandle wave) { return Header(wave)->pointCount; }

bool HostIsWave(WaveHandle wave) { return Meta(wave) != nullptr; }

int32_t HostWaveDimensions(WaveHandle wave, int64_t sizes[4])
{
    int32_t count = 0;
    for (int32_t i = 0; i < WAVE_MAX_DIMENSIONS; ++i) {
        sizes[i] = Header(wave)->dimensionSizes[i];
        // All four sizes are copied, but only leading nonzero ones count. For {10, 0, 3, 0}, the
        // count is 1.
        if (sizes[i] != 0 && count == i) ++count;
    }
    return count;
}

std::string HostWaveName(WaveHandle wave)
{
    HostWaveMeta* meta = Meta(wave);
    return meta ? meta->name : std::string();
}

int32_t HostSetWaveScaling(WaveHandle wave, int32_t dimension, double step, double offset)
{
    HostWaveMeta* meta = Meta(wave);
    if (!meta) return HOST_ERR_NO_SUCH_WAVE;
    // Scaling has no data-units slot, so only dimension indices 0 to WAVE_MAX_DIMENSIONS-1 are
    // accepted.
    if (dimension < 0 || dimension >= WAVE_MAX_DIMENSIONS) return HOST_ERR_BAD_DIMENSION;
    meta->steps[dimension] = step;
    meta->offsets[dimension] = offset;
    return 0;
}

int32_t HostGetWaveScaling(WaveHandle wave, int32_t dimension, double* step, double* offset)
{
    HostWaveMeta* meta = Meta(wave);
    if (!meta) return HOST_ERR_NO_SUCH_WAVE;
    if (dimension < 0 || dimension >= WAVE_MAX_DIMENSIONS) return HOST_ERR_BAD_DIMENSION;
    *step = meta->steps[dimension];
    *offset = meta->offsets[dimension];
    return 0;
}

int32_t HostSetWaveUnits(WaveHandle wave, int32_t dimension, const std::string& units)
{
    HostWaveMeta* meta = Meta(wave);
    if (!meta) return HOST_ERR_NO_SUCH_WAVE;
    // WAVE_DATA_UNITS is the lowest accepted value and selects dataUnits.
    if (dimension < WAVE_DATA_UNITS || dimension >= WAVE_MAX_DIMENSIONS) return HOST_ERR_BAD_DIMENSION;
    (dimension == WAVE_DATA_UNITS ? meta->dataUnits : meta->units[dimension]) = units;
    return 0;
}

std::string HostGetWaveUnits(WaveHandle wave, int32_t dimension)
{
    HostWaveMeta* meta = Meta(wave);
    // An unknown wave or an out-of-range dimension gives an empty string rather than an error.
    if (!meta || dimension < WAVE_DATA_UNITS || dimension >= WAVE_MAX_DIMENSIONS) return std::string();
    return dimension == WAVE_DATA_UNITS ? meta->dataUnits : meta->units[dimension];
}

void HostResetWaves()
{
    // Every handle is disposed and the map is emptied. Folder objects are not touched here.
    for (auto& [handle, meta] : Waves()) HostDisposeHandle(handle);
    Waves().clear();
}

// The stand-in host's wave store: waves live in handles whose blocks begin with the 400-byte
// wave header; scaling and units are kept beside them. Each wave lives in a data folder, which holds its
// name. The store checks only that a name is liberal; the wave messages (host_wave_services.cpp)
// apply the host's whole naming rule first.
#pragma once
#include <cstdint>
#include <string>

#include "waves/wave_header.h"

struct HostFolder;

enum : int32_t {
    HOST_ERR_NAME_IN_USE =
        9003,  // a wave of that name exists and overwriting was not asked for, or another object has it
    HOST_ERR_BAD_NAME = 9004,       // not a legal (liberal) wave name
    HOST_ERR_NO_SUCH_WAVE = 9005,   // the handle is not a wave of this host
    HOST_ERR_BAD_DIMENSION = 9006,  // dimension index outside the wave's
    HOST_ERR_BAD_TYPE = 9007,       // a type code this host cannot store
    HOST_ERR_BAD_SIZES = 9008,      // negative sizes, a gap, more than 4 dimensions, or too many bytes
};

// Tavra's own codes for numeric access to waves, which the host answers as Tavra would.
enum : int32_t {
    HOST_ERR_UNHANDLED_TYPE = 190,     // a numeric type outside the ten kinds
    HOST_ERR_TEXT_WAVE = 412,          // a text wave where numbers are needed
    HOST_ERR_BAD_INDEX = 414,          // an element index outside its dimension
    HOST_ERR_NON_NUMERIC_WAVE = 1252,  // a wave kind whose elements are not numbers
};

// Makes (or, with overwrite, replaces) a wave of the given type and dimension sizes
// (up to 4; a zero ends the list). Returns 0 or a host error code.
int32_t HostMakeWave(WaveHandle* wave, const char* name, int32_t type, const int64_t* sizes, int32_t count,
                     bool overwrite);
// In a given folder.
int32_t HostMakeWaveIn(HostFolder* folder, WaveHandle* wave, const char* name, int32_t type,
                       const int64_t* sizes, int32_t count, bool overwrite);
// Gives a wave a new type (-1: its own) and sizes (11 entries, the leading nonzero ones count);
// its name, scaling and units stay.
int32_t HostChangeWaveShape(WaveHandle wave, int32_t type, const int64_t* sizes);
// The wave of that name in the current data folder, or in the given one; null when none.
WaveHandle HostFindWave(const char* name);
WaveHandle HostFindWaveIn(HostFolder* folder, const char* name);
// Removes the wave from its folder and frees its block.
int32_t HostKillWave(WaveHandle wave);
// Frees the wave's block and metadata without touching its folder (the folder is going too).
void HostForgetWave(WaveHandle wave);
HostFolder* HostWaveFolder(WaveHandle wave);
// Waves in all folders.
int32_t HostWaveCount();

// Element storage and description.
void* HostWaveData(WaveHandle wave);
int32_t HostWaveType(WaveHandle wave);
int64_t HostWavePointCount(WaveHandle wave);
// True when the handle is a wave of this host.
bool HostIsWave(WaveHandle wave);
// Dimension count of an 11-entry size array: the leading nonzero entries.
int32_t HostCountDimensions(const int64_t* sizes);
int32_t HostWaveDimensions(WaveHandle wave, int64_t sizes[4]);  // returns the dimension count
std::string HostWaveName(WaveHandle wave);

// Scaling and units; dimension -1 is the data units (units only).
int32_t HostSetWaveScaling(WaveHandle wave, int32_t dimension, double step, double offset);
int32_t HostGetWaveScaling(WaveHandle wave, int32_t dimension, double* step, double* offset);
int32_t HostSetWaveUnits(WaveHandle wave, int32_t dimension, const std::string& units);
std::string HostGetWaveUnits(WaveHandle wave, int32_t dimension);

// Bytes per element of a numeric type code (complex counts both parts), 0 when unknown.
int64_t HostElementBytes(int32_t type);

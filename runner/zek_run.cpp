// zek-run: loads any module file into the stand-in host, runs command lines against it and shows
// what they left in the current data folder.
// Usage: zek-run MODULE.zek COMMAND...
// Exit status: 0 when every command returned 0, 1 when one failed (the rest are not run),
// 2 when the module could not be loaded or refused to start.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_data_folders.h"
#include "host/host_operations.h"
#include "host/host_waves.h"
#include "host/module_loader.h"
#include "host/stand_in_host.h"
#include "numconv/numeric_types.h"

namespace {

constexpr size_t SHOWN_VALUES = 8;  // values shown of each wave

// "error N: text" with the host's text of the code (the module's own list for its codes), or
// "error N" alone when the host has none: its stand-in text would only repeat the number.
std::string DescribeError(int32_t code)
{
    const std::string bare = "error " + std::to_string(code);
    const std::string text = HostErrorMessage(code);
    return text.empty() || text == bare ? bare : bare + ": " + text;
}

size_t printedNotices = 0;

// Prints the notices posted since the last call, each on its own line.
void PrintNotices()
{
    const std::vector<std::string> notices = HostNotices();
    for (; printedNotices < notices.size(); ++printedNotices) {
        std::string text = notices[printedNotices];
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        for (char& c : text)
            if (c == '\r') c = '\n';
        std::printf("  notice: %s\n", text.c_str());
    }
}

double WaveValue(WaveHandle wave, int64_t index)
{
    const char* data = static_cast<const char*>(HostWaveData(wave));
    switch (HostWaveType(wave)) {
        case TYPE_FLOAT64: {
            double v = 0;
            std::memcpy(&v, data + 8 * index, 8);
            return v;
        }
        case TYPE_FLOAT32: {
            float v = 0;
            std::memcpy(&v, data + 4 * index, 4);
            return v;
        }
        default: return 0;
    }
}

void PrintWave(const HostObject& object)
{
    int64_t sizes[4] = {};
    const int32_t dimensions = HostWaveDimensions(object.wave, sizes);
    const int32_t type = HostWaveType(object.wave);
    std::printf("  wave %s: type 0x%x, %lld points", object.name.c_str(), static_cast<unsigned>(type),
                static_cast<long long>(sizes[0]));
    if (dimensions == 1 && (type == TYPE_FLOAT32 || type == TYPE_FLOAT64)) {
        std::printf(":");
        for (int64_t i = 0; i < sizes[0] && static_cast<size_t>(i) < SHOWN_VALUES; ++i)
            std::printf(" %.17g", WaveValue(object.wave, i));
        if (static_cast<size_t>(sizes[0]) > SHOWN_VALUES) std::printf(" …");
    }
    std::printf("\n");
}

// Prints every wave, variable and string of the current data folder in the order they were made.
void PrintFolder()
{
    const HostFolder* folder = HostCurrentFolder();
    for (const std::string& key : folder->order) {
        const auto found = folder->objects.find(key);
        if (found == folder->objects.end()) continue;
        const HostObject& object = found->second;
        if (object.kind == HOST_OBJECT_WAVE) PrintWave(object);
        if (object.kind == HOST_OBJECT_NUMERIC_VARIABLE)
            std::printf("  variable %s = %.17g\n", object.name.c_str(), object.real);
        if (object.kind == HOST_OBJECT_STRING_VARIABLE)
            std::printf("  string %s = \"%s\"\n", object.name.c_str(), object.text.c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr, "usage: zek-run MODULE.zek COMMAND...\n");
        return argc < 2 ? 2 : 0;
    }
    HostReset();
    int32_t zekMainReturn = 0;
    int64_t zekResult = 0;
    std::string error;
    if (HostLoadModule(argv[1], &zekMainReturn, &zekResult, &error) != 0) {
        std::fprintf(stderr, "zek-run: %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    PrintNotices();
    if (zekResult != 0) {
        const auto code = static_cast<int32_t>(zekResult);
        std::fprintf(stderr, "zek-run: %s refused to start: %s\n", argv[1], DescribeError(code).c_str());
        HostReset();
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        std::printf("%s\n", argv[i]);
        const int32_t code = HostRunCommand(argv[i], &error);
        PrintNotices();
        if (code != 0) {
            std::printf("  %s%s%s\n", DescribeError(code).c_str(), error.empty() ? "" : ": ", error.c_str());
            PrintFolder();
            HostReset();  // the host frees its waves and unloads the module
            return 1;
        }
    }
    PrintFolder();
    HostReset();
    return 0;
}

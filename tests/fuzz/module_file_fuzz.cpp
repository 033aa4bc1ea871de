// Fuzz target: a module file as the host reads it. The ELF section reader, the resource finder over
// the section, the version reader and the host's decoding of 'ZEKC', 'STR#' and 'ZEKI'.
#include <cstring>
#include <vector>

#include "fuzz_file.h"
#include "host/module_resources.h"
#include "platform/resources.h"
#include "platform/version_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzFile(data, size);
    uint8_t* section = nullptr;
    uint32_t sectionSize = 0;
    if (PlatformReadElfSection(path.c_str(), PLATFORM_RESOURCE_SECTION, &section, &sectionSize) == 0) {
        uint32_t offset = 0;
        uint32_t length = 0;
        if (PlatformFindResource(section, sectionSize, "STR#", 0, 1100, PLATFORM_LANGUAGE_ANY, &offset,
                                 &length) == 0) {
            // The resource must lie inside the section it was found in.
            if (offset > sectionSize || length > sectionSize - offset) std::abort();
        }
        PlatformFreeElfSection(section);
    }
    const uint32_t versionSize = PlatformGetFileVersionInfoSize(path.c_str());
    if (versionSize > 0 && versionSize < (1u << 24)) {
        std::vector<uint8_t> block(versionSize);
        if (PlatformGetFileVersionInfo(path.c_str(), versionSize, block.data()) != 0) {
            const void* value = nullptr;
            uint32_t length = 0;
            for (const char* query :
                 {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904b0\\FileVersion"}) {
                if (PlatformVerQueryValue(block.data(), query, &value, &length) != 0) {
                    const auto* start = static_cast<const uint8_t*>(value);
                    if (start < block.data() || start + length > block.data() + block.size()) std::abort();
                }
            }
        }
    }
    ModuleResources resources;
    std::string error;
    ReadModuleResources(path.c_str(), &resources, &error);
    return 0;
}

// Decoding of the module's own resources.
#include "host/module_resources.h"

#include <cstring>

#include "platform/resources.h"

namespace {

// Loads one resource into `bytes`; returns false with *error set when it is missing.
bool LoadBytes(const char* path, const char* type, std::vector<uint8_t>* bytes, std::string* error)
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    // Each resource is looked up by its type at the module's fixed id and language.
    int32_t err =
        PlatformLoadResource(path, type, 0, MODULE_RESOURCE_ID, MODULE_RESOURCE_LANGUAGE, &data, &size);
    if (err != 0) {
        *error = std::string("module resource '") + type + "' 1100 not found in " + path + " (error " +
                 std::to_string(err) + ")";
        return false;
    }
    // The bytes are copied so the platform's buffer can be freed at once. The vector is replaced,
    // not appended to.
    bytes->assign(data, data + size);
    PlatformFreeResource(data);
    return true;
}

// Reads a NUL-terminated text at *at; false when the bytes end before the terminator.
bool ReadText(const std::vector<uint8_t>& bytes, size_t* at, std::string* text)
{
    // The search stops at the end of the bytes, so a text with no terminator fails instead of
    // running past the buffer.
    const void* end = std::memchr(bytes.data() + *at, 0, bytes.size() - *at);
    if (!end) return false;
    auto length = static_cast<size_t>(static_cast<const uint8_t*>(end) - (bytes.data() + *at));
    text->assign(reinterpret_cast<const char*>(bytes.data() + *at), length);
    *at += length + 1;
    return true;
}

// Each entry is a NUL-terminated name followed by a little-endian flags word, and an empty name
// ends the list. For example, "Op\0", 0x01, 0x02, "\0" gives one entry Op with flags 0x0201.
// Running out of bytes before the empty name makes the list malformed.
bool DecodeOperations(const std::vector<uint8_t>& bytes, ModuleResources* resources)
{
    size_t at = 0;
    std::string name;
    while (at < bytes.size()) {
        if (!ReadText(bytes, &at, &name)) return false;
        if (name.empty()) return true;
        if (at + 2 > bytes.size()) return false;
        resources->operations.push_back({name, static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8)});
        at += 2;
    }
    return false;
}

// Texts follow the same rule: an empty text ends the list, and bytes that run out first make the
// list malformed.
bool DecodeTexts(const std::vector<uint8_t>& bytes, ModuleResources* resources)
{
    size_t at = 0;
    std::string text;
    while (at < bytes.size()) {
        if (!ReadText(bytes, &at, &text)) return false;
        if (text.empty()) return true;
        resources->errorMessages.push_back(text);
    }
    return false;
}

// Resources of the loaded module, replaced whole by SetLoadedModuleResources.
ModuleResources loadedResources;

}  // namespace

int32_t ReadModuleResources(const char* path, ModuleResources* resources, std::string* error)
{
    *resources = ModuleResources();
    std::vector<uint8_t> bytes;
    // On a failure after this point, *resources keeps whatever was decoded so far.
    if (!LoadBytes(path, "ZEKC", &bytes, error)) return 1;
    if (!DecodeOperations(bytes, resources)) return *error = "malformed operation list 'ZEKC'", 1;
    if (!LoadBytes(path, "STR#", &bytes, error)) return 1;
    if (!DecodeTexts(bytes, resources)) return *error = "malformed error-message list 'STR#'", 1;
    if (!LoadBytes(path, "ZEKI", &bytes, error)) return 1;
    // The bytes are paired little-endian into five words, so bytes 0x34, 0x12 give 0x1234.
    if (bytes.size() != 10) return *error = "module information 'ZEKI' is not ten bytes", 1;
    for (size_t i = 0; i < 10; i += 2)
        resources->moduleInfo.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    return 0;
}

const ModuleResources& LoadedModuleResources() { return loadedResources; }

void SetLoadedModuleResources(const ModuleResources& resources) { loadedResources = resources; }

// Tests of the platform's module files, resources and version information: the module's own
// resources as Tavra reads them, the test executable's version block as the host version fallback
// reads it, and files built here with broken headers, entries and version trees.
#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/elf_section.h"
#include "platform/module_file.h"
#include "platform/resources.h"
#include "platform/version_info.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t LANGUAGE_US_ENGLISH = 1033;
constexpr uint16_t LANGUAGE_GERMAN = 1031;
constexpr uint16_t MODULE_RESOURCE_ID = 1100;
constexpr uint16_t RESOURCE_ORDINAL_MARK = 0xFFFF;

// ---- byte helpers ----

void PutLE(Bytes& bytes, size_t at, uint64_t value, int width)
{
    // Writes the low `width` bytes of `value` with the lowest byte first, into bytes that must
    // already exist. For example, value 0x1234 with width 2 at offset 0 gives 0x34 then 0x12, and
    // any bits above the width are dropped.
    for (int i = 0; i < width; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

void AppendLE(Bytes& bytes, uint64_t value, int width)
{
    // Grows the buffer first, so that PutLE writes into the new tail and never past the end.
    bytes.resize(bytes.size() + width);
    PutLE(bytes, bytes.size() - width, value, width);
}

// Appends zero bytes until the size is a multiple of four; for example, a size of 6 becomes 8, and
// a size of 8 stays as it is.
void PadToDword(Bytes& bytes)
{
    while (bytes.size() % 4) bytes.push_back(0);
}

// Copies the characters without a terminating NUL, unlike Utf16, so the tests can append exactly
// the bytes they expect.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// UTF-16 little-endian units of `text`, with a terminating NUL.
Bytes Utf16(const std::u16string& text)
{
    // Each char16_t unit is written as it stands, so a lone surrogate goes into the file
    // unchanged; "ab" gives 6 bytes.
    Bytes bytes;
    for (char16_t unit : text) AppendLE(bytes, unit, 2);
    // The NUL unit is counted in the result, which is why TextNode divides the size by 2 to get a
    // length that includes the NUL.
    AppendLE(bytes, 0, 2);
    return bytes;
}

Bytes ReadFileBytes(const std::string& path)
{
    // When the file cannot be opened, the stream yields no characters and the result is an empty
    // vector rather than an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- builders of files the tests feed to the platform ----

struct ElfSectionContent {
    // Name written into the names section; several entries may share one name.
    std::string name;
    // Raw section contents, placed in the file in the order the sections are given.
    Bytes bytes;
};

// A minimal ELF64 little-endian file: header, the sections' bytes, a names section, and the section
// table (null entry, the given sections in order, the names section last).
Bytes MakeElf(const std::vector<ElfSectionContent>& sections)
{
    // The header starts all zero, and only the identification bytes and the fields set below are
    // filled in; every other header field stays 0.
    Bytes elf(sizeof(Elf64_Ehdr), 0);
    std::memcpy(elf.data(), ELFMAG, SELFMAG);
    elf[EI_CLASS] = ELFCLASS64;
    elf[EI_DATA] = ELFDATA2LSB;
    elf[EI_VERSION] = EV_CURRENT;
    PutLE(elf, offsetof(Elf64_Ehdr, e_type), ET_DYN, 2);
    PutLE(elf, offsetof(Elf64_Ehdr, e_machine), EM_X86_64, 2);
    PutLE(elf, offsetof(Elf64_Ehdr, e_version), EV_CURRENT, 4);
    PutLE(elf, offsetof(Elf64_Ehdr, e_ehsize), sizeof(Elf64_Ehdr), 2);
    // The names section opens with a NUL, so name offset 0 is the empty name that the null section
    // entry keeps.
    Bytes names(1, 0);
    // For each section, its name's offset in the names section and its bytes' offset in the file,
    // in the order the sections are given.
    std::vector<std::pair<uint64_t, uint64_t>> placed;  // name offset, file offset
    for (const ElfSectionContent& section : sections) {
        placed.emplace_back(names.size(), elf.size());
        names.insert(names.end(), section.name.begin(), section.name.end());
        names.push_back(0);
        // Section bytes follow the 64-byte header directly; each section is padded to 8 bytes so
        // that the next one starts aligned.
        elf.insert(elf.end(), section.bytes.begin(), section.bytes.end());
        while (elf.size() % 8) elf.push_back(0);
    }
    // The names section's own name goes last in the names, after the names of all the given
    // sections.
    uint64_t namesName = names.size();
    const std::string namesTitle = ".shstrtab";
    names.insert(names.end(), namesTitle.begin(), namesTitle.end());
    names.push_back(0);
    uint64_t namesOffset = elf.size();
    elf.insert(elf.end(), names.begin(), names.end());
    while (elf.size() % 8) elf.push_back(0);
    uint64_t tableOffset = elf.size();
    // One null entry, the given sections, and the names section; with two given sections the count
    // is 4, the names index is 3, and the second given section is index 2.
    size_t count = sections.size() + 2;
    elf.resize(elf.size() + count * sizeof(Elf64_Shdr), 0);
    // Fills only the name, type, offset and size of an entry; flags, addresses, link and alignment
    // stay 0.
    auto header = [&](size_t index, uint64_t name, uint32_t type, uint64_t offset, uint64_t size) {
        size_t at = tableOffset + index * sizeof(Elf64_Shdr);
        PutLE(elf, at + offsetof(Elf64_Shdr, sh_name), name, 4);
        PutLE(elf, at + offsetof(Elf64_Shdr, sh_type), type, 4);
        PutLE(elf, at + offsetof(Elf64_Shdr, sh_offset), offset, 8);
        PutLE(elf, at + offsetof(Elf64_Shdr, sh_size), size, 8);
    };
    // Entry i+1 describes given section i, because entry 0 stays all zero as the null section.
    for (size_t i = 0; i < sections.size(); ++i)
        header(i + 1, placed[i].first, SHT_PROGBITS, placed[i].second, sections[i].bytes.size());
    // The names section's size includes its final NUL; ElfSectionByExactName lowers this size to
    // cut that NUL off.
    header(count - 1, namesName, SHT_STRTAB, namesOffset, names.size());
    PutLE(elf, offsetof(Elf64_Ehdr, e_shoff), tableOffset, 8);
    PutLE(elf, offsetof(Elf64_Ehdr, e_shentsize), sizeof(Elf64_Shdr), 2);
    PutLE(elf, offsetof(Elf64_Ehdr, e_shnum), count, 2);
    // The names index points at the last entry, matching where the names section header was
    // written.
    PutLE(elf, offsetof(Elf64_Ehdr, e_shstrndx), count - 1, 2);
    return elf;
}

// File offset of a field of section header `index` of an ELF file built by MakeElf.
size_t SectionField(const Bytes& elf, size_t index, size_t field)
{
    // Reads the table offset back from the file rather than recomputing it, so the result follows
    // the file's current header.
    return size_t(PlatformReadLE64(elf.data() + offsetof(Elf64_Ehdr, e_shoff))) + index * sizeof(Elf64_Shdr) +
           field;
}

// Appends an identifier: the UTF-16 name, or the ordinal when the name is empty.
void AppendIdentifier(Bytes& bytes, const std::u16string& name, uint16_t ordinal)
{
    // An empty name selects the ordinal form: the 0xFFFF mark and then the ordinal, 4 bytes in all
    // instead of a NUL-terminated string.
    if (name.empty()) {
        AppendLE(bytes, RESOURCE_ORDINAL_MARK, 2);
        AppendLE(bytes, ordinal, 2);
        return;
    }
    Bytes units = Utf16(name);
    bytes.insert(bytes.end(), units.begin(), units.end());
}

// Appends one compiled resource entry with an ordinal id.
void AppendResource(Bytes& image, const std::u16string& typeName, uint16_t typeOrdinal, uint16_t id,
                    uint16_t language, const Bytes& data)
{
    // Entry layout: data size, header size, type, id, padding to 4, then the fixed fields; the
    // data follows the header. For type name "ZEKC", the header is 8 + 10 + 4 = 22, padded to 24,
    // plus 16 bytes of fixed fields, giving 40.
    Bytes header;
    AppendLE(header, data.size(), 4);
    AppendLE(header, 0, 4);  // header size, set below
    AppendIdentifier(header, typeName, typeOrdinal);
    // The id is always written as an ordinal, so these files never hold named ids.
    AppendIdentifier(header, u"", id);
    PadToDword(header);
    AppendLE(header, 0, 4);     // data version
    AppendLE(header, 0x30, 2);  // memory flags
    AppendLE(header, language, 2);
    AppendLE(header, 0, 4);  // version
    AppendLE(header, 0, 4);  // characteristics
    // The header size is known only once the identifiers and padding are in, so the placeholder at
    // offset 4 is overwritten last. It counts the whole header but not the data.
    PutLE(header, 4, header.size(), 4);
    image.insert(image.end(), header.begin(), header.end());
    image.insert(image.end(), data.begin(), data.end());
    // Padding follows the data, so a 3-byte value such as "odd" is followed by one zero byte
    // before the next entry starts.
    PadToDword(image);
}

// The empty entry that opens every compiled resource file.
Bytes ResourceImage()
{
    // With ordinal type 0 and id 0 the entry is 8 + 4 + 4 + 16 = 32 bytes with no data, which
    // MalformedEntries relies on to find where the next entry starts.
    Bytes image;
    AppendResource(image, u"", 0, 0, 0, {});
    return image;
}

// One node of a version tree; `valueLength` is in units for text nodes (type 1), else in bytes.
Bytes VersionNode(const std::u16string& key, uint16_t type, const Bytes& value, uint16_t valueLength,
                  const std::vector<Bytes>& children = {})
{
    // Node layout: total length, value length, type, NUL-terminated UTF-16 key, padding to 4,
    // value, then each child aligned to 4. The root "VS_VERSION_INFO" takes 6 + 32 bytes, padded
    // to 40, before its value.
    Bytes node;
    AppendLE(node, 0, 2);
    AppendLE(node, valueLength, 2);
    AppendLE(node, type, 2);
    Bytes units = Utf16(key);
    node.insert(node.end(), units.begin(), units.end());
    PadToDword(node);
    node.insert(node.end(), value.begin(), value.end());
    // Padding is inserted only before each child, so a node never ends with trailing padding of
    // its own.
    for (const Bytes& child : children) {
        PadToDword(node);
        node.insert(node.end(), child.begin(), child.end());
    }
    // The total length is written last and only its low 16 bits are kept, so a node of 65536 bytes
    // or more would record a wrong length.
    PutLE(node, 0, node.size(), 2);
    return node;
}

Bytes TextNode(const std::u16string& key, const std::u16string& text)
{
    // The value length counts UTF-16 units including the NUL; for example, "Tavra" gives 12 bytes
    // and a length of 6.
    Bytes value = Utf16(text);
    return VersionNode(key, 1, value, uint16_t(value.size() / 2));
}

Bytes FixedInfo(uint32_t fileVersionMS, uint32_t fileVersionLS)
{
    // Thirteen 32-bit fields, 52 bytes in all, with the signature first; the root's value
    // therefore starts at offset 40, where "wrong signature" patches it.
    Bytes info;
    // Only the signature, the two file version words and the file type are read back by these
    // tests; the other words are fixed.
    uint32_t fields[13] = {PLATFORM_FIXED_FILE_INFO_SIGNATURE,
                           0x10000,
                           fileVersionMS,
                           fileVersionLS,
                           0,
                           0,
                           0x3F,
                           0,
                           0x40004,
                           PLATFORM_FILE_TYPE_DLL,
                           0,
                           0,
                           0};
    for (uint32_t field : fields) AppendLE(info, field, 4);
    return info;
}

// A version tree with one string table holding `strings`.
Bytes VersionTree(const Bytes& fixedInfo, const std::vector<Bytes>& strings)
{
    // Written as bytes, the translation is 09 04 B0 04, which is what the tests expect back from
    // \VarFileInfo\Translation.
    Bytes translation;
    AppendLE(translation, 0x0409, 2);
    AppendLE(translation, 0x04B0, 2);
    // The table key spells the two translation words in hex, so texts are found under
    // \StringFileInfo\040904b0\.
    Bytes table = VersionNode(u"040904b0", 1, {}, 0, strings);
    Bytes stringInfo = VersionNode(u"StringFileInfo", 1, {}, 0, {table});
    Bytes varInfo = VersionNode(u"VarFileInfo", 1, {}, 0, {VersionNode(u"Translation", 0, translation, 4)});
    // The root's value is the fixed information, and StringFileInfo is its first child at offset
    // 40 + 52.
    return VersionNode(u"VS_VERSION_INFO", 0, fixedInfo, uint16_t(fixedInfo.size()), {stringInfo, varInfo});
}

// An ELF file whose .rsrc section holds `tree` as its version resource.
Bytes ElfWithVersion(const Bytes& tree)
{
    // The leading empty entry comes first, so the version resource is never the first entry in the
    // section.
    Bytes image = ResourceImage();
    AppendResource(image, u"", PLATFORM_RT_VERSION, PLATFORM_VERSION_RESOURCE_ID, LANGUAGE_US_ENGLISH, tree);
    // With .text first, .rsrc becomes section 2 and the names section becomes section 3.
    return MakeElf({{".text", Bytes(16, 0x90)}, {".rsrc", image}});
}

// ---- readers through the platform ----

struct LoadedResource {
    // Error code from PlatformLoadResource; 0 means success.
    int32_t err;
    // Copy of the resource's bytes, filled only when err is 0.
    Bytes bytes;
};

LoadedResource Load(const std::string& path, const char* typeName, uint16_t typeOrdinal, uint16_t id,
                    uint32_t language)
{
    // The outputs start as null and 0, so a failing call leaves nothing for the copy to read.
    uint8_t* data = nullptr;
    uint32_t size = 0;
    LoadedResource loaded{
        PlatformLoadResource(path.c_str(), typeName, typeOrdinal, id, language, &data, &size), {}};
    // Bytes are copied before the free, because the returned buffer belongs to the platform until
    // it is freed.
    if (loaded.err == 0) loaded.bytes.assign(data, data + size);
    // The free is called whether or not the load succeeded.
    PlatformFreeResource(data);
    return loaded;
}

// The block PlatformGetFileVersionInfo fills for `path`; empty when either call fails.
Bytes ReadVersionBlock(const std::string& path)
{
    // A size of 0 means no block is available; the fill pattern 0xCD makes any bytes the call
    // leaves unwritten visible.
    uint32_t size = PlatformGetFileVersionInfoSize(path.c_str());
    Bytes block(size, 0xCD);
    if (size == 0 || !PlatformGetFileVersionInfo(path.c_str(), size, block.data())) return {};
    return block;
}

// The fixed file information of a version block; signature 0 when the query fails.
PlatformFixedFileInfo QueryFixedInfo(const Bytes& block)
{
    // Zero-initialised, so a failed or wrongly sized query gives a signature of 0, which callers
    // compare against PLATFORM_FIXED_FILE_INFO_SIGNATURE.
    PlatformFixedFileInfo info{};
    const void* value = nullptr;
    uint32_t length = 0;
    // The root path "\\" names the fixed information. Any length other than the structure's size
    // is treated as a failure rather than copied in part.
    if (PlatformVerQueryValue(block.data(), "\\", &value, &length) && length == sizeof info)
        std::memcpy(&info, value, sizeof info);
    return info;
}

// A text value of a version block, or "<missing>"; checks that the length counts the text and its NUL.
std::string QueryText(const Bytes& block, const char* subBlock)
{
    const void* value = nullptr;
    uint32_t length = 0;
    if (!PlatformVerQueryValue(block.data(), subBlock, &value, &length)) return "<missing>";
    // The value is read as narrow, NUL-terminated text even though the tree stores UTF-16, and the
    // tests expect UTF-8 back. The check below therefore counts bytes, for example 6 for "Tavra".
    std::string text(static_cast<const char*>(value));
    EXPECT_EQ(length, text.size() + 1) << subBlock;
    return text;
}

Bytes QueryBytes(const Bytes& block, const char* subBlock)
{
    const void* value = nullptr;
    uint32_t length = 0;
    // A failed query gives an empty result, which never equals the 4 bytes the tests expect.
    if (!PlatformVerQueryValue(block.data(), subBlock, &value, &length)) return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(value);
    // The length is taken as a count of bytes for binary values such as Translation.
    return Bytes(bytes, bytes + length);
}

std::string ModuleFileName(void* module)
{
    // A 4096-byte buffer; a length of 0 from the call gives an empty string, which no expected
    // path equals.
    char path[4096];
    uint32_t length = PlatformGetModuleFileName(module, path, sizeof path);
    return length ? std::string(path, length) : std::string();
}

// A scratch folder for files a test writes, removed afterwards.
class PlatformResourcesFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep each test and each concurrent run in a folder of
        // its own, so TearDown's removal never touches another test's files.
        folder = std::filesystem::temp_directory_path() /
                 ("drevlin_platform_resources_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Creates the scratch folder, along with any missing parent folders.
        std::filesystem::create_directories(folder);
    }
    // Removes the folder and everything a test wrote into it, so files never carry over from one
    // test to the next.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Truncates on open, so a loop can write each case to the same name; only the latest case's
    // bytes are then on disk.
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        // Joined through std::filesystem so that the scratch folder's separator is used.
        std::string path = (folder / name).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    // Set freshly in SetUp for each test.
    std::filesystem::path folder;
};

// ---- the module file's resources ----

TEST(PlatformResourcesModule, OperationListIsByteExact)
{
    // The whole resource is compared, so a missing or extra byte anywhere, including at the end,
    // fails the test.
    LoadedResource list = Load(DREVLIN_ZEK_PATH, "ZEKC", 0, MODULE_RESOURCE_ID, LANGUAGE_US_ENGLISH);
    ASSERT_EQ(list.err, 0);
    Bytes expected = Text("DrevlinFarneback");
    expected.insert(expected.end(), {0x00, 0x62, 0x00});
    Bytes dis = Text("DrevlinDIS");
    expected.insert(expected.end(), dis.begin(), dis.end());
    expected.insert(expected.end(), {0x00, 0x62, 0x00, 0x00});
    EXPECT_EQ(list.bytes, expected);
}

TEST(PlatformResourcesModule, ErrorMessageListEndsWithEmptyText)
{
    // Texts are split at each NUL until the first empty text; every text must end with a NUL
    // inside the resource.
    LoadedResource list = Load(DREVLIN_ZEK_PATH, "STR#", 0, MODULE_RESOURCE_ID, LANGUAGE_US_ENGLISH);
    ASSERT_EQ(list.err, 0);
    std::vector<std::string> texts;
    size_t at = 0;
    while (at < list.bytes.size()) {
        auto end = std::find(list.bytes.begin() + at, list.bytes.end(), 0);
        ASSERT_NE(end, list.bytes.end()) << "text " << texts.size() << " has no NUL";
        texts.emplace_back(list.bytes.begin() + at, end);
        at = size_t(end - list.bytes.begin()) + 1;
        // The first empty text ends the list; the check below then requires it to be the last
        // thing in the resource.
        if (texts.back().empty()) break;
    }
    // At least one message and the empty text that ends the list.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front(), "Drevlin requires Tavra 8.00 or later.");
    EXPECT_EQ(texts.back(), "");
    // `at` sits one past the empty text's NUL, so any equality here means nothing follows the end
    // of the list.
    EXPECT_EQ(at, list.bytes.size()) << "bytes follow the empty text";
}

TEST(PlatformResourcesModule, ModuleInformationWords)
{
    LoadedResource info = Load(DREVLIN_ZEK_PATH, "ZEKI", 0, MODULE_RESOURCE_ID, LANGUAGE_US_ENGLISH);
    ASSERT_EQ(info.err, 0);
    // Compared whole, so the resource must be exactly these 10 bytes.
    EXPECT_EQ(info.bytes, (Bytes{4, 0, 0, 0, 2, 0, 0, 0, 0x22, 0x03}));
}

TEST(PlatformResourcesModule, VersionBlock)
{
    // Loading the raw resource first pins where the block lives: type PLATFORM_RT_VERSION, id 1,
    // US English. ReadVersionBlock then reads the same block through the version calls.
    LoadedResource raw = Load(DREVLIN_ZEK_PATH, nullptr, PLATFORM_RT_VERSION, 1, LANGUAGE_US_ENGLISH);
    ASSERT_EQ(raw.err, 0) << "the version block is US English, id 1";
    Bytes block = ReadVersionBlock(DREVLIN_ZEK_PATH);
    ASSERT_FALSE(block.empty());

    PlatformFixedFileInfo info = QueryFixedInfo(block);
    EXPECT_EQ(info.signature, PLATFORM_FIXED_FILE_INFO_SIGNATURE);
    EXPECT_EQ(info.fileVersionMS, 0x00010000u);  // 1.0
    EXPECT_EQ(info.fileVersionLS, 0x00020000u);  // .2.0
    EXPECT_EQ(info.productVersionMS, 0x00080000u);
    EXPECT_EQ(info.productVersionLS, 0x00000000u);
    EXPECT_EQ(info.fileType, PLATFORM_FILE_TYPE_DLL);
    EXPECT_EQ(info.fileOS, 0x40004u);
    EXPECT_EQ(info.fileFlagsMask, 0x3Fu);
    EXPECT_EQ(info.fileFlags, 0u);

    // These texts must match exactly; Comments and FileDescription below only need to mention
    // Tavra.
    const struct {
        const char* key;
        const char* text;
    } strings[] = {
        {"FileVersion", "1, 0, 2, 0"},       {"ProductVersion", "8, 0, 0, 0"}, {"InternalName", "Drevlin"},
        {"OriginalFilename", "Drevlin.zek"}, {"ProductName", "Tavra Drevlin"},
    };
    for (const auto& string : strings)
        EXPECT_EQ(QueryText(block, ("\\StringFileInfo\\040904b0\\" + std::string(string.key)).c_str()),
                  string.text);
    for (const char* key : {"Comments", "FileDescription"}) {
        std::string text = QueryText(block, ("\\StringFileInfo\\040904b0\\" + std::string(key)).c_str());
        EXPECT_NE(text.find("Tavra"), std::string::npos) << key << ": " << text;
    }
    // The translation is returned as raw bytes, two little-endian words.
    EXPECT_EQ(QueryBytes(block, "\\VarFileInfo\\Translation"), (Bytes{0x09, 0x04, 0xB0, 0x04}));
}

TEST(PlatformResourcesModule, LookupByTypeIdAndLanguage)
{
    // Each case changes one part of a lookup that otherwise succeeds; the error then names which
    // part failed.
    const struct {
        const char* what;
        const char* typeName;
        uint16_t typeOrdinal;
        uint16_t id;
        uint32_t language;
        int32_t err;
    } cases[] = {
        {"type names ignore ASCII case", "zekc", 0, MODULE_RESOURCE_ID, LANGUAGE_US_ENGLISH, 0},
        {"any language", "ZEKI", 0, MODULE_RESOURCE_ID, PLATFORM_LANGUAGE_ANY, 0},
        {"unknown type", "ZEKX", 0, MODULE_RESOURCE_ID, LANGUAGE_US_ENGLISH,
         PLATFORM_ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"name prefix is no match", "ZEK", 0, MODULE_RESOURCE_ID, LANGUAGE_US_ENGLISH,
         PLATFORM_ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"unknown id", "ZEKC", 0, 1101, LANGUAGE_US_ENGLISH, PLATFORM_ERROR_RESOURCE_NAME_NOT_FOUND},
        {"unknown language", "ZEKC", 0, MODULE_RESOURCE_ID, LANGUAGE_GERMAN,
         PLATFORM_ERROR_RESOURCE_LANG_NOT_FOUND},
        {"version block has id 1 only", nullptr, PLATFORM_RT_VERSION, MODULE_RESOURCE_ID,
         PLATFORM_LANGUAGE_ANY, PLATFORM_ERROR_RESOURCE_NAME_NOT_FOUND},
        {"no icon ordinal", nullptr, 3, 1, PLATFORM_LANGUAGE_ANY, PLATFORM_ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    // "version block has id 1 only" gets name-not-found rather than type-not-found, showing that
    // the type matched before the id was compared.
    for (const auto& c : cases)
        EXPECT_EQ(Load(DREVLIN_ZEK_PATH, c.typeName, c.typeOrdinal, c.id, c.language).err, c.err) << c.what;
}

// ---- module file names and the host version fallback ----

TEST(PlatformResourcesHost, ExecutableVersionThroughItsModuleHandle)
{
    // dlopen with a null name gives a handle to the main program, here the test executable.
    void* executable = dlopen(nullptr, RTLD_LAZY);
    ASSERT_NE(executable, nullptr);
    char path[256];
    uint32_t length = PlatformGetModuleFileName(executable, path, sizeof path);
    ASSERT_GT(length, 0u);
    // A length below the buffer size means the name was not cut, so `path` holds the whole name
    // and its NUL.
    ASSERT_LT(length, sizeof path);
    EXPECT_EQ(std::string(path), std::filesystem::canonical("/proc/self/exe").string());

    Bytes block = ReadVersionBlock(path);
    ASSERT_FALSE(block.empty());
    PlatformFixedFileInfo info = QueryFixedInfo(block);
    EXPECT_EQ(info.fileVersionMS, 0x00080000u);  // 8.0
    EXPECT_EQ(info.fileVersionLS, 0x00040000u);  // .4.0
    EXPECT_EQ(info.fileType, PLATFORM_FILE_TYPE_APP);
    EXPECT_EQ(QueryText(block, "\\StringFileInfo\\040904b0\\ProductName"), "Tavra");
    // Reached only when every ASSERT passed; an early failure returns before the handle is closed.
    dlclose(executable);
}

TEST(PlatformResourcesModuleFile, NamesALoadedModule)
{
    // A canonical path so that the name the platform reports can be compared as a string.
    const std::filesystem::path zek = std::filesystem::canonical(DREVLIN_ZEK_PATH);
    void* module = dlopen(zek.c_str(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    // The handle is closed before the relative-name load below, so the second dlopen starts from a
    // closed module.
    EXPECT_EQ(ModuleFileName(module), zek.string());
    dlclose(module);

    // Loaded by a relative name, the module still reports its full path.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(zek.parent_path());
    module = dlopen(("./" + zek.filename().string()).c_str(), RTLD_LAZY | RTLD_LOCAL);
    // The working folder is restored before the ASSERT, so a failed load does not leave the
    // process in another folder for later tests.
    std::filesystem::current_path(before);
    ASSERT_NE(module, nullptr) << dlerror();
    EXPECT_EQ(ModuleFileName(module), zek.string());
    dlclose(module);
}

TEST(PlatformResourcesModuleFile, CutsTheNameToTheBuffer)
{
    void* executable = dlopen(nullptr, RTLD_LAZY);
    // The expected name is the canonical path of the running executable; n is its length without a
    // NUL.
    const std::string full = std::filesystem::canonical("/proc/self/exe").string();
    const uint32_t n = uint32_t(full.size());
    // With n = 20: a size of 21 gives all 20 characters and returns 20, while a size of 20 gives
    // 19 characters plus a NUL and still returns 20. A size of 1 gives only the NUL.
    const struct {
        uint32_t size;
        uint32_t result;
        std::string text;
    } cases[] = {
        {n + 10, n, full},
        {n + 1, n, full},
        {n, n, full.substr(0, n - 1)},  // cut: the result is the buffer size, as the system does
        {2, 2, full.substr(0, 1)},
        {1, 1, ""},
    };
    for (const auto& c : cases) {
        // The buffer is n + 16 bytes of '#' for every size, so the byte at index c.size still
        // exists and shows any write past the allowed size.
        std::string buffer(n + 16, '#');
        EXPECT_EQ(PlatformGetModuleFileName(executable, buffer.data(), c.size), c.result)
            << "size " << c.size;
        // c_str stops at the first NUL, so this checks both the characters written and that a NUL
        // ends them.
        EXPECT_EQ(std::string(buffer.c_str()), c.text) << "size " << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer of size " << c.size;
    }
    char untouched = '#';
    // A size of 0 must write nothing at all, not even a NUL.
    EXPECT_EQ(PlatformGetModuleFileName(executable, &untouched, 0), 0u);
    EXPECT_EQ(untouched, '#');
    dlclose(executable);
}

TEST(PlatformResourcesModuleFile, RefusesNullAndStrayHandles)
{
    char path[256] = "unchanged";
    // The address of a plain int stands for a handle that dlopen never returned.
    int notAModule = 0;
    void* executable = dlopen(nullptr, RTLD_LAZY);
    // Each of the three calls must return 0: a null handle, a stray pointer, and a null buffer
    // with a valid handle.
    EXPECT_EQ(PlatformGetModuleFileName(nullptr, path, sizeof path), 0u);
    EXPECT_EQ(PlatformGetModuleFileName(&notAModule, path, sizeof path), 0u);
    EXPECT_EQ(PlatformGetModuleFileName(executable, nullptr, sizeof path), 0u);
    dlclose(executable);
}

// ---- failures reading files ----

TEST_F(PlatformResourcesFiles, FileFailures)
{
    // The module file must exceed 4096 bytes, so that the half kept for the truncated case below
    // is still a sizeable file.
    Bytes zek = ReadFileBytes(DREVLIN_ZEK_PATH);
    ASSERT_GT(zek.size(), 4096u);
    const struct {
        const char* what;
        std::string path;
        int32_t err;
    } cases[] = {
        {"missing file", (folder / "absent.zek").string(), PLATFORM_ERROR_FILE_NOT_FOUND},
        {"missing folder", (folder / "absent" / "x.zek").string(), PLATFORM_ERROR_FILE_NOT_FOUND},
        {"a folder", folder.string(), PLATFORM_ERROR_ACCESS_DENIED},
        {"empty file", Write("empty.zek", {}), PLATFORM_ERROR_BAD_EXE_FORMAT},
        {"not an ELF file", Write("text.zek", Text(std::string(200, 'x'))), PLATFORM_ERROR_BAD_EXE_FORMAT},
        {"ELF file without .rsrc", Write("plain.zek", MakeElf({{".text", Bytes(32, 0xC3)}})),
         PLATFORM_ERROR_SECTION_NOT_FOUND},
        {"truncated module file", Write("cut.zek", Bytes(zek.begin(), zek.begin() + zek.size() / 2)),
         PLATFORM_ERROR_BAD_EXE_FORMAT},
    };
    // Each bad path must fail all three ways: the resource load with the listed error, the size
    // query with 0, and the block read with 0.
    for (const auto& c : cases) {
        EXPECT_EQ(Load(c.path, "ZEKC", 0, MODULE_RESOURCE_ID, LANGUAGE_US_ENGLISH).err, c.err) << c.what;
        EXPECT_EQ(PlatformGetFileVersionInfoSize(c.path.c_str()), 0u) << c.what;
        uint8_t block[64] = {};
        EXPECT_EQ(PlatformGetFileVersionInfo(c.path.c_str(), sizeof block, block), 0) << c.what;
    }
    // A readable resource section that holds only the empty leading entry has no version block, so
    // the size query must also give 0.
    EXPECT_EQ(PlatformGetFileVersionInfoSize(
                  Write("no_version.zek", MakeElf({{".rsrc", ResourceImage()}})).c_str()),
              0u)
        << "resource section without a version block";
}

TEST(PlatformResourcesVersion, RefusesABlockTooSmall)
{
    // The size the platform asks for is used exactly; one byte less must be refused.
    uint32_t size = PlatformGetFileVersionInfoSize(DREVLIN_ZEK_PATH);
    ASSERT_GT(size, 0u);
    Bytes block(size, 0xCD);
    EXPECT_EQ(PlatformGetFileVersionInfo(DREVLIN_ZEK_PATH, size - 1, block.data()), 0);
    // Every byte still holds the 0xCD fill, so the refused call wrote nothing at all.
    EXPECT_EQ(block, Bytes(size, 0xCD)) << "a refused block stays untouched";
    EXPECT_EQ(PlatformGetFileVersionInfo(DREVLIN_ZEK_PATH, size, nullptr), 0);
    // The full-size read succeeds here, so the query failures below come only from their null
    // arguments, not from a bad block.
    EXPECT_NE(PlatformGetFileVersionInfo(DREVLIN_ZEK_PATH, size, block.data()), 0);
    const void* value = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(PlatformVerQueryValue(block.data(), "\\", nullptr, &length), 0);
    EXPECT_EQ(PlatformVerQueryValue(block.data(), nullptr, &value, &length), 0);
    EXPECT_EQ(PlatformVerQueryValue(nullptr, "\\", &value, &length), 0);
}

// ---- ELF section reading ----

TEST_F(PlatformResourcesFiles, ElfSectionByExactName)
{
    // The wanted ".rsrc" sits among a longer name, a shorter name, and a second ".rsrc". Finding
    // "wanted" shows that names must match exactly and that the first match in table order wins.
    Bytes elf = MakeElf({{".rsrcx", Text("longer name")},
                         {".rsr", Text("shorter name")},
                         {".rsrc", Text("wanted")},
                         {".rsrc", Text("second of the name")},
                         {".empty", {}}});
    std::string path = Write("named.elf", elf);
    const struct {
        const char* name;
        int32_t err;
        std::string bytes;
    } cases[] = {
        {".rsrc", 0, "wanted"},
        {".rsr", 0, "shorter name"},
        {".empty", 0, ""},
        {".rs", PLATFORM_ERROR_SECTION_NOT_FOUND, ""},
        {"", PLATFORM_ERROR_SECTION_NOT_FOUND, ""},  // the null section's empty name is not searched
    };
    // `data` is freed on every case; for failed cases the expected bytes are the empty string,
    // with `size` left at 0.
    for (const auto& c : cases) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(PlatformReadElfSection(path.c_str(), c.name, &data, &size), c.err) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), c.bytes) << c.name;
        PlatformFreeElfSection(data);
    }
    uint8_t* data = nullptr;
    uint32_t size = 0;
    // A 300-character name is refused as a parameter before the file's names are searched.
    EXPECT_EQ(PlatformReadElfSection(path.c_str(), std::string(300, 'x').c_str(), &data, &size),
              PLATFORM_ERROR_INVALID_PARAMETER);

    // The names section ends inside its last name, ".shstrtab" without its NUL: no match.
    Bytes cut = MakeElf({{".rsrc", Text("r")}});
    // The names section is index 2 here (null, .rsrc, names). Lowering its size by one drops the
    // NUL after ".shstrtab", which is the last name.
    size_t namesSize = SectionField(cut, 2, offsetof(Elf64_Shdr, sh_size));
    PutLE(cut, namesSize, PlatformReadLE64(cut.data() + namesSize) - 1, 8);
    path = Write("cut_names.elf", cut);
    EXPECT_EQ(PlatformReadElfSection(path.c_str(), ".shstrtab", &data, &size),
              PLATFORM_ERROR_SECTION_NOT_FOUND);
    // ".rsrc" comes earlier in the names and keeps its NUL, so it is still found.
    EXPECT_EQ(PlatformReadElfSection(path.c_str(), ".rsrc", &data, &size), 0);
    PlatformFreeElfSection(data);
}

TEST_F(PlatformResourcesFiles, ElfMalformedHeaders)
{
    const Bytes good = MakeElf({{".text", Bytes(24, 0x90)}, {".rsrc", Text("resources")}});
    // Indexes follow MakeElf's layout: 0 null, 1 .text, 2 .rsrc, 3 names.
    const size_t rsrc = 2, names = 3;
    const uint64_t fileSize = good.size();
    using Patch = std::function<void(Bytes&)>;
    // Builds a patch that writes one header field at a fixed file offset.
    auto field = [](size_t at, uint64_t value, int width) {
        return Patch([=](Bytes& e) { PutLE(e, at, value, width); });
    };
    // Builds a patch that writes one field of a section header, located through SectionField on
    // the copy being patched.
    auto sectionField = [&](size_t index, size_t at, uint64_t value, int width) {
        return Patch([=](Bytes& e) { PutLE(e, SectionField(e, index, at), value, width); });
    };
    const struct {
        const char* what;
        Patch patch;
        int32_t err;
    } cases[] = {
        {"intact", [](Bytes&) {}, 0},
        {"extended section count",
         [&](Bytes& e) {
             // With a section count of 0, ELF takes the real count from the null entry's sh_size,
             // set here to 4; the file must still read.
             PutLE(e, offsetof(Elf64_Ehdr, e_shnum), 0, 2);
             PutLE(e, SectionField(e, 0, offsetof(Elf64_Shdr, sh_size)), 4, 8);
         },
         0},
        {"bad magic", field(1, 'X', 1), PLATFORM_ERROR_BAD_EXE_FORMAT},
        {"32-bit class", field(EI_CLASS, ELFCLASS32, 1), PLATFORM_ERROR_BAD_EXE_FORMAT},
        {"big-endian", field(EI_DATA, ELFDATA2MSB, 1), PLATFORM_ERROR_BAD_EXE_FORMAT},
        {"no section table", field(offsetof(Elf64_Ehdr, e_shoff), 0, 8), PLATFORM_ERROR_SECTION_NOT_FOUND},
        {"table past the end", field(offsetof(Elf64_Ehdr, e_shoff), fileSize, 8),
         PLATFORM_ERROR_BAD_EXE_FORMAT},
        {"table offset wraps", field(offsetof(Elf64_Ehdr, e_shoff), ~uint64_t(0) - 63, 8),
         PLATFORM_ERROR_BAD_EXE_FORMAT},
        {"too many sections", field(offsetof(Elf64_Ehdr, e_shnum), 0xFF00, 2), PLATFORM_ERROR_BAD_EXE_FORMAT},
        {"short table entries", field(offsetof(Elf64_Ehdr, e_shentsize), 32, 2),
         PLATFORM_ERROR_BAD_EXE_FORMAT},
        {"names index out of range", field(offsetof(Elf64_Ehdr, e_shstrndx), 4, 2),
         PLATFORM_ERROR_BAD_EXE_FORMAT},
        {"no names section", field(offsetof(Elf64_Ehdr, e_shstrndx), 0, 2), PLATFORM_ERROR_SECTION_NOT_FOUND},
        {"names past the end", sectionField(names, offsetof(Elf64_Shdr, sh_offset), fileSize - 4, 8),
         PLATFORM_ERROR_BAD_EXE_FORMAT},
        {"name offset past the names", sectionField(rsrc, offsetof(Elf64_Shdr, sh_name), 0x7FFFFFFF, 4),
         PLATFORM_ERROR_BAD_EXE_FORMAT},
        {"section past the end", sectionField(rsrc, offsetof(Elf64_Shdr, sh_size), fileSize, 8),
         PLATFORM_ERROR_BAD_EXE_FORMAT},
        {"section offset wraps", sectionField(rsrc, offsetof(Elf64_Shdr, sh_offset), ~uint64_t(0) - 3, 8),
         PLATFORM_ERROR_BAD_EXE_FORMAT},
        {"section without file bytes", sectionField(rsrc, offsetof(Elf64_Shdr, sh_type), SHT_NOBITS, 4),
         PLATFORM_ERROR_BAD_EXE_FORMAT},
    };
    // Each case patches a fresh copy of `good`, so exactly one change is in effect at a time.
    for (const auto& c : cases) {
        Bytes elf = good;
        c.patch(elf);
        std::string path = Write("patched.elf", elf);
        uint8_t* data = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(PlatformReadElfSection(path.c_str(), ".rsrc", &data, &size), c.err) << c.what;
        if (c.err == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "resources") << c.what;
        }
        PlatformFreeElfSection(data);
    }
}

TEST_F(PlatformResourcesFiles, ElfEveryTruncationFails)
{
    const Bytes elf = MakeElf({{".text", Bytes(24, 0x90)}, {".rsrc", Text("resources")}});
    const std::string path = Write("cut.elf", elf);
    // Tries every length from one byte short of the full file down to 0; each must fail and leave
    // `data` null.
    for (size_t length = elf.size(); length-- > 0;) {
        std::filesystem::resize_file(path, length);
        uint8_t* data = nullptr;
        uint32_t size = 0;
        EXPECT_NE(PlatformReadElfSection(path.c_str(), ".rsrc", &data, &size), 0) << "length " << length;
        EXPECT_EQ(data, nullptr);
    }
}

// ---- resource entries ----

TEST(PlatformResourcesEntries, FindsByNameOrdinalAndLanguage)
{
    // German precedes US English for ZEKC, which fixes what a lookup with any language returns.
    Bytes image = ResourceImage();
    AppendResource(image, u"ZEKC", 0, 1100, LANGUAGE_GERMAN, Text("de"));
    AppendResource(image, u"ZEKC", 0, 1100, LANGUAGE_US_ENGLISH, Text("en"));
    AppendResource(image, u"STR#", 0, 1100, LANGUAGE_US_ENGLISH,
                   Text("odd"));  // 3 bytes: the next entry is padded
    AppendResource(image, u"", 6, 1100, LANGUAGE_US_ENGLISH, Text("ordinal 6"));
    AppendResource(image, u"", 6, 1101, LANGUAGE_US_ENGLISH, {});
    // Zero bytes after the last entry must not be read as a further broken entry.
    image.resize(image.size() + 16, 0);  // padding after the last entry
    const struct {
        const char* typeName;
        uint16_t typeOrdinal;
        uint16_t id;
        uint32_t language;
        int32_t err;
        std::string bytes;
    } cases[] = {
        {"ZEKC", 0, 1100, LANGUAGE_US_ENGLISH, 0, "en"},
        {"ZEKC", 0, 1100, LANGUAGE_GERMAN, 0, "de"},
        {"ZEKC", 0, 1100, PLATFORM_LANGUAGE_ANY, 0, "de"},
        {"STR#", 0, 1100, LANGUAGE_US_ENGLISH, 0, "odd"},
        {nullptr, 6, 1100, LANGUAGE_US_ENGLISH, 0, "ordinal 6"},
        {nullptr, 6, 1101, LANGUAGE_US_ENGLISH, 0, ""},
        {"ZEKC", 0, 1100, 1036, PLATFORM_ERROR_RESOURCE_LANG_NOT_FOUND, ""},
        {nullptr, 6, 1102, PLATFORM_LANGUAGE_ANY, PLATFORM_ERROR_RESOURCE_NAME_NOT_FOUND, ""},
        {nullptr, 7, 1100, PLATFORM_LANGUAGE_ANY, PLATFORM_ERROR_RESOURCE_TYPE_NOT_FOUND, ""},
        {"ZEKCX", 0, 1100, PLATFORM_LANGUAGE_ANY, PLATFORM_ERROR_RESOURCE_TYPE_NOT_FOUND, ""},
    };
    for (const auto& c : cases) {
        uint32_t offset = 0, size = 0;
        // Labels the failure with the type name, or with '#' and the ordinal when no name is
        // given.
        std::string label = c.typeName ? c.typeName : '#' + std::to_string(c.typeOrdinal);
        EXPECT_EQ(PlatformFindResource(image.data(), uint32_t(image.size()), c.typeName, c.typeOrdinal, c.id,
                                       c.language, &offset, &size),
                  c.err)
            << label << " " << c.id << " " << c.language;
        if (c.err == 0) {
            // The offset is counted from the start of the image and points at the data, after the
            // entry's header.
            EXPECT_EQ(std::string(image.begin() + offset, image.begin() + offset + size), c.bytes) << label;
        }
    }
}

TEST(PlatformResourcesEntries, MalformedEntries)
{
    Bytes wanted = ResourceImage();
    AppendResource(wanted, u"ZEKC", 0, 1100, LANGUAGE_US_ENGLISH, Text("list"));
    // The leading empty entry is 32 bytes, so the ZEKC entry starts at offset 32. Its data size is
    // at entry + 0, its header size is at entry + 4, and its header is 40 bytes.
    const size_t entry = ResourceImage().size();  // where the ZEKC entry starts
    using Patch = std::function<void(Bytes&)>;
    const struct {
        const char* what;
        Patch patch;
        int32_t err;
    } cases[] = {
        {"header shorter than its fixed fields", [&](Bytes& b) { PutLE(b, entry + 4, 24, 4); },
         PLATFORM_ERROR_INVALID_DATA},
        {"header past the end", [&](Bytes& b) { PutLE(b, entry + 4, 0x10000, 4); },
         PLATFORM_ERROR_INVALID_DATA},
        {"data past the end", [&](Bytes& b) { PutLE(b, entry, 5, 4); }, PLATFORM_ERROR_INVALID_DATA},
        {"data size wraps", [&](Bytes& b) { PutLE(b, entry, 0xFFFFFFF0u, 4); }, PLATFORM_ERROR_INVALID_DATA},
        {"header size wraps", [&](Bytes& b) { PutLE(b, entry + 4, 0xFFFFFFFCu, 4); },
         PLATFORM_ERROR_INVALID_DATA},
        {"type name without NUL in the header",
         [&](Bytes& b) {
             // The image ends right after the 4 data bytes, so a data size of 5 runs one byte past
             // the end.
             PutLE(b, entry + 4, 32, 4);  // header ends inside the name "ZEKC", whose units go on
             for (size_t at = entry + 8; at < entry + 32; at += 2) PutLE(b, at, 'A', 2);
         },
         PLATFORM_ERROR_INVALID_DATA},
        {"fixed fields past the header",
         [&](Bytes& b) { PutLE(b, entry + 4, PlatformReadLE32(b.data() + entry + 4) - 4, 4); },
         PLATFORM_ERROR_INVALID_DATA},
        {"broken entry after the match",
         [&](Bytes& b) {
             // A trailing entry claiming 1 byte of data and a 40-byte header, with no bytes after
             // it; the lookup stops at the earlier match and never reads it.
             b.insert(b.end(), {1, 0, 0, 0, 40, 0, 0, 0});
         },
         0},
    };
    for (const auto& c : cases) {
        Bytes image = wanted;
        c.patch(image);
        uint32_t offset = 0, size = 0;
        EXPECT_EQ(PlatformFindResource(image.data(), uint32_t(image.size()), "ZEKC", 0, 1100,
                                       LANGUAGE_US_ENGLISH, &offset, &size),
                  c.err)
            << c.what;
    }
}

TEST(PlatformResourcesEntries, EveryTruncationOfTheModuleSection)
{
    uint8_t* section = nullptr;
    uint32_t sectionSize = 0;
    ASSERT_EQ(PlatformReadElfSection(DREVLIN_ZEK_PATH, ".rsrc", &section, &sectionSize), 0);
    const Bytes full(section, section + sectionSize);
    PlatformFreeElfSection(section);
    uint32_t offset = 0, size = 0;
    ASSERT_EQ(PlatformFindResource(full.data(), sectionSize, nullptr, PLATFORM_RT_VERSION, 1,
                                   LANGUAGE_US_ENGLISH, &offset, &size),
              0);
    // A prefix must be at least this long to hold the whole version resource, data included.
    const uint32_t versionEnd = offset + size;
    for (uint32_t length = 0; length < sectionSize; ++length) {
        // An exact-size copy, so that a read past the end shows under the address sanitizer.
        Bytes cut(full.begin(), full.begin() + length);
        int32_t err = PlatformFindResource(cut.data(), length, nullptr, PLATFORM_RT_VERSION, 1,
                                           LANGUAGE_US_ENGLISH, &offset, &size);
        // Every prefix shorter than the resource's end must fail, and every longer one must
        // succeed. The search therefore neither reads past `length` nor needs bytes after the
        // match.
        EXPECT_EQ(err == 0, length >= versionEnd) << "length " << length << " error " << err;
    }
}

// ---- version trees ----

TEST_F(PlatformResourcesFiles, VersionTextsAndKeys)
{
    // The file version's low word, 0x00040005, is checked below to show that the fixed information
    // came through.
    Bytes tree = VersionTree(FixedInfo(0x00030001, 0x00040005),
                             {TextNode(u"ProductName", u"Gr\u00f6\u00dfe \u2713 \U0001F600"),
                              TextNode(u"LoneSurrogate", std::u16string(u"a") + char16_t(0xD800) + u"b"),
                              TextNode(u"Empty", u""), TextNode(u"Prod", u"prefix key"),
                              TextNode(std::u16string(300, u'K'), u"long key")});
    std::string path = Write("texts.elf", ElfWithVersion(tree));
    Bytes block = ReadVersionBlock(path);
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(QueryFixedInfo(block).fileVersionLS, 0x00040005u);
    const struct {
        std::string subBlock;
        std::string text;
    } texts[] = {
        {"\\StringFileInfo\\040904b0\\ProductName", "Gr\xC3\xB6\xC3\x9F"
                                                    "e \xE2\x9C\x93 \xF0\x9F\x98\x80"},
        {"\\stringfileinfo\\040904B0\\PRODUCTNAME", "Gr\xC3\xB6\xC3\x9F"
                                                    "e \xE2\x9C\x93 \xF0\x9F\x98\x80"},
        {"StringFileInfo\\040904b0\\Prod", "prefix key"},
        {"\\StringFileInfo\\040904b0\\LoneSurrogate", "a\xEF\xBF\xBD"
                                                      "b"},
        {"\\StringFileInfo\\040904b0\\Empty", ""},
        {"\\StringFileInfo\\040904b0\\" + std::string(300, 'k'), "long key"},
        {"\\StringFileInfo\\040904b0\\" + std::string(299, 'k'), "<missing>"},
        {"\\StringFileInfo\\040904b0\\ProductNam", "<missing>"},
        {"\\StringFileInfo\\040904b1\\ProductName", "<missing>"},
        {"\\StringFileInfo\\040904b0\\ProductName\\Deeper", "<missing>"},
    };
    for (const auto& t : texts) EXPECT_EQ(QueryText(block, t.subBlock.c_str()), t.text) << t.subBlock;

    const void* value = nullptr;
    // Starts at 99 so that the reset to 0 below is visible.
    uint32_t length = 99;
    EXPECT_NE(PlatformVerQueryValue(block.data(), "\\StringFileInfo", &value, &length), 0);
    EXPECT_EQ(length, 0u) << "a block of strings has no value of its own";
    EXPECT_EQ(QueryBytes(block, "\\VarFileInfo\\Translation"), (Bytes{0x09, 0x04, 0xB0, 0x04}));
}

TEST_F(PlatformResourcesFiles, MalformedVersionTrees)
{
    const Bytes strings = TextNode(u"ProductName", u"Tavra");
    const Bytes good = VersionTree(FixedInfo(0x00080000, 0x00040000), {strings});
    using Patch = std::function<void(Bytes&)>;
    // The root's first child (StringFileInfo) follows the root's header and key (40 bytes with
    // padding) and its 52-byte value.
    const size_t firstChild = 40 + 52;
    // Zero bytes after the string table's last entry, still inside the table.
    const Bytes padded = VersionTree(FixedInfo(0x00080000, 0x00040000), {strings, Bytes(8, 0)});
    Bytes deep = TextNode(u"Leaf", u"x");
    // Wraps the leaf in 20 more nodes, deep enough that the block is refused.
    for (int level = 0; level < 20; ++level) deep = VersionNode(u"L", 1, {}, 0, {deep});
    const struct {
        const char* what;
        Bytes tree;
        Patch patch;
        bool sized;  // the block can be had at all
        bool fixed;  // "\\" answers
    } cases[] = {
        {"intact", good, [](Bytes&) {}, true, true},
        {"zero padding after the last child", padded, [](Bytes&) {}, true, true},
        {"wrong signature", good, [](Bytes& t) { PutLE(t, 40, 0x12345678, 4); }, true, false},
        {"root longer than the resource", good, [](Bytes& t) { PutLE(t, 0, t.size() + 4, 2); }, false, false},
        {"root shorter than its header", good, [](Bytes& t) { PutLE(t, 0, 4, 2); }, false, false},
        {"binary value past the root", good, [](Bytes& t) { PutLE(t, 2, 0xF000, 2); }, false, false},
        {"child longer than its parent", good, [&](Bytes& t) { PutLE(t, firstChild, 0xF000, 2); }, false,
         false},
        {"key without NUL", good,
         [&](Bytes& t) {
             // Overwrites everything from StringFileInfo's key to the end of that node with 'K',
             // so the key finds no NUL inside its node.
             size_t end = firstChild + PlatformReadLE16(t.data() + firstChild);
             for (size_t at = firstChild + 6; at < end; at += 2) PutLE(t, at, 'K', 2);
         },
         false, false},
        {"nested too deep", VersionTree(FixedInfo(0x00080000, 0x00040000), {deep}), [](Bytes&) {}, false,
         false},
    };
    // Offset 92 + 6 is the first key unit of the root's first child; 'S' shows that StringFileInfo
    // really starts where the cases assume.
    ASSERT_EQ(PlatformReadLE16(good.data() + firstChild + 6), 'S') << "fixture layout changed";
    for (const auto& c : cases) {
        Bytes tree = c.tree;
        c.patch(tree);
        // The same file name is rewritten for each case; Write truncates it first.
        std::string path = Write("tree.elf", ElfWithVersion(tree));
        Bytes block = ReadVersionBlock(path);
        EXPECT_EQ(!block.empty(), c.sized) << c.what;
        // When no block can be had, the two queries below would only read an empty buffer, so they
        // are skipped.
        if (block.empty()) continue;
        EXPECT_EQ(QueryFixedInfo(block).signature == PLATFORM_FIXED_FILE_INFO_SIGNATURE, c.fixed) << c.what;
        // Every case that yields a block must still give the product name, even when the fixed
        // information is refused.
        EXPECT_EQ(QueryText(block, "\\StringFileInfo\\040904b0\\ProductName"), "Tavra") << c.what;
    }
}

}  // namespace

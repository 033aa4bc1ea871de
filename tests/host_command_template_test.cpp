// Tests of the host's command-template parser and the parameter blocks it builds from command lines.
#include "host/command_template.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// Each keyword gets a 4-byte given word, 8 bytes per parameter, then 4 bytes of parameter words
// per parameter, so /POLY's two parameters give it 8 bytes of them. "/G" and "/PXL" take nothing
// and get only a given word. A positional gets a given word and an 8-byte value, with no parameter
// words.
const char* const FARNEBACK_TEMPLATE =
    "DrevlinFarneback /PS=number:pyr_scale /L=number:levels /W=number:winsize /N=number:iterations /G "
    "/POLY={number:poly_n, number:poly_sigma} /PXL wave:waveH";
const char* const DIS_TEMPLATE = "DrevlinDIS /PRST=number:preset /PXL wave:waveH";

// One expected field: its generated name, its byte offset in the parameter block and its width in
// bytes.
struct FieldRow {
    const char* name;
    uint32_t offset;
    uint32_t size;
};

// The block layouts the execute functions read, field by field.
const FieldRow FARNEBACK_FIELDS[] = {
    {"PSGiven", 0, 4},         {"pyr_scale", 4, 8},    {"PSParamWords", 12, 4}, {"LGiven", 16, 4},
    {"levels", 20, 8},         {"LParamWords", 28, 4}, {"WGiven", 32, 4},       {"winsize", 36, 8},
    {"WParamWords", 44, 4},    {"NGiven", 48, 4},      {"iterations", 52, 8},   {"NParamWords", 60, 4},
    {"GGiven", 64, 4},         {"POLYGiven", 68, 4},   {"poly_n", 72, 8},       {"poly_sigma", 80, 8},
    {"POLYParamWords", 88, 8}, {"PXLGiven", 96, 4},    {"waveHGiven", 100, 4},  {"waveH", 104, 8},
    {"hostTrailer", 112, 12},
};
// Worked through the same rules: PRSTGiven(4) + preset(8) + PRSTParamWords(4) = 16, and PXLGiven
// ends at 20. The positional's given word and handle end at 32, and the 12-byte trailer brings the
// block to 44.
const FieldRow DIS_FIELDS[] = {
    {"PRSTGiven", 0, 4},   {"preset", 4, 8}, {"PRSTParamWords", 12, 4}, {"PXLGiven", 16, 4},
    {"waveHGiven", 20, 4}, {"waveH", 24, 8}, {"hostTrailer", 32, 12},
};

// ASSERT_* macros work only in functions returning void, so a failed parse is recorded with
// EXPECT_EQ and carries the parser's message. The caller then gets whatever template the parser
// left.
CommandTemplate MustParse(const char* text)
{
    CommandTemplate tmpl;
    std::string error;
    EXPECT_EQ(ParseCommandTemplate(text, &tmpl, &error), 0) << error;
    return tmpl;
}

// Checks that the fields appear in the listed order and that FindTemplateField resolves each name
// to the same offset and size. The ASSERT on the count keeps the loop from indexing past either
// list.
void ExpectLayout(const CommandTemplate& tmpl, const FieldRow* rows, size_t count, uint32_t blockSize)
{
    EXPECT_EQ(tmpl.blockSize, blockSize);
    ASSERT_EQ(tmpl.fields.size(), count);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(tmpl.fields[i].name, rows[i].name);
        CmdTemplateField field;
        ASSERT_EQ(FindTemplateField(tmpl, rows[i].name, &field), 0);
        EXPECT_EQ(field.offset, rows[i].offset);
        EXPECT_EQ(field.size, rows[i].size);
    }
}

TEST(HostCommandTemplateLayout, FarnebackBlockMatchesTheExecuteFunctionsLayout)
{
    CommandTemplate tmpl = MustParse(FARNEBACK_TEMPLATE);
    EXPECT_EQ(tmpl.operationName, "DrevlinFarneback");
    ExpectLayout(tmpl, FARNEBACK_FIELDS, std::size(FARNEBACK_FIELDS), 124);
}

TEST(HostCommandTemplateLayout, DISBlockMatchesTheExecuteFunctionsLayout)
{
    CommandTemplate tmpl = MustParse(DIS_TEMPLATE);
    EXPECT_EQ(tmpl.operationName, "DrevlinDIS");
    ExpectLayout(tmpl, DIS_FIELDS, std::size(DIS_FIELDS), 44);
}

TEST(HostCommandTemplateLayout, OtherKindsAndSeveralPositionalsTakeEightBytesEach)
{
    // Wave and string values take 8 bytes like numbers, and blanks around "{" and "," inside a
    // group are allowed. The two positionals are separated by a comma.
    CommandTemplate tmpl =
        MustParse("Op /REF=wave:ref /T=string:txt /B={ wave:w1 ,number:n1 } wave:a, number:count");
    const FieldRow rows[] = {
        {"REFGiven", 0, 4},    {"ref", 4, 8},          {"REFParamWords", 12, 4}, {"TGiven", 16, 4},
        {"txt", 20, 8},        {"TParamWords", 28, 4}, {"BGiven", 32, 4},        {"w1", 36, 8},
        {"n1", 44, 8},         {"BParamWords", 52, 8}, {"aGiven", 60, 4},        {"a", 64, 8},
        {"countGiven", 72, 4}, {"count", 76, 8},       {"hostTrailer", 84, 12},
    };
    // 84 bytes of fields plus the 12-byte trailer gives 96.
    ExpectLayout(tmpl, rows, std::size(rows), 96);
    ASSERT_EQ(tmpl.keywords.size(), 3u);
    EXPECT_EQ(tmpl.keywords[1].params[0].kind, CMDPARAM_STRING);
    EXPECT_TRUE(tmpl.keywords[2].grouped);
    // BParamWords starts at 52 with one 4-byte word per parameter, so n1's word sits at 56.
    EXPECT_EQ(tmpl.keywords[2].params[1].wordOffset, 56u);
    ASSERT_EQ(tmpl.positionals.size(), 2u);
    EXPECT_EQ(tmpl.positionals[1].kind, CMDPARAM_NUMBER);
}

TEST(HostCommandTemplateLayout, UnknownFieldIsReported)
{
    CommandTemplate tmpl = MustParse(DIS_TEMPLATE);
    CmdTemplateField field;
    // A field of another template is not found. Lookup is also case-sensitive: "waveHGiven" exists
    // but "wavehgiven" does not.
    EXPECT_EQ(FindTemplateField(tmpl, "pyr_scale", &field), CMDTEMPLATE_ERR_NO_FIELD);
    EXPECT_EQ(FindTemplateField(tmpl, "wavehgiven", &field), CMDTEMPLATE_ERR_NO_FIELD);
}

struct BadTemplate {
    const char* text;
    const char* token;  // must appear, quoted, in the message
};

TEST(HostCommandTemplateParse, BadTemplatesAreRefusedNamingTheToken)
{
    // Each message names the token where parsing stopped, or "the end" when the text ran out. The
    // cases are: an empty text, a keyword before any operation name, an unknown kind, a kind with
    // no colon or no name, and unclosed, comma-less or empty groups. Then come a keyword repeated
    // in another case, a parameter name used twice or equal to a generated field ("XGiven" from
    // "/X"), and a comma between keyword parameters. The rest are a keyword after a positional,
    // positionals without a comma, a trailing comma, a keyword starting with a digit and a "#" in
    // the operation name.
    const BadTemplate cases[] = {
        {"", "the end"},
        {"/PS=number:x", "\"/PS\""},
        {"Op /PS=int:x", "\"int\""},
        {"Op /PS=number", "\"number\""},
        {"Op /PS=number:", "\"number:\""},
        {"Op /PS=", "the end"},
        {"Op /P={number:a, number:b", "\"/P\""},
        {"Op /P={number:a number:b}", "\"number:b\""},
        {"Op /P={}", "\"}\""},
        {"Op /PS /ps", "\"/ps\""},
        {"Op /A=number:x /B=number:x", "\"x\""},
        {"Op /X wave:XGiven", "\"XGiven\""},
        {"Op /A=number:x, number:y", "\",\""},
        {"Op wave:w /PXL", "\"/PXL\""},
        {"Op wave:w wave:v", "\"wave:v\""},
        {"Op wave:w,", "the end"},
        {"Op /3", "\"/3\""},
        {"Op# wave:w", "\"#\""},
    };
    for (const BadTemplate& bad : cases) {
        SCOPED_TRACE(bad.text);
        CommandTemplate tmpl;
        std::string error;
        EXPECT_EQ(ParseCommandTemplate(bad.text, &tmpl, &error), CMDTEMPLATE_ERR_TEMPLATE);
        EXPECT_NE(error.find(bad.token), std::string::npos) << error;
    }
}

// A small wave registry standing in for the host's data folders; it logs every lookup.
struct FakeWaves {
    // Registered names mapped to the handles the lookup returns. std::map matches keys exactly, so
    // paths and quotes must appear as the line gives them.
    std::map<std::string, void*> waves;
    // Every name asked for, in order, so tests can check which lookups a line caused and that
    // failed lines stop before them.
    std::vector<std::string> lookups;
};

void* LookupFakeWave(void* context, const char* name)
{
    FakeWaves* fake = static_cast<FakeWaves*>(context);
    // Recorded before the search, so misses such as "nowave" are logged too.
    fake->lookups.push_back(name);
    auto it = fake->waves.find(name);
    // A nullptr for an unregistered name is what the fill reports as a missing wave.
    return it == fake->waves.end() ? nullptr : it->second;
}

// Only the addresses of these ints are used, as three distinct non-null handles that tell the
// lookups apart.
int stackWave;
int pathWave;
int quotedWave;
void* const STACK = &stackWave;
void* const PATH_STACK = &pathWave;
void* const QUOTED_STACK = &quotedWave;

// How ExpectedBlock writes a value: U32 as a 4-byte word, REAL as the 8 bytes of the double,
// HANDLE as the 8-byte pointer value.
enum ValueKind { U32, REAL, HANDLE };

struct Expected {
    uint32_t offset;
    ValueKind kind;
    double real;  // U32: the word; REAL: the value; HANDLE: unused
    void* handle;
};

// Every given word and parameter word the tests expect is 1, so Word carries 1 in the real field.
Expected Word(uint32_t offset) { return {offset, U32, 1, nullptr}; }
Expected Real(uint32_t offset, double v) { return {offset, REAL, v, nullptr}; }
Expected Handle(uint32_t offset, void* h) { return {offset, HANDLE, 0, h}; }

struct GoodLine {
    const char* line;
    std::vector<Expected> values;  // everything else stays zero
    // The names passed to the lookup, in order; empty when the line names no wave.
    std::vector<std::string> lookups;
};

class HostCommandTemplateFill : public ::testing::Test {
protected:
    void SetUp() override
    {
        // gtest runs SetUp on a new fixture for each test, so every test starts with both
        // templates parsed and an empty lookup log.
        farneback = MustParse(FARNEBACK_TEMPLATE);
        dis = MustParse(DIS_TEMPLATE);
        // Keys as the lookup receives them: a bare name, a full path, and a quoted name with its
        // quotes.
        fake.waves = {{"stack", STACK}, {"root:data:stack", PATH_STACK}, {"'my stack'", QUOTED_STACK}};
    }

    // Builds the block the line must give: zeros, with the listed values written little-endian.
    static std::vector<uint8_t> ExpectedBlock(uint32_t size, const std::vector<Expected>& values)
    {
        // Fields not listed stay zero, which is how an absent keyword or wave is expected to
        // appear.
        std::vector<uint8_t> block(size, 0);
        for (const Expected& e : values) {
            uint64_t bits = 0;
            uint32_t bytes = 8;
            if (e.kind == U32) {
                // The word's value is held in the double field; for Word it is 1, giving bytes 01
                // 00 00 00.
                bits = static_cast<uint32_t>(e.real);
                bytes = 4;
            } else if (e.kind == REAL) {
                // bit_cast keeps the sign of -0.0 and of each infinity, so the byte comparison
                // checks those too.
                bits = std::bit_cast<uint64_t>(e.real);
            } else {
                bits = reinterpret_cast<uintptr_t>(e.handle);
            }
            // Shifting writes little-endian whatever the machine's byte order, and at() throws if
            // a listed offset runs past the block.
            for (uint32_t i = 0; i < bytes; ++i)
                block.at(e.offset + i) = static_cast<uint8_t>(bits >> (8 * i));
        }
        return block;
    }

    void ExpectFills(const CommandTemplate& tmpl, const GoodLine& good)
    {
        SCOPED_TRACE(good.line);
        // Cleared per line because one test feeds several lines through the same fixture.
        fake.lookups.clear();
        std::vector<uint8_t> block;
        std::string error;
        // ASSERT stops at a failed fill, since the byte comparison would then mean nothing.
        ASSERT_EQ(FillParameterBlock(tmpl, good.line, LookupFakeWave, &fake, &block, &error), 0) << error;
        std::vector<uint8_t> expected = ExpectedBlock(tmpl.blockSize, good.values);
        // A NaN is checked for being a NaN; its payload bits are the parser's business.
        for (const Expected& e : good.values) {
            // Only NaN reals need this handling; every other value is left to the whole-block
            // comparison.
            if (e.kind != REAL || !std::isnan(e.real)) continue;
            double got = 0;
            std::memcpy(&got, block.data() + e.offset, 8);
            EXPECT_TRUE(std::isnan(got));
            EXPECT_EQ(std::signbit(got), std::signbit(e.real));
            // Copying the parsed bytes into the expectation lets the block comparison ignore only
            // this NaN's payload.
            std::memcpy(expected.data() + e.offset, block.data() + e.offset, 8);
        }
        // Compares all blockSize bytes, trailer included, so a stray write outside the listed
        // fields also fails.
        EXPECT_EQ(block, expected);
        EXPECT_EQ(fake.lookups, good.lookups);
    }

    CommandTemplate farneback;
    CommandTemplate dis;
    FakeWaves fake;
};

TEST_F(HostCommandTemplateFill, GoodFarnebackLinesGiveTheirBlocks)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Values may be listed in any order, since ExpectedBlock places them by offset. Keywords and
    // the operation name match in any case, and "/poly={5,1.2}/Ps" needs no blank between
    // keywords. Blanks and tabs may surround "=", "2.7" is stored as given rather than rounded,
    // "1e1" becomes 10 and ".5" becomes 0.5. NaN, Inf, -inf, +3 and 2E+2 are accepted, and a path
    // or quoted name reaches the lookup unchanged.
    const GoodLine cases[] = {
        // No keywords and no wave: every given-word stays 0, so the operation uses its defaults.
        {"DrevlinFarneback", {}, {}},
        {"DrevlinFarneback /W=21 /POLY={7, 1.5} /PXL stack",
         {Word(32), Real(36, 21), Word(44), Word(68), Real(72, 7), Real(80, 1.5), Word(88), Word(92),
          Word(96), Word(100), Handle(104, STACK)},
         {"stack"}},
        {"drevlinfarneback /pxl /g /poly={5,1.2}/Ps=0.5 stack",
         {Word(96), Word(64), Word(68), Real(72, 5), Real(80, 1.2), Word(88), Word(92), Word(0), Real(4, 0.5),
          Word(12), Word(100), Handle(104, STACK)},
         {"stack"}},
        {"  DrevlinFarneback\t/PS = -0.25 /L= 2.7 /N =1e1 /POLY = {  -5 ,-1.5e-3  } /W=.5  ",
         {Word(0), Real(4, -0.25), Word(12), Word(16), Real(20, 2.7), Word(28), Word(48), Real(52, 10),
          Word(60), Word(68), Real(72, -5), Real(80, -1.5e-3), Word(88), Word(92), Word(32), Real(36, 0.5),
          Word(44)},
         {}},
        {"DrevlinFarneback /PS=NaN /W=Inf /N=-inf /L=+3 /POLY={-NaN, 2E+2} root:data:stack",
         {Word(0), Real(4, nan), Word(12), Word(32), Real(36, inf), Word(44), Word(48), Real(52, -inf),
          Word(60), Word(16), Real(20, 3), Word(28), Word(68), Real(72, -nan), Real(80, 200), Word(88),
          Word(92), Word(100), Handle(104, PATH_STACK)},
         {"root:data:stack"}},
        {"DrevlinFarneback /PXL/G 'my stack'",
         {Word(96), Word(64), Word(100), Handle(104, QUOTED_STACK)},
         {"'my stack'"}},
    };
    for (const GoodLine& good : cases) ExpectFills(farneback, good);
}

TEST_F(HostCommandTemplateFill, GoodDISLinesGiveTheirBlocks)
{
    // "-0" must keep its sign: its bytes differ from +0 only in the top bit. "/PXL" alone sets
    // only its given word at 16 and triggers no lookup.
    const GoodLine cases[] = {
        {"DrevlinDIS /PRST=2 stack", {Word(0), Real(4, 2), Word(12), Word(20), Handle(24, STACK)}, {"stack"}},
        {"DrevlinDIS /PXL", {Word(16)}, {}},
        {"DrevlinDIS /PRST=-0 /PXL stack",
         {Word(0), Real(4, -0.0), Word(12), Word(16), Word(20), Handle(24, STACK)},
         {"stack"}},
    };
    for (const GoodLine& good : cases) ExpectFills(dis, good);
}

TEST_F(HostCommandTemplateFill, KeywordWavesAndNumericPositionalsAreFilled)
{
    // Keyword waves are looked up too, in line order before the positional. After aGiven at 16 and
    // a at 20, count's given word is at 28 and its value at 32.
    CommandTemplate tmpl = MustParse("Op /REF=wave:ref wave:a, number:count");
    ExpectFills(tmpl, {"Op /REF=stack root:data:stack, -4.5",
                       {Word(0), Handle(4, STACK), Word(12), Word(16), Handle(20, PATH_STACK), Word(28),
                        Real(32, -4.5)},
                       {"stack", "root:data:stack"}});
    // Leaving out the trailing positional keeps its given word and value zero.
    ExpectFills(tmpl, {"Op stack", {Word(16), Handle(20, STACK)}, {"stack"}});
}

struct BadLine {
    const char* line;
    int32_t code;
    const char* token;  // must appear, quoted, in the message
};

TEST_F(HostCommandTemplateFill, BadLinesAreRefusedNamingTheToken)
{
    // Group errors report the declared count against the count given. Braces on a one-value
    // keyword, a value without braces on a group and "=" after a flag are all refused, and a
    // repeat is a duplicate in any case.
    const BadLine farnebackCases[] = {
        {"DrevlinFarneback /POLY={7} stack", CMDTEMPLATE_ERR_SYNTAX, "\"/POLY\" takes 2 values, got 1"},
        {"DrevlinFarneback /POLY={7, 1.5, 2} stack", CMDTEMPLATE_ERR_SYNTAX,
         "\"/POLY\" takes 2 values, got 3"},
        {"DrevlinFarneback /POLY={} stack", CMDTEMPLATE_ERR_SYNTAX, "\"/POLY\" takes 2 values, got 0"},
        {"DrevlinFarneback /POLY={7, 1.5", CMDTEMPLATE_ERR_SYNTAX, "unterminated \"{\" after \"/POLY\""},
        {"DrevlinFarneback /POLY={7, ", CMDTEMPLATE_ERR_SYNTAX, "unterminated \"{\" after \"/POLY\""},
        {"DrevlinFarneback /POLY={7, 1.5 stack", CMDTEMPLATE_ERR_SYNTAX, "\"stack\""},
        {"DrevlinFarneback /POLY={7,} stack", CMDTEMPLATE_ERR_SYNTAX, "\"}\""},
        {"DrevlinFarneback /POLY=7 stack", CMDTEMPLATE_ERR_SYNTAX, "\"7\""},
        {"DrevlinFarneback /POLY={7, x} stack", CMDTEMPLATE_ERR_NUMBER, "\"x\""},
        {"DrevlinFarneback /G=1 stack", CMDTEMPLATE_ERR_SYNTAX, "\"/G\""},
        {"DrevlinFarneback /W={21} stack", CMDTEMPLATE_ERR_SYNTAX, "\"{\""},
        {"DrevlinFarneback /W=21} stack", CMDTEMPLATE_ERR_SYNTAX, "\"}\""},
        {"DrevlinFarneback /W=21,5 stack", CMDTEMPLATE_ERR_SYNTAX, "\",\""},
        {"DrevlinFarneback /W= /PXL stack", CMDTEMPLATE_ERR_SYNTAX, "\"/PXL\""},
        {"DrevlinFarneback /W", CMDTEMPLATE_ERR_SYNTAX, "missing \"=\" after \"/W\""},
        {"DrevlinFarneback /W stack", CMDTEMPLATE_ERR_SYNTAX, "missing \"=\" after \"/W\""},
        {"DrevlinFarneback /L=2 /W=3 /l=4", CMDTEMPLATE_ERR_DUPLICATE, "\"/l\""},
        {"DrevlinFarneback /PXL /PXL", CMDTEMPLATE_ERR_DUPLICATE, "\"/PXL\""},
    };
    // Keywords must match in full. Numbers must be decimal with a complete exponent and the sign
    // next to the digits, and "infinity" and out-of-range values such as 1e999 are refused.
    // Positionals come after the keywords and no more than are declared, and the operation name
    // must match the template's.
    const BadLine disCases[] = {
        {"DrevlinDIS /Q stack", CMDTEMPLATE_ERR_KEYWORD, "\"/Q\""},
        {"DrevlinDIS / stack", CMDTEMPLATE_ERR_KEYWORD, "\"/\""},
        {"DrevlinDIS /PRSTX=1 stack", CMDTEMPLATE_ERR_KEYWORD, "\"/PRSTX\""},
        {"DrevlinDIS /PRST=", CMDTEMPLATE_ERR_SYNTAX, "the end"},
        {"DrevlinDIS /PRST=abc stack", CMDTEMPLATE_ERR_NUMBER, "\"abc\""},
        {"DrevlinDIS /PRST=1x stack", CMDTEMPLATE_ERR_NUMBER, "\"1x\""},
        {"DrevlinDIS /PRST=0x10 stack", CMDTEMPLATE_ERR_NUMBER, "\"0x10\""},
        {"DrevlinDIS /PRST=1e stack", CMDTEMPLATE_ERR_NUMBER, "\"1e\""},
        {"DrevlinDIS /PRST=. stack", CMDTEMPLATE_ERR_NUMBER, "\".\""},
        {"DrevlinDIS /PRST=infinity stack", CMDTEMPLATE_ERR_NUMBER, "\"infinity\""},
        {"DrevlinDIS /PRST=- 1 stack", CMDTEMPLATE_ERR_NUMBER, "\"-\""},
        {"DrevlinDIS /PRST=1e999 stack", CMDTEMPLATE_ERR_NUMBER, "\"1e999\""},
        {"DrevlinDIS /PXL nowave", CMDTEMPLATE_ERR_NO_WAVE, "\"nowave\""},
        {"DrevlinDIS stack junk", CMDTEMPLATE_ERR_SYNTAX, "\"junk\""},
        {"DrevlinDIS stack /PXL", CMDTEMPLATE_ERR_SYNTAX, "\"/PXL\""},
        {"DrevlinDIS stack, stack", CMDTEMPLATE_ERR_SYNTAX, "too many parameters at \"stack\""},
        {"DrevlinDIS stack,", CMDTEMPLATE_ERR_SYNTAX, "the end"},
        {"DrevlinDIS {stack}", CMDTEMPLATE_ERR_SYNTAX, "\"{\""},
        {"DrevlinDIS 'my stack", CMDTEMPLATE_ERR_SYNTAX, "\"'my\""},
        {"DrevlinFarneback /PXL stack", CMDTEMPLATE_ERR_OPERATION, "\"DrevlinFarneback\""},
        {"DrevlinDISX stack", CMDTEMPLATE_ERR_OPERATION, "\"DrevlinDISX\""},
        {"   ", CMDTEMPLATE_ERR_OPERATION, "missing operation name"},
    };
    // The block starts with three 0xAA bytes so a failure is seen to empty it rather than leave
    // old content. Each message must quote the offending token and then the whole line.
    auto check = [&](const CommandTemplate& tmpl, const BadLine& bad) {
        SCOPED_TRACE(bad.line);
        std::vector<uint8_t> block(3, 0xAA);
        std::string error;
        EXPECT_EQ(FillParameterBlock(tmpl, bad.line, LookupFakeWave, &fake, &block, &error), bad.code);
        EXPECT_NE(error.find(bad.token), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("in \"") + bad.line + "\""), std::string::npos) << error;
        EXPECT_TRUE(block.empty());
    };
    for (const BadLine& bad : farnebackCases) check(farneback, bad);
    for (const BadLine& bad : disCases) check(dis, bad);
}

TEST_F(HostCommandTemplateFill, UnknownKeywordMessageReadsAsTheHostWouldSayIt)
{
    std::vector<uint8_t> block;
    std::string error;
    EXPECT_EQ(FillParameterBlock(dis, "DrevlinDIS /Q stack", LookupFakeWave, &fake, &block, &error),
              CMDTEMPLATE_ERR_KEYWORD);
    EXPECT_EQ(error, "unknown keyword \"/Q\" in \"DrevlinDIS /Q stack\"");
    EXPECT_TRUE(fake.lookups.empty());
}

TEST_F(HostCommandTemplateFill, MissingWaveIsLookedUpOnceAndRefused)
{
    std::vector<uint8_t> block;
    std::string error;
    EXPECT_EQ(FillParameterBlock(dis, "DrevlinDIS /PXL nowave", LookupFakeWave, &fake, &block, &error),
              CMDTEMPLATE_ERR_NO_WAVE);
    // The missing name is looked up exactly once.
    EXPECT_EQ(fake.lookups, std::vector<std::string>{"nowave"});
    // Without a lookup routine no wave exists at all.
    EXPECT_EQ(FillParameterBlock(dis, "DrevlinDIS stack", nullptr, nullptr, &block, &error),
              CMDTEMPLATE_ERR_NO_WAVE);
}

TEST_F(HostCommandTemplateFill, TextValuesAreRefusedByThisHost)
{
    CommandTemplate tmpl = MustParse("Op /T=string:txt");
    std::vector<uint8_t> block;
    std::string error;
    // Called without a text maker, so a given string value cannot be stored. An omitted string
    // keyword still fills a full-size block.
    EXPECT_EQ(FillParameterBlock(tmpl, "Op /T=abc", LookupFakeWave, &fake, &block, &error),
              CMDTEMPLATE_ERR_UNSUPPORTED);
    EXPECT_NE(error.find("\"abc\""), std::string::npos) << error;
    EXPECT_EQ(FillParameterBlock(tmpl, "Op", LookupFakeWave, &fake, &block, &error), 0) << error;
    EXPECT_EQ(block.size(), tmpl.blockSize);
}

// A text maker that keeps every text it was given; the "handle" is the text's index plus one.
std::vector<std::string> madeTexts;
// The handle is never null, since the first text gets 1; madeTexts is global and cleared before
// each case.
void* RecordText(void*, std::string_view text)
{
    madeTexts.emplace_back(text);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(madeTexts.size()));
}

TEST_F(HostCommandTemplateFill, TextValuesAreQuotedLiteralsPassedAsTheMakersHandles)
{
    // "/P" takes one string, "/Q" is a flag, and fileName is a string positional.
    CommandTemplate tmpl = MustParse("Op /P=string:pathName /Q string:fileName");
    CmdTemplateField path{};
    CmdTemplateField file{};
    ASSERT_EQ(FindTemplateField(tmpl, "pathName", &path), 0);
    ASSERT_EQ(FindTemplateField(tmpl, "fileName", &file), 0);
    struct Case {
        const char* line;
        int32_t code;
        std::vector<std::string> texts;
    };
    // Texts are double-quoted literals taken as written: commas and slashes stay inside,
    // backslashes are not escapes, and "" gives an empty text. Each failing case here makes no
    // text.
    const Case cases[] = {
        {R"(Op /P="data" "sub dir/a, b.csv")", 0, {"data", "sub dir/a, b.csv"}},
        {R"(Op /Q "C:\x\y.txt")", 0, {R"(C:\x\y.txt)"}},
        {R"(Op "")", 0, {""}},
        {"Op /P=data", CMDTEMPLATE_ERR_SYNTAX, {}},   // a text must be quoted
        {R"(Op "a"b")", CMDTEMPLATE_ERR_SYNTAX, {}},  // one literal only
        {R"(Op "unterminated)", CMDTEMPLATE_ERR_SYNTAX, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        madeTexts.clear();
        std::vector<uint8_t> block;
        std::string error;
        EXPECT_EQ(FillParameterBlock(tmpl, c.line, LookupFakeWave, &fake, &block, &error, RecordText), c.code)
            << error;
        EXPECT_EQ(madeTexts, c.texts);
        if (c.code != 0) continue;
        uint64_t fileHandle = 0;
        std::memcpy(&fileHandle, block.data() + file.offset, 8);
        // The handle is written as 8 bytes at fileName's offset. Texts are made in line order, so
        // the positional's handle equals the count of texts made.
        EXPECT_EQ(fileHandle, madeTexts.size());  // the positional text is the last one made
    }
}

}  // namespace

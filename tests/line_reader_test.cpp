// The line reader on real files: every line ending, lines longer than the buffer, a CR that ends
// one read, and the chunk size it leaves behind. Buffers are exactly as large as the size given,
// so a write past the last byte shows under AddressSanitizer and in the guard bytes checked here.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bridge/error_codes.h"
#include "support/line_reader.h"
#include "tests/file_fixture.h"

namespace {

struct Line {
    int32_t result;
    std::string text;
};

bool operator==(const Line& a, const Line& b) { return a.result == b.result && a.text == b.text; }

std::ostream& operator<<(std::ostream& out, const Line& line)
{
    return out << "{" << line.result << ", \"" << line.text << "\"}";
}

constexpr size_t GUARD_BYTES = 16;
constexpr char GUARD = '\x5A';

class LineReaderTest : public FileTest {
protected:
    void SetUp() override
    {
        FileTest::SetUp();
        lineChunkSize = LINE_CHUNK_INITIAL;
    }

    void TearDown() override
    {
        if (file) ZEKFileClose(file);
        lineChunkSize = LINE_CHUNK_INITIAL;
        FileTest::TearDown();
    }

    void Open(const std::string& bytes)
    {
        if (file) ZEKFileClose(file);
        file = nullptr;
        ASSERT_EQ(ZEKFileOpen(WriteFile("lines", bytes).c_str(), 0, &file), 0);
    }

    // One call with a buffer of `size` bytes followed by guard bytes that must stay untouched.
    Line Read(uint32_t size)
    {
        std::vector<char> buffer(size + GUARD_BYTES, GUARD);
        uint32_t length = 0xFFFFFFFFu;
        int32_t result = ZEKFileReadLine(file, buffer.data(), size, &length);
        for (size_t i = size; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], GUARD) << "written past the buffer";
        EXPECT_EQ(length, std::strlen(buffer.data()));
        return {result, std::string(buffer.data(), length)};
    }

    // Reads until 610 or `limit` calls and returns every call's outcome, the 610 included.
    std::vector<Line> ReadAll(uint32_t size, size_t limit = 100)
    {
        std::vector<Line> lines;
        while (lines.size() < limit) {
            lines.push_back(Read(size));
            if (lines.back().result == ERR_FILE_END) break;
        }
        return lines;
    }

    FileRef file = nullptr;
};

const Line END{ERR_FILE_END, ""};

TEST_F(LineReaderTest, LineEndings)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<Line> lines;
    } cases[] = {
        {"LF", "one\ntwo\n", {{0, "one"}, {0, "two"}, END}},
        {"CR", "one\rtwo\r", {{0, "one"}, {0, "two"}, END}},
        {"CR LF", "one\r\ntwo\r\n", {{0, "one"}, {0, "two"}, END}},
        {"LF CR gives an empty line", "one\n\rtwo\n", {{0, "one"}, {0, ""}, {0, "two"}, END}},
        {"mixed", "a\rb\r\nc\nd", {{0, "a"}, {0, "b"}, {0, "c"}, {0, "d"}, END}},
        {"last line without terminator", "one\ntwo", {{0, "one"}, {0, "two"}, END}},
        {"file ends between CR and LF", "one\r", {{0, "one"}, END}},
        {"empty lines", "\n\r\n\r", {{0, ""}, {0, ""}, {0, ""}, END}},
        {"empty file", "", {END}},
    };
    for (const Case& c : cases) {
        Open(c.bytes);
        EXPECT_EQ(ReadAll(100), c.lines) << c.what;
    }
}

TEST_F(LineReaderTest, BufferOfFourWalksThroughALongLine)
{
    Open("abcdef\n");
    std::vector<Line> expected = {{ERR_LINE_TOO_LONG, "abc"}, {ERR_LINE_TOO_LONG, "def"}, {0, ""}, END};
    EXPECT_EQ(ReadAll(4), expected);
}

TEST_F(LineReaderTest, BufferOfOneGives60AtOnceAndReadsNothing)
{
    Open("abc\n");
    EXPECT_EQ(Read(1), (Line{ERR_LINE_TOO_LONG, ""}));
    int64_t position = -1;
    EXPECT_EQ(ZEKFileTell64(file, &position), 0);
    EXPECT_EQ(position, 0);
    char untouched = GUARD;
    EXPECT_EQ(ZEKFileReadLine(file, &untouched, 0, nullptr), ERR_LINE_TOO_LONG)
        << "a size of 0 writes nothing";
    EXPECT_EQ(untouched, GUARD);
}

// A CR as the last byte of a read looks at the next byte of the file: LF belongs to the line's
// end, anything else starts the next line. A chunk size of 3 makes the CR end the first read.
TEST_F(LineReaderTest, ACarriageReturnAtTheEndOfARead)
{
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t size;
        std::vector<Line> lines;
    } cases[] = {
        {"then LF", "ab\r\ncd\n", 100, {{0, "ab"}, {0, "cd"}, END}},
        {"then another byte", "ab\rcd\n", 100, {{0, "ab"}, {0, "cd"}, END}},
        {"then the end", "ab\r", 100, {{0, "ab"}, END}},
        {"then LF, the buffer full", "ab\r\nx", 4, {{0, "ab"}, {0, "x"}, END}},
        {"split from its LF by a full buffer",
         "abc\r\nx",
         4,
         {{ERR_LINE_TOO_LONG, "abc"}, {0, ""}, {0, "x"}, END}},
    };
    for (const Case& c : cases) {
        Open(c.bytes);
        lineChunkSize = 3;
        EXPECT_EQ(ReadAll(c.size), c.lines) << c.what;
    }
}

TEST_F(LineReaderTest, ChunkSizeFollowsTheLastLine)
{
    Open("\nsixteen bytes...\n" + std::string(50, 'x') + "\nend");
    EXPECT_EQ(Read(100), (Line{0, ""}));
    EXPECT_EQ(lineChunkSize, 10u);
    EXPECT_EQ(Read(100), (Line{0, "sixteen bytes..."}));
    EXPECT_EQ(lineChunkSize, 26u);
    EXPECT_EQ(Read(20).result, ERR_LINE_TOO_LONG);
    EXPECT_EQ(lineChunkSize, 26u) << "a line that does not fit leaves it alone";
    EXPECT_EQ(Read(100), (Line{0, std::string(31, 'x')}));
    EXPECT_EQ(lineChunkSize, 41u);
    EXPECT_EQ(Read(100), (Line{0, "end"}));
    EXPECT_EQ(lineChunkSize, 13u) << "a last line without terminator counts too";
    EXPECT_EQ(Read(100), END);
    EXPECT_EQ(lineChunkSize, 13u);
}

// What a large chunk reads past a short line goes back to the stream in full: from the stream's
// buffer, or by a seek when the read went around the buffer (a chunk larger than the buffer).
TEST_F(LineReaderTest, LongSurplusAfterAShortLine)
{
    std::string second(20000, 'b');
    for (uint32_t chunk : {2000u, 100000u}) {
        Open("a\n" + second + "\r\nc\rd");
        lineChunkSize = chunk;
        EXPECT_EQ(ReadAll(200000), (std::vector<Line>{{0, "a"}, {0, second}, {0, "c"}, {0, "d"}, END}))
            << "chunk " << chunk;
    }
}

// One enormous line read through a small buffer comes back whole, piece by piece.
TEST_F(LineReaderTest, OneEnormousLine)
{
    std::string line;
    for (int i = 0; line.size() < (1u << 20); ++i) line += std::to_string(i) + ",";
    Open(line + "\r\nnext");
    std::string joined;
    Line piece;
    do {
        piece = Read(1000);
        joined += piece.text;
    } while (piece.result == ERR_LINE_TOO_LONG);
    EXPECT_EQ(piece.result, 0);
    EXPECT_EQ(joined, line);
    EXPECT_EQ(Read(1000), (Line{0, "next"}));
}

TEST_F(LineReaderTest, ReadErrorsPassThrough)
{
    ASSERT_EQ(ZEKFileOpen(Path("out").c_str(), 1, &file), 0);
    EXPECT_EQ(Read(10), (Line{ERR_FILE_READ, ""}));
}

// The reader steps back over the stream's buffer when it has read past a line. Whatever buffer
// the stream has, each line is the one a plain split gives, the position after it is just past
// its terminator (just past the 255 bytes delivered after a 60), and reads and seeks between
// lines see the same bytes and positions.
TEST_F(LineReaderTest, EveryStreamBufferGivesTheLinesAndPositionsOfAPlainSplit)
{
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"alpha", "\n"},
        {"beta", "\r\n"},
        {"", "\r"},
        {"gamma", "\r"},
        {std::string(300, 'x'), "\r\n"},
        {"delta", "\n"},
        {"", "\r\n"},
        {"epsilon", "\r"},
        {"z", "\n"},
        {"last", ""},
    };
    struct Expected {
        Line line;
        int64_t positionAfter;
    };
    std::string bytes;
    std::vector<Expected> expected;
    for (const auto& [text, end] : parts) {
        const auto start = static_cast<int64_t>(bytes.size());
        bytes += text + end;
        if (text.size() > 255) expected.push_back({{ERR_LINE_TOO_LONG, text.substr(0, 255)}, start + 255});
        expected.push_back(
            {{0, text.size() > 255 ? text.substr(255) : text}, static_cast<int64_t>(bytes.size())});
    }
    const std::string path = WriteFile("mixed", bytes);
    for (size_t bufferBytes : {size_t{0}, size_t{7}, size_t{64}, size_t{500}, size_t{4096}, size_t{65536}}) {
        SCOPED_TRACE("stream buffer " + std::to_string(bufferBytes));
        lineChunkSize = LINE_CHUNK_INITIAL;
        std::vector<char> streamBuffer(bufferBytes + 1);
        ASSERT_EQ(ZEKFileOpen(path.c_str(), 0, &file), 0);
        ASSERT_EQ(std::setvbuf(file, bufferBytes ? streamBuffer.data() : nullptr,
                               bufferBytes ? _IOFBF : _IONBF, bufferBytes),
                  0);
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i));
            EXPECT_EQ(Read(256), expected[i].line);
            int64_t position = -1;
            ASSERT_EQ(ZEKFileTell64(file, &position), 0);
            EXPECT_EQ(position, expected[i].positionAfter);
            if (i % 2 == 0 && position < static_cast<int64_t>(bytes.size())) {
                char next = 0;
                uint32_t got = 0;
                EXPECT_EQ(ZEKFileReadSome(file, 1, &next, &got), 0);
                EXPECT_EQ(got, 1u);
                EXPECT_EQ(next, bytes[static_cast<size_t>(position)]);
                ASSERT_EQ(ZEKFileSeekTo64(file, position), 0);
            }
        }
        EXPECT_EQ(Read(256), END);
        EXPECT_EQ(ZEKFileClose(file), 0);  // before its buffer goes
        file = nullptr;
    }
}

}  // namespace

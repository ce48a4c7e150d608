// File streams over real PhysFS on a temporary write directory, direct and cached.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <physfs.h>

#include "core/binarytree.h"
#include "core/filestream.h"
#include "core/resourcemanager.h"
#include "support/failure.h"
#include "support/filesizelimit.h"
#include "support/vfsfixture.h"

namespace {

using qvtest::failure;

// Decides whether the streams of FileStreamTest get a cache() call right after they are created or
// opened. Each TEST_P below runs once per value, so both ways must give the same bytes and
// results, except where a test asks cached().
enum class Mode {
    Direct,
    Cached
};

std::string modeName(const testing::TestParamInfo<Mode>& info)
{
    return info.param == Mode::Direct ? "Direct" : "Cached";
}

class TempWriteDir : public qvtest::VfsFixture {
protected:
    // False here, so suites that use this fixture directly get direct streams and call cache()
    // themselves; FileStreamTest overrides it with its parameter.
    virtual bool cached() const { return false; }

    FileStreamPtr create(const std::string& name)
    {
        FileStreamPtr f = g_resources.createFile(name);
        if(cached())
            f->cache();
        return f;
    }
    FileStreamPtr open(const std::string& name)
    {
        FileStreamPtr f = g_resources.openFile(name);
        if(cached())
            f->cache();
        return f;
    }
    void put(const std::string& name, const std::vector<uint8_t>& bytes) { write(name, {bytes.begin(), bytes.end()}); }
    std::vector<uint8_t> bytesOnDisk(const std::string& name)
    {
        const std::string bytes = read(name);
        return {bytes.begin(), bytes.end()};
    }
    // Direct failures come from PhysFS and carry its error text after our own.
    void expectFailure(const std::string& message, const std::string& expected)
    {
        // Searching with rfind from position 0 can match only at the start, so this is a prefix
        // test and the PhysFS text after the colon may be anything.
        if(cached())
            EXPECT_EQ(message, expected);
        else
            EXPECT_TRUE(message.rfind(expected + ": ", 0) == 0) << message;
    }
};

class FileStreamTest : public TempWriteDir, public testing::WithParamInterface<Mode> {
protected:
    bool cached() const override { return GetParam() == Mode::Cached; }
};

TEST_P(FileStreamTest, EveryWidthAndStringRoundTrips)
{
    // The longest string getString() accepts in these tests; a stored length of 8192 is refused as
    // too big further down.
    const std::string longest(8191, 'x');
    FileStreamPtr out = create("values.bin");
    out->addU8(0xAB);
    out->add8(-2);
    out->addU16(0xBEEF);
    out->addU32(0xDEADBEEF);
    out->add32(-123456789);
    out->addString("");
    // The escape ends at the first 'l', which is no hex digit, so this is five bytes, one of them
    // outside ASCII, and they must come back unchanged.
    out->addString("h\xE9llo");
    out->addString(longest);
    out->write("raw", 3);
    out->flush();
    out->close();

    // Little-endian on disk, read independently of the stream.
    std::vector<uint8_t> disk = bytesOnDisk("values.bin");
    // Each string carries a two-byte length, so the empty one takes 2 bytes and the five-byte one
    // 7, while write() adds no length to "raw". The numbers take 12 bytes and the total is 8217.
    ASSERT_EQ(disk.size(), 1u + 1 + 2 + 4 + 4 + 2 + 2 + 5 + 2 + 8191 + 3);
    // The 12 bytes of the five numbers: -2 is stored as FE, and -123456789, which is F8A432EB in
    // two's complement, as EB 32 A4 F8.
    EXPECT_EQ(std::vector<uint8_t>(disk.begin(), disk.begin() + 12),
              (std::vector<uint8_t>{0xAB, 0xFE, 0xEF, 0xBE, 0xEF, 0xBE, 0xAD, 0xDE, 0xEB, 0x32, 0xA4, 0xF8}));

    FileStreamPtr in = open("/values.bin");
    EXPECT_EQ(in->size(), disk.size());
    EXPECT_EQ(in->getU8(), 0xAB);
    // getU8() gives the stored FE as 254; the cast brings back -2.
    EXPECT_EQ(static_cast<int8_t>(in->getU8()), -2);
    EXPECT_EQ(in->getU16(), 0xBEEF);
    EXPECT_EQ(in->getU32(), 0xDEADBEEFu);
    EXPECT_EQ(in->get32(), -123456789);
    EXPECT_EQ(in->getString(), "");
    EXPECT_EQ(in->getString(), "h\xE9llo");
    EXPECT_EQ(in->getString(), longest);
    // Zero-filled, so the three bytes read are followed by the terminator that the string
    // comparison needs.
    char raw[4] = {};
    EXPECT_EQ(in->read(raw, 1, 3), 3);
    EXPECT_STREQ(raw, "raw");
    EXPECT_EQ(in->tell(), disk.size());
}

TEST_P(FileStreamTest, SignedReadsAndSeekBounds)
{
    put("s.bin", {0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    FileStreamPtr in = open("s.bin");
    // The bytes 00 80 00 00 are 0x8000, which would come out negative if the sign were taken from
    // the low 16 bits.
    EXPECT_EQ(in->get32(), 32768);
    EXPECT_EQ(in->get32(), -1);
    // The file has 8 bytes, so 8 is the end position and still a valid target; 9 is the first one
    // beyond it.
    in->seek(8);
    EXPECT_EQ(in->tell(), 8u);
    in->seek(2);
    EXPECT_EQ(in->getU16(), 0u);
    if(cached()) {
        EXPECT_EQ(failure([&] { in->seek(9); }), "in file '/s.bin': seek failed");
    }
}

TEST_P(FileStreamTest, ReadsPastTheEndFailAndKeepThePosition)
{
    struct Case {
        std::vector<uint8_t> bytes;
        std::string expected;
        std::function<void(FileStream&)> read;
    };
    const std::string readFailed = "in file '/short.bin': read failed";
    // The string cases cover a length of 5 with two bytes behind it, a length field cut to one
    // byte, and 00 20, which is 8192 and over the limit whatever follows.
    const std::vector<Case> cases = {
        {{}, readFailed, [](FileStream& f) { f.getU8(); }},
        {{1}, readFailed, [](FileStream& f) { f.getU16(); }},
        {{1, 2, 3}, readFailed, [](FileStream& f) { f.getU32(); }},
        {{1, 2, 3}, readFailed, [](FileStream& f) { f.get32(); }},
        {{5, 0, 'a', 'b'}, readFailed, [](FileStream& f) { f.getString(); }},
        {{1}, readFailed, [](FileStream& f) { f.getString(); }},
        {{0x00, 0x20, 'a'},
         "in file '/short.bin': read failed because string is too big",
         [](FileStream& f) { f.getString(); }},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bytes " << c.bytes.size() << ", " << c.expected);
        std::vector<uint8_t> bytes = c.bytes;
        // An extra leading byte, read first, puts the position at 1, so a failed read that went
        // back to 0 instead of where it began would be noticed.
        bytes.insert(bytes.begin(), 0x7A);
        put("short.bin", bytes);
        FileStreamPtr in = open("short.bin");
        EXPECT_EQ(in->getU8(), 0x7A);
        std::string message = failure([&] { c.read(*in); });
        // The stream itself rejects the length, so no PhysFS text follows and both modes give
        // exactly this message.
        if(c.expected.find("too big") != std::string::npos)
            EXPECT_EQ(message, c.expected);
        else
            expectFailure(message, c.expected);
        // For strings this means the length is given back too: after 05 00 the position would be
        // 3, yet it must return to 1.
        EXPECT_EQ(in->tell(), 1u);
    }
}

TEST_P(FileStreamTest, StringLengthLimits)
{
    const std::string longest(8191, 'y');
    FileStreamPtr out = create("str.bin");
    out->addString(longest);
    // 0xFFFF is the largest length two bytes can hold, so writing accepts strings that getString()
    // refuses; one byte more fails on writing.
    out->addString(std::string(0xFFFF, 'z'));
    EXPECT_EQ(failure([&] { out->addString(std::string(0x10000, 'z')); }), "in file 'str.bin': too long string");
    out->flush();
    out->close();
    // Only the two accepted strings are on disk, so the refused one left not even its length
    // behind.
    EXPECT_EQ(bytesOnDisk("str.bin").size(), 2u + 8191 + 2 + 0xFFFF);

    FileStreamPtr in = open("str.bin");
    EXPECT_EQ(in->getString(), longest);
    EXPECT_EQ(failure([&] { in->getString(); }), "in file '/str.bin': read failed because string is too big");
}

TEST_P(FileStreamTest, ReadCountsWholeObjectsOnly)
{
    put("blocks.bin", {1, 2, 3, 4, 5, 6, 7});
    FileStreamPtr in = open("blocks.bin");
    uint8_t buffer[8] = {};
    // Seven bytes hold two whole objects of 3, so the result is 2, not 5 or a byte count, and the
    // position stops at 6 with the last byte unread.
    EXPECT_EQ(in->read(buffer, 3, 5), 2);
    EXPECT_EQ(in->tell(), 6u);
    EXPECT_EQ(in->read(buffer, 3, 1), 0);
    EXPECT_EQ(in->tell(), 6u);
    EXPECT_EQ(in->getU8(), 7);
}

TEST_P(FileStreamTest, NotWriteableAndBadNodeStart)
{
    put("r.bin", {0x41});
    FileStreamPtr in = open("r.bin");
    EXPECT_EQ(failure([&] { in->flush(); }), "in file '/r.bin': filestream is not writeable");
    // The failed flush() moved nothing, so the node start is read from the first byte, 0x41, which
    // the message shows as 65.
    EXPECT_EQ(failure([&] { in->getBinaryTree(); }), "failed to read node start (getBinaryTree): 65");
}

TEST_P(FileStreamTest, FullDiskIsReported)
{
    FileStreamPtr out = create("full.bin");
    const std::string block(64, 'x');
    std::string message;
    {
        qvtest::FileSizeLimit limit(16);
        // Both calls are inside because the modes report the failure differently: a direct stream
        // as a failed write, a cached one as a failed flush write.
        message = failure([&] {
            out->write(block.data(), block.size());
            out->flush();
        });
    }
    const std::string expected =
        cached() ? "in file 'full.bin': flush write failed: " : "in file 'full.bin': write failed: ";
    EXPECT_TRUE(message.rfind(expected, 0) == 0) << message;
    out->close();
}

TEST_P(FileStreamTest, ClosedStreamRefusesWork)
{
    put("c.bin", {1, 2, 3});
    FileStreamPtr in = open("c.bin");
    in->close();
    // Any error text will do here, as long as something is thrown; closing a second time must not
    // throw.
    EXPECT_NE(failure([&] { in->getU8(); }), "no exception");
    in->close();
}

using DirectStreamTest = TempWriteDir;

TEST_F(DirectStreamTest, FailuresSayWhyInTheFileSystemsWords)
{
    put("d.bin", {1});
    // Asked from PhysFS rather than spelled out, so the test does not depend on its wording.
    const std::string pastEnd = PHYSFS_getErrorByCode(PHYSFS_ERR_PAST_EOF);
    const std::string forReading = PHYSFS_getErrorByCode(PHYSFS_ERR_OPEN_FOR_READING);
    struct Case {
        bool closed;
        std::function<void(FileStream&)> operation;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {false, [](FileStream& f) { f.getU16(); }, "read failed: " + pastEnd},
        {false, [](FileStream& f) { f.getString(); }, "read failed: " + pastEnd},
        {false, [](FileStream& f) { f.addU8(1); }, "write failed: " + forReading},
        // A closed stream has no handle to ask; it says so.
        {true, [](FileStream& f) { f.getU8(); }, "read failed: file is closed"},
        {true, [](FileStream& f) { f.seek(0); }, "seek failed: file is closed"},
        {true, [](FileStream& f) { f.size(); }, "size failed: file is closed"},
        {true, [](FileStream& f) { f.tell(); }, "tell failed: file is closed"},
        {true, [](FileStream& f) { f.write("x", 1); }, "write failed: file is closed"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        FileStreamPtr in = g_resources.openFile("d.bin");
        // An open stream first reads the only byte, so the getU16() and getString() cases start at
        // the end of the file.
        if(c.closed)
            in->close();
        else
            EXPECT_EQ(in->getU8(), 1);
        EXPECT_EQ(failure([&] { c.operation(*in); }), "in file '/d.bin': " + c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FileStreamTest, testing::Values(Mode::Direct, Mode::Cached), modeName);

using CachedWriteTest = TempWriteDir;

TEST_F(CachedWriteTest, EveryWriteGoesAtThePosition)
{
    FileStreamPtr out = g_resources.createFile("pos.bin");
    out->cache();
    out->addU16(0x0201);
    out->addU8(0x03);
    out->addU16(0x0504);
    EXPECT_EQ(out->size(), 5u);
    // Going back overwrites in place: 01 02 03 04 05 becomes 01 AA BB 04 05. The four bytes
    // written at 4 then replace the 05 and extend the size from 5 to 8.
    out->seek(1);
    out->addU8(0xAA);
    out->addU8(0xBB);
    out->seek(4);
    out->addU32(0xFFEEDDCC);
    EXPECT_EQ(out->tell(), 8u);
    out->flush();
    out->close();
    EXPECT_EQ(bytesOnDisk("pos.bin"), (std::vector<uint8_t>{0x01, 0xAA, 0xBB, 0x04, 0xCC, 0xDD, 0xEE, 0xFF}));
}

TEST_F(CachedWriteTest, GrowsPastManyDoublings)
{
    FileStreamPtr out = g_resources.createFile("big.bin");
    out->cache();
    for(uint32_t i = 0; i < 100000; ++i)
        out->addU32(i);
    out->flush();
    out->close();
    FileStreamPtr in = g_resources.openFile("big.bin");
    in->cache();
    ASSERT_EQ(in->size(), 400000u);
    // The last of the 100000 four-byte values starts at 399996, so reading it shows that the end
    // of the data survived the growth.
    in->seek(4 * 99999);
    EXPECT_EQ(in->getU32(), 99999u);
}

TEST_F(CachedWriteTest, CacheKeepsTheReadPosition)
{
    put("p.bin", {1, 2, 3, 4});
    FileStreamPtr in = g_resources.openFile("p.bin");
    EXPECT_EQ(in->getU8(), 1);
    // Called after one byte was read: the cached stream must go on at position 1 and give 2, not
    // start over with 1.
    in->cache();
    EXPECT_EQ(in->tell(), 1u);
    EXPECT_EQ(in->getU8(), 2);
}

} // namespace

// Little-endian bytes built by hand, and a memory stream over them, for the readers of the world's files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/filestream.h"

namespace qvtest {

struct ByteWriter {
    std::string bytes;

    ByteWriter& u8(unsigned v)
    {
        bytes.push_back(char(v & 0xFF));
        return *this;
    }
    ByteWriter& u16(unsigned v) { return u8(v).u8(v >> 8); }
    ByteWriter& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    ByteWriter& str(const std::string& s)
    {
        u16(unsigned(s.size()));
        bytes += s;
        return *this;
    }
    ByteWriter& raw(const std::string& s)
    {
        bytes += s;
        return *this;
    }
};

// A stream held only in memory, positioned at its start; also takes writes.
inline FileStreamPtr memoryStream(const std::string& bytes = std::string())
{
    FileStreamPtr stream(new FileStream("memory", nullptr, true));
    stream->cache();
    if(!bytes.empty())
        stream->write(bytes.data(), uint32_t(bytes.size()));
    stream->seek(0);
    return stream;
}

// Everything written to a memory stream.
inline std::string streamBytes(const FileStreamPtr& stream)
{
    const uint32_t position = stream->tell();
    std::string out(stream->size(), '\0');
    stream->seek(0);
    stream->read(out.data(), 1, uint32_t(out.size()));
    stream->seek(position);
    return out;
}

// The animator's part of a dat entry.
struct AnimatorBytes {
    bool async = false;
    int32_t loopCount = 0;
    int startPhase = 0;
    std::vector<std::pair<uint32_t, uint32_t>> durations;

    void writeTo(ByteWriter& out) const
    {
        out.u8(async ? 0 : 1).u32(uint32_t(loopCount)).u8(unsigned(startPhase));
        for(auto [minimum, maximum] : durations)
            out.u32(minimum).u32(maximum);
    }
};

} // namespace qvtest

// The minimap's QVMM file: a header, then the seen blocks, each one zlib-compressed record.
#include "world/minimap.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "core/filestream.h"
#include "core/logger.h"
#include "core/resourcemanager.h"
#include "stdext/exception.h"
#include "stdext/format.h"

namespace {

// Writes the seen blocks to a file and reads them back into the same block maps that drawing uses.
// Each record holds the first square, floor, compressed length and data, and a floor out of range
// ends the list. Loading adds to the minimap: a block in the file replaces the one in memory
// whole, and other blocks stay.
constexpr uint8_t Signature[4] = {'Q', 'V', 'M', 'M'};
constexpr uint16_t Version = 1;
constexpr uint8_t EndFloor = 255;

// The file's block position: its first square.
struct BlockOrigin {
    uint16_t x, y;
};

// Reverses blockIndex: 31759 gives x = 15 * 64 = 960 and y = 31 * 64 = 1984.
BlockOrigin originOf(uint32_t index)
{
    return {static_cast<uint16_t>(index % 1024 * MinimapBlock::Side),
            static_cast<uint16_t>(index / 1024 * MinimapBlock::Side)};
}

} // namespace

bool Minimap::loadQvmm(const std::string& fileName)
{
    try {
        const FileStreamPtr in = g_resources.openFile(fileName);
        in->cache();

        uint8_t signature[4];
        if(in->read(signature, 1, 4) != 4 || !std::equal(signature, signature + 4, Signature))
            stdext::throw_exception("invalid QVMM file");
        const uint16_t dataStart = in->getU16();
        if(in->getU16() != Version)
            stdext::throw_exception("QVMM version not supported");
        // This number and the text are read and dropped; the seek to dataStart decides where the
        // blocks begin.
        in->getU32();
        in->getString();
        in->seek(dataStart);

        const uLong bound = compressBound(MinimapBlock::ByteCount);
        std::vector<uint8_t> compressed;
        std::vector<uint8_t> tiles(MinimapBlock::ByteCount);
        for(;;) {
            const uint16_t x = in->getU16();
            const uint16_t y = in->getU16();
            const uint8_t z = in->getU8();
            // EndFloor is one such value. The test also guards the index into m_blocks.
            if(z >= Floors)
                break;
            // Checked before any byte is read: the length is the file's word only.
            const uint16_t length = in->getU16();
            // Stopping here keeps the blocks read so far and still counts as success, as does a
            // record that fails to decompress. A record cut short throws and returns false, though
            // earlier blocks remain.
            if(length > bound)
                break;
            compressed.resize(length);
            if(length > 0 && in->read(compressed.data(), 1, length) != length)
                stdext::throw_exception("unexpected end of file");
            // Holds the buffer's capacity on entry and the real size afterwards, so it is set anew
            // for each record.
            uLongf tilesLength = MinimapBlock::ByteCount;
            if(uncompress(tiles.data(), &tilesLength, compressed.data(), length) != Z_OK ||
               tilesLength != MinimapBlock::ByteCount)
                break;
            MinimapBlock& block = m_blocks[z][blockIndex(x, y)];
            block.setBytes(tiles.data());
            // Marks the block for the next save, or it would be lost from the file.
            block.justSaw();
        }
        in->close();
        return true;
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("failed to load QVMM minimap: %s", e.what()));
        return false;
    }
}

void Minimap::saveQvmm(const std::string& fileName)
{
    try {
        const FileStreamPtr out = g_resources.createFile(fileName);
        out->cache();

        out->write(Signature, 4);
        // Holds the place of the data offset, which is known once the header is written and is
        // filled in at byte 4 below.
        out->addU16(0);
        out->addU16(Version);
        out->addU32(0);
        out->addString("QVMM 1.0");
        const uint32_t dataStart = out->tell();
        out->seek(4);
        out->addU16(static_cast<uint16_t>(dataStart));
        out->seek(dataStart);

        std::vector<uint8_t> compressed(compressBound(MinimapBlock::ByteCount));
        std::vector<uint32_t> indices;
        for(int z = 0; z < Floors; ++z) {
            // By index, so that equal minimaps give equal files.
            indices.clear();
            for(const auto& [index, block] : m_blocks[z])
                if(block.wasSeen())
                    indices.push_back(index);
            std::sort(indices.begin(), indices.end());
            for(const uint32_t index : indices) {
                // compress2 overwrites this with the compressed size, so each block starts again
                // from the full capacity.
                uLongf length = compressed.size();
                if(compress2(compressed.data(), &length, m_blocks[z].at(index).bytes(), MinimapBlock::ByteCount, 3) !=
                   Z_OK)
                    stdext::throw_exception("unable to compress a minimap block");
                const BlockOrigin origin = originOf(index);
                out->addU16(origin.x);
                out->addU16(origin.y);
                out->addU8(static_cast<uint8_t>(z));
                out->addU16(static_cast<uint16_t>(length));
                out->write(compressed.data(), static_cast<uint32_t>(length));
            }
        }
        // The loader stops at the floor, so no length follows it.
        out->addU16(65535);
        out->addU16(65535);
        out->addU8(EndFloor);
        out->flush();
        out->close();
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("failed to save QVMM minimap: %s", e.what()));
    }
}

// The sprite file: the 32 x 32 pictures thing types are put together from, decoded on request.
#include "world/spritemanager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/filestream.h"
#include "core/logger.h"
#include "core/resourcemanager.h"
#include "image/image.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "stdext/endian.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "world/gamefeatures.h"

// Reads the file into m_data and checks only its header and offset table, so a damaged record
// shows up when that sprite is decoded or saved. Requests go from id to table entry to record,
// whose runs are expanded into a new image. The helpers report damage by throwing, and the public
// methods turn that into a log line. The feature for wide sprite ids must be set before loading,
// and the one for alpha before decoding, since each is read at that moment.
bool SpriteManager::loadSpr(std::string file)
{
    // Reset first, so a failed load leaves the manager unloaded even if another file was loaded
    // before.
    m_loaded = false;
    m_signature = 0;
    m_spritesCount = 0;
    try {
        file = g_resources.guessFilePath(file, "spr");
        FileStreamPtr stream = g_resources.openFile(file);
        std::vector<uint8_t> data(stream->size());
        if(stream->read(data.data(), 1, static_cast<uint32_t>(data.size())) != static_cast<int>(data.size()))
            stdext::throw_exception(stdext::format("in file '%s': read failed", stream->name()));
        stream->close();

        const bool wideCount = g_features.getFeature(Qvc::GameLargeSpriteIds);
        // The header is a four-byte signature and a count of four or two bytes, so the offset
        // table starts at 8 or 6.
        const uint32_t offsetsStart = wideCount ? 8 : 6;
        if(data.size() < offsetsStart)
            stdext::throw_exception(stdext::format("in file '%s': read failed", stream->name()));
        const uint32_t signature = stdext::readULE32(data.data());
        // With a two-byte count of 1000, the file needs at least 6 + 4000 = 4006 bytes to hold the
        // table.
        const uint32_t count = wideCount ? stdext::readULE32(&data[4]) : stdext::readULE16(&data[4]);
        // Every id up to the count must find its offset in the file.
        if(count > static_cast<uint32_t>(INT32_MAX) || data.size() - offsetsStart < uint64_t{count} * 4)
            stdext::throw_exception(stdext::format("file too short for its %u sprite offsets", count));

        // Members take the new file only after the checks above have passed.
        m_data = std::move(data);
        m_fileName = stream->name();
        m_offsetsStart = offsetsStart;
        m_signature = signature;
        m_spritesCount = static_cast<int>(count);
        m_loaded = true;
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to load sprites from '%s': %s", file, e.what()));
        return false;
    }
    // Called after the state is complete, so a script handling it can already request sprites.
    g_lua.callGlobalField("g_sprites", "onLoadSpr", file);
    return true;
}

void SpriteManager::unload()
{
    m_spritesCount = 0;
    m_signature = 0;
    m_loaded = false;
    m_offsetsStart = 0;
    // Assigning a new vector gives the memory back; clear() would keep its capacity.
    m_data = std::vector<uint8_t>();
}

void SpriteManager::readFailed() const
{
    stdext::throw_exception(stdext::format("in file '%s': read failed", m_fileName));
}

// Ids count from 1, so id 3 in a file with a two-byte count is read at 6 + 2 * 4 = 14. The id must
// lie in 1..m_spritesCount, which callers ensure; the table check in loadSpr then keeps the read
// inside m_data.
uint32_t SpriteManager::recordPosition(int id) const
{
    return stdext::readULE32(&m_data[m_offsetsStart + (static_cast<uint32_t>(id) - 1) * 4]);
}

// Fills the 4096 bytes of pixels, which start zero; empty is set for an entry of 0.
void SpriteManager::decode(int id, uint8_t* pixels, bool& empty) const
{
    const uint32_t record = recordPosition(id);
    empty = record == 0;
    if(empty)
        return;

    const uint8_t* data = m_data.data();
    const std::size_t size = m_data.size();
    // Three colour-key bytes, then the size of the pixel data.
    if(record > size || size - record < 5)
        readFailed();
    const uint32_t dataSize = stdext::readULE16(data + record + 3);
    std::size_t pos = record + 5;

    const int channels = g_features.getFeature(Qvc::GameSpriteAlpha) ? 4 : 3;
    uint32_t read = 0;
    int write = 0;
    // Ends when the record's run data is used up or the picture is full. Each advance of pos is
    // checked beforehand, so pos never passes size and the unsigned subtractions cannot wrap.
    while(read < dataSize && write < spriteDataSize) {
        if(size - pos < 4)
            readFailed();
        const int transparent = stdext::readULE16(data + pos);
        const int coloured = stdext::readULE16(data + pos + 2);
        pos += 4;
        // Skipped pixels keep their zero bytes and so stay transparent. With 10 transparent and 5
        // coloured pixels, write goes from 0 to 40 and then to 60; at three channels the run takes
        // 4 + 15 = 19 bytes.
        write = std::min(spriteDataSize, write + transparent * 4);

        // Pixels past the end of the image are not read.
        const int fitting = std::min(coloured, (spriteDataSize - write) / 4);
        if(size - pos < static_cast<std::size_t>(fitting) * channels)
            readFailed();
        const uint8_t* in = data + pos;
        uint8_t* out = pixels + write;
        if(channels == 4) {
            std::memcpy(out, in, static_cast<std::size_t>(fitting) * 4);
        } else {
            // Three-channel data carries no alpha, so each stored pixel is made opaque.
            for(int i = 0; i < fitting; ++i, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
        }
        pos += static_cast<std::size_t>(fitting) * channels;
        write += fitting * 4;
        // Counts the whole run even when pos moved over fewer pixels; the two differ only once the
        // picture is full, which ends the loop.
        read += 4 + static_cast<uint32_t>(coloured) * channels;
    }
}

ImagePtr SpriteManager::getSpriteImage(int id) const
{
    // Id 0 and an unloaded manager give null without a log line.
    if(id == 0 || !m_loaded)
        return nullptr;
    try {
        // Must come before decode, because recordPosition indexes the table unchecked.
        if(id < 0 || id > m_spritesCount)
            stdext::throw_exception("invalid sprite id");
        ImagePtr image(new Image(Size(spriteSize, spriteSize)));
        bool empty = false;
        decode(id, image->getPixelData(), empty);
        if(empty)
            return nullptr;
        return image;
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to get sprite id %d: %s", id, e.what()));
        return nullptr;
    }
}

void SpriteManager::saveSpr(const std::string& fileName)
{
    try {
        if(!m_loaded)
            stdext::throw_exception("failed to save, spr is not loaded");

        // Built whole before the file is created, so a damaged record leaves no torn file.
        const bool wideCount = g_features.getFeature(Qvc::GameLargeSpriteIds);
        const uint32_t offsetsStart = wideCount ? 8 : 6;
        // The table starts zeroed, so the entry of an empty sprite is already right when the loop
        // skips it.
        std::vector<uint8_t> out(offsetsStart + static_cast<std::size_t>(m_spritesCount) * 4, 0);
        stdext::writeULE32(out.data(), m_signature);
        if(wideCount)
            stdext::writeULE32(&out[4], static_cast<uint32_t>(m_spritesCount));
        else
            stdext::writeULE16(&out[4], static_cast<uint16_t>(m_spritesCount));

        for(int id = 1; id <= m_spritesCount; ++id) {
            const uint32_t record = recordPosition(id);
            if(record == 0)
                continue;
            if(record > m_data.size() || m_data.size() - record < 5)
                readFailed();
            // Five leading bytes plus the run data: a data size of 19 makes a record of 24 bytes.
            // Records are copied still encoded.
            const std::size_t length = 5 + stdext::readULE16(&m_data[record + 3]);
            if(m_data.size() - record < length)
                readFailed();
            // Written before the insert, while out.size() is still where this record will begin.
            // With two sprites and a two-byte count, the first record lands at 6 + 8 = 14.
            stdext::writeULE32(&out[offsetsStart + (static_cast<std::size_t>(id) - 1) * 4],
                               static_cast<uint32_t>(out.size()));
            out.insert(out.end(), m_data.begin() + record, m_data.begin() + record + length);
        }

        FileStreamPtr file;
        try {
            file = g_resources.createFile(fileName);
        } catch(const stdext::exception&) {
            // Replaces the reason with a message about opening; the outer handler logs it.
            stdext::throw_exception(stdext::format("failed to open file '%s' for write", fileName));
        }
        file->write(out.data(), static_cast<uint32_t>(out.size()));
        file->flush();
        file->close();
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to save '%s': %s", fileName, e.what()));
    }
}

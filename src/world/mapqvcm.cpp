// The QVCM snapshot of the tiles the client holds, by client ids: read into the map and written from it.
#include <cstring>

#include "core/filestream.h"
#include "core/logger.h"
#include "core/resourcemanager.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "world/gamefeatures.h"
#include "world/item.h"
#include "world/map.h"
#include "world/sessionlink.h"
#include "world/thingtypemanager.h"

namespace {

// Written to each snapshot and compared for equality on reading, so raising it makes readQvcm
// refuse the files saved before.
constexpr uint16_t QvcmVersion = 1;
// Ends a tile's item list in place of an id, so no item with this id can be stored.
constexpr uint16_t EndOfTile = 65535;
// Its 8 characters are the 8 in FixedHeaderSize; a longer or shorter text must change that sum
// too.
const char* const QvcmDescription = "QVCM 1.0";

// The header's fixed fields and the two strings' lengths; the world name comes last.
constexpr uint32_t FixedHeaderSize = 4 + 2 + 2 + 4 + 2 + 8 + 4 + 2 + 2;

} // namespace

// Turns a stdext exception into a log line and false. Tiles applied before the failure stay in the
// map, since readQvcm changes it record by record.
bool Map::loadQvcm(const std::string& file)
{
    try {
        readQvcm(file);
        return true;
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("failed to load QVCM map: %s", e.what()));
        return false;
    }
}

void Map::readQvcm(const std::string& file)
{
    const FileStreamPtr in = g_resources.openFile(file);
    in->cache();
    char signature[4];
    // The size is tested first, so a file too short for the signature is refused before the read.
    if(in->size() < 4 || in->read(signature, 1, 4) != 4 || std::memcmp(signature, "QVCM", 4) != 0)
        stdext::throw_exception("invalid qvcm file");
    const uint16_t dataStart = in->getU16();
    if(in->getU16() != QvcmVersion)
        stdext::throw_exception("qvcm version not supported");
    // The fields that are not used are still read, because the dat signature lies behind them and
    // the strings vary in length.
    in->getU32();    // flags
    in->getString(); // description
    const uint32_t datSignature = in->getU32();
    in->getU16();    // client version
    in->getString(); // world name
    // A mismatch only warns. The ids are then looked up in the things now loaded, where they may
    // stand for other items.
    if(datSignature != g_things.getDatSignature())
        g_logger.warning("qvcm map loaded was created with a different dat signature");

    // Goes by the stored offset instead of the current place, so any further header bytes before
    // the data are skipped.
    in->seek(dataStart);
    while(true) {
        Position pos;
        // The list of tiles has no count: the first invalid position ends it.
        pos.x = in->getU16();
        pos.y = in->getU16();
        pos.z = in->getU8();
        if(!pos.isValid())
            break;
        // Off the map the record's items are read and dropped.
        const TilePtr tile = pos.isMapPosition() ? createTile(pos) : nullptr;
        // Counts just the items that were added, so a dropped one leaves no gap in the stack.
        int stackPos = 0;
        for(uint16_t id = in->getU16(); id != EndOfTile; id = in->getU16()) {
            const ItemPtr item = Item::create(id);
            // The count byte is read even for an item that is dropped, or the next id would be
            // read one byte off.
            item->setCount(in->getU8());
            if(tile && id != 0 && item->isValid())
                tile->addThing(item, stackPos++);
        }
        // Told once per tile, after its whole stack is in place.
        if(tile)
            notifyTileChanged(pos);
    }
    in->close();
}

void Map::saveQvcm(const std::string& file)
{
    try {
        writeQvcm(file);
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("failed to save QVCM map: %s", e.what()));
    }
}

void Map::writeQvcm(const std::string& file)
{
    const std::string worldName = SessionLink::worldName();
    // The data start is a u16: a longer header (world names come from the server) cannot be pointed past.
    const uint64_t dataStart = uint64_t(FixedHeaderSize) + worldName.size();
    // The fixed part takes 30 bytes, which leaves 65505 for the world name. The test runs before
    // createFile, so a refused save does not touch the file.
    if(dataStart > 65535)
        stdext::throw_exception("QVCM header longer than 65535 bytes");

    const FileStreamPtr out = g_resources.createFile(file);
    out->cache();
    out->write("QVCM", 4);
    // Holds the place of the data start at offset 4, filled in once the header's length is known.
    out->addU16(0);
    out->addU16(QvcmVersion);
    out->addU32(0);
    out->addString(QvcmDescription);
    out->addU32(g_things.getDatSignature());
    out->addU16(static_cast<uint16_t>(g_features.getClientVersion()));
    out->addString(worldName);
    // With a world name of 5 characters this is 35. After the patch the stream must return here,
    // or the tiles would overwrite the header.
    const uint32_t start = out->tell();
    out->seek(4);
    out->addU16(static_cast<uint16_t>(start));
    out->seek(start);

    for(int z = 0; z <= MaxZ; ++z) {
        for(const TilePtr& tile : floorTilesInOrder(z)) {
            if(tile->isEmpty())
                continue;
            // A record is 5 bytes of position, 3 for each item and 2 for the end: 13 bytes for two
            // items.
            const Position& pos = tile->getPosition();
            out->addU16(static_cast<uint16_t>(pos.x));
            out->addU16(static_cast<uint16_t>(pos.y));
            out->addU8(static_cast<uint8_t>(pos.z));
            for(const ThingPtr& thing : tile->getThings()) {
                // Creatures and other things are left out, which also makes the cast below valid.
                if(!thing->isItem())
                    continue;
                auto* item = static_cast<Item*>(thing.get());
                out->addU16(static_cast<uint16_t>(item->getId()));
                out->addU8(item->getCountOrSubType());
            }
            out->addU16(EndOfTile);
        }
    }
    // An invalid position in the layout of a tile's, at which readQvcm stops.
    out->addU16(65535);
    out->addU16(65535);
    out->addU8(255);
    out->flush();
    out->close();
}

// The QVBM file of a whole editable map: read into the map and written from it.
#include <algorithm>
#include <cstring>
#include <map>

#include "core/binarytree.h"
#include "core/logger.h"
#include "core/outputbinarytree.h"
#include "core/resourcemanager.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "stdext/string.h"
#include "world/house.h"
#include "world/housemanager.h"
#include "world/item.h"
#include "world/map.h"
#include "world/positionhash.h"
#include "world/thingtypemanager.h"
#include "world/townmanager.h"

namespace {

// Reads a QVBM file into the global map, houses and towns, and writes the map back in the same
// layout. The file is a tree of nodes: the root holds the versions and size, its map data node the
// description and companion file names, and below that come tile areas, towns and waypoints.
// Reading goes down from readQvbm through readTileArea to readTile, each taking its node's type
// byte before the fields, so the order of the reads has to match the order of the writes in
// writeQvbm. Errors are thrown as exceptions and end in the log at loadQvbm or saveQvbm.
enum QvbmNode : uint8_t {
    NodeRoot = 0,
    NodeMapData = 2,
    NodeTileArea = 4,
    NodeTile = 5,
    NodeItem = 6,
    NodeTowns = 12,
    NodeTown = 13,
    NodeHouseTile = 14,
    NodeWaypoints = 15,
    NodeWaypoint = 16
};

// These numbers overlap with the node types (13 is both a town node and the house file); the place
// of the byte tells them apart, the first of a node being its type.
enum QvbmAttr : uint8_t {
    AttrDescription = 1,
    AttrTileFlags = 3,
    AttrItem = 9,
    AttrSpawnFile = 11,
    AttrHouseFile = 13
};

// The highest version the reader accepts; the writer itself produces only 1 or 2.
constexpr uint32_t MaxQvbmVersion = 3;

// Only one of the zone flags, then the two that combine with any.
uint32_t tileFlagsOf(uint32_t value)
{
    // Protection wins over optional, and optional over hardcore: a value with protection, hardcore
    // and no-logout set gives protection and no-logout. Any other bit is dropped.
    uint32_t flags = 0;
    if(value & TILESTATE_PROTECTIONZONE)
        flags |= TILESTATE_PROTECTIONZONE;
    else if(value & TILESTATE_OPTIONALZONE)
        flags |= TILESTATE_OPTIONALZONE;
    else if(value & TILESTATE_HARDCOREZONE)
        flags |= TILESTATE_HARDCOREZONE;
    return flags | (value & (TILESTATE_NOLOGOUT | TILESTATE_REFRESH));
}

void readTile(const BinaryTreePtr& node, uint8_t type, const Position& pos)
{
    const bool houseTile = type == NodeHouseTile;
    if(houseTile) {
        // Read even for a tile off the map, since the attributes follow it in the same node.
        const uint32_t houseId = node->getU32();
        // Off the map there is only the null tile: such a tile is skipped like a plain one.
        if(pos.isMapPosition()) {
            const TilePtr& tile = g_map.getOrCreateTile(pos);
            // A house is created on the first tile that names it, and later tiles with the same id
            // join it.
            HousePtr house = g_houses.getHouse(houseId);
            if(!house) {
                house = HousePtr(new House(houseId));
                g_houses.addHouse(house);
            }
            house->setTile(tile);
        }
    }

    uint32_t flags = 0;
    // The attributes fill the rest of the node's own data. They carry no length, so an unknown one
    // can't be skipped and ends the load.
    while(node->tell() < node->size()) {
        const uint8_t attr = node->getU8();
        if(attr == AttrTileFlags)
            flags |= tileFlagsOf(node->getU32());
        else if(attr == AttrItem)
            g_map.addThing(Item::createQvb(node->getU16()), pos, -1);
        else
            stdext::throw_exception(stdext::format("invalid tile attribute %d at pos %s", attr, positionText(pos)));
    }

    for(const BinaryTreePtr& itemNode : node->getChildren()) {
        if(itemNode->getU8() != NodeItem)
            stdext::throw_exception("invalid item node");
        const ItemPtr item = Item::createQvb(itemNode->getU16());
        // Contents, to any depth the node tree allows, are the item's own to read.
        item->unserializeItem(itemNode);
        // The item has been read in full by now, so leaving it out doesn't disturb the items after
        // it.
        if(houseTile && item->isMoveable()) {
            g_logger.warning(stdext::format("Moveable item found in house: %d at pos %s - escaping...", item->getId(),
                                            positionText(pos)));
            continue;
        }
        g_map.addThing(item, pos, -1);
    }

    // Flags come last because adding the things above may be what creates the tile. If there is
    // still none, the flags are dropped. The house flag follows from the node type, as tileFlagsOf
    // doesn't let it through.
    if(const TilePtr& tile = g_map.getTile(pos)) {
        if(houseTile)
            tile->setFlag(TILESTATE_HOUSE);
        tile->setFlag(flags);
    }
}

void readTileArea(const BinaryTreePtr& area)
{
    const uint16_t baseX = area->getU16();
    const uint16_t baseY = area->getU16();
    const uint8_t z = area->getU8();
    for(const BinaryTreePtr& node : area->getChildren()) {
        const uint8_t type = node->getU8();
        if(type != NodeTile && type != NodeHouseTile)
            stdext::throw_exception(stdext::format("invalid node tile type %d", type));
        // Tiles store one-byte offsets from the area's base: base 768 and offset 232 give x =
        // 1000.
        const auto x = static_cast<uint16_t>(baseX + node->getU8());
        const auto y = static_cast<uint16_t>(baseY + node->getU8());
        readTile(node, type, Position(x, y, z));
    }
}

void readTowns(const BinaryTreePtr& towns)
{
    for(const BinaryTreePtr& node : towns->getChildren()) {
        if(node->getU8() != NodeTown)
            stdext::throw_exception("invalid town node.");
        const uint32_t id = node->getU32();
        const std::string name = node->getString();
        Position temple;
        temple.x = node->getU16();
        temple.y = node->getU16();
        temple.z = node->getU8();
        // The first town with an id is kept. The fields are read before this test, and sorting
        // waits until all towns are in.
        if(!g_towns.getTown(id))
            g_towns.addTown(TownPtr(new Town(id, name, temple)));
    }
    g_towns.sort();
}

std::string directoryOf(const std::string& file)
{
    // Keeps the slash, so a file name can be appended directly: "maps/a.qvbm" gives "maps/", and a
    // bare name gives an empty string.
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string baseNameOf(const std::string& file)
{
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

} // namespace

void Map::loadQvbm(const std::string& file)
{
    // Callers get no result, only the log entry. readQvbm fills the map as it goes, so what was
    // read before an error stays there.
    try {
        readQvbm(file);
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to load '%s': %s", file, e.what()));
    }
}

void Map::readQvbm(const std::string& file)
{
    // Items are created from their QVB ids while the tiles are read, so the item types have to be
    // loaded first.
    if(!g_things.isQvbLoaded())
        stdext::throw_exception("QVB isn't loaded yet to load a map.");
    const FileStreamPtr in = g_resources.openFile(file);
    in->cache();
    char identifier[4];
    if(in->size() < 4)
        stdext::throw_exception("Could not read file identifier");
    in->read(identifier, 1, 4);
    // Four zero bytes are accepted as well as the letters; they are what writeQvbm puts there.
    if(std::memcmp(identifier, "QVBM", 4) != 0 && std::memcmp(identifier, "\0\0\0\0", 4) != 0)
        stdext::throw_exception(
            stdext::format("Invalid file identifier detected: %s", std::string(identifier, sizeof(identifier))));

    const BinaryTreePtr root = in->getBinaryTree();
    if(root->getU8() != NodeRoot)
        stdext::throw_exception("could not read root property!");
    const uint32_t version = root->getU32();
    if(version > MaxQvbmVersion)
        stdext::throw_exception(stdext::format("Unknown QVBM version detected: %u.", version));
    setWidth(root->getU16());
    setHeight(root->getU16());
    const uint8_t major = root->getU8();
    root->seek(3);
    // A newer major version stops the load, while a newer minor one only gives a warning.
    if(major > g_things.getQvbMajorVersion())
        stdext::throw_exception(
            stdext::format("This map was saved with different QVB version. read %d what it's supposed to be: %d", major,
                           g_things.getQvbMajorVersion()));
    const uint32_t minor = root->getU32();
    if(minor > g_things.getQvbMinorVersion())
        g_logger.warning(stdext::format("This map needs an updated QVB. read %d what it's supposed to be: %d or less",
                                        minor, g_things.getQvbMinorVersion()));

    const BinaryTreeVec rootChildren = root->getChildren();
    // The test takes the type byte off the node, which leaves mapData at its first attribute. Only
    // the first child of the root is used.
    if(rootChildren.empty() || rootChildren.front()->getU8() != NodeMapData)
        stdext::throw_exception("Could not read root data node");
    const BinaryTreePtr& mapData = rootChildren.front();
    while(mapData->tell() < mapData->size()) {
        const uint8_t attr = mapData->getU8();
        // Each attribute here has a string value, so it can be read before the attribute is told
        // apart.
        const std::string value = mapData->getString();
        if(attr == AttrDescription)
            setDescription(value);
        else if(attr == AttrSpawnFile)
            setSpawnFile(directoryOf(file) + value);
        else if(attr == AttrHouseFile)
            setHouseFile(directoryOf(file) + value);
        else
            stdext::throw_exception(stdext::format("Invalid attribute '%d'", attr));
    }

    for(const BinaryTreePtr& node : mapData->getChildren()) {
        const uint8_t type = node->getU8();
        if(type == NodeTileArea)
            readTileArea(node);
        else if(type == NodeTowns)
            readTowns(node);
        else if(type == NodeWaypoints && version >= 2) {
            for(const BinaryTreePtr& waypoint : node->getChildren()) {
                if(waypoint->getU8() != NodeWaypoint)
                    stdext::throw_exception("invalid waypoint node.");
                const std::string name = waypoint->getString();
                Position pos;
                pos.x = waypoint->getU16();
                pos.y = waypoint->getU16();
                pos.z = waypoint->getU8();
                // A waypoint without a name or with an invalid position is skipped without an
                // error.
                if(pos.isValid() && !name.empty())
                    m_waypoints.emplace(pos, name);
            }
        } else
            stdext::throw_exception(stdext::format("Unknown map data node %d", type));
    }
    in->close();
}

void Map::saveQvbm(const std::string& file)
{
    try {
        writeQvbm(file);
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to save '%s': %s", file, e.what()));
    }
}

std::vector<TilePtr> Map::floorTilesInOrder(int z) const
{
    // Blocks are visited by ascending index, so the order of the saved tiles doesn't depend on how
    // the container iterates. The floor must be within 0 to MaxZ, as it isn't checked here.
    std::vector<uint32_t> indexes;
    indexes.reserve(m_tileBlocks[z].size());
    for(const auto& [index, block] : m_tileBlocks[z])
        indexes.push_back(index);
    std::sort(indexes.begin(), indexes.end());
    std::vector<TilePtr> tiles;
    for(const uint32_t index : indexes)
        for(const TilePtr& tile : m_tileBlocks[z].at(index).tiles)
            if(tile)
                tiles.push_back(tile);
    return tiles;
}

void Map::writeQvbm(const std::string& file)
{
    // Version 1 has no waypoints: with QVB major 9 they are not saved, with 10 they are.
    const uint32_t version = g_things.getQvbMajorVersion() < 10 ? 1 : 2;
    const std::string base = stdext::ends_with(file, ".qvbm") ? file.substr(0, file.rfind('.')) : std::string();
    std::string houseFile = getHouseFile();
    std::string spawnFile = getSpawnFile();
    // Defaults come from the map's name: "maps/a.qvbm" gives "maps/a-houses.xml", stored below as
    // "a-houses.xml". They are used for this file only and not set on the map.
    if(houseFile.empty())
        houseFile = base + "-houses.xml";
    if(spawnFile.empty())
        spawnFile = base + "-spawns.xml";

    const FileStreamPtr out = g_resources.createFile(file);
    out->cache();
    // The identifier, as four zero bytes.
    out->addU32(0);
    const OutputBinaryTreePtr root(new OutputBinaryTree(out));
    root->addU32(version);
    const Size size = getSize();
    root->addU16(static_cast<uint16_t>(size.width()));
    root->addU16(static_cast<uint16_t>(size.height()));
    root->addU32(g_things.getQvbMajorVersion());
    root->addU32(g_things.getQvbMinorVersion());

    root->startNode(NodeMapData);
    root->addU8(AttrDescription);
    root->addString(m_attribs.get<std::string>(MapAttrDescription));
    root->addU8(AttrSpawnFile);
    root->addString(baseNameOf(spawnFile));
    root->addU8(AttrHouseFile);
    root->addString(baseNameOf(houseFile));

    bool areaOpen = false;
    Position area;
    for(int z = 0; z <= MaxZ; ++z) {
        for(const TilePtr& tile : floorTilesInOrder(z)) {
            const Position& pos = tile->getPosition();
            // Done before the area test, so a skipped tile never opens an area.
            if(tile->isEmpty() || !pos.isValid())
                continue;
            // A new area starts when the tile lies outside the open 256 x 256 square or on another
            // floor. The same square may be opened more than once as the tiles come block by
            // block; the reader copes, because each area node carries its own base.
            if(!areaOpen || pos.x < area.x || pos.x >= area.x + 256 || pos.y < area.y || pos.y >= area.y + 256 ||
               pos.z != area.z) {
                if(areaOpen)
                    root->endNode();
                // Clearing the low byte gives the base, and the remainder modulo 256 is the tile's
                // offset: x = 1000 splits into 768 and 232.
                area = Position(pos.x & 0xFF00, pos.y & 0xFF00, pos.z);
                root->startNode(NodeTileArea);
                root->addU16(static_cast<uint16_t>(area.x));
                root->addU16(static_cast<uint16_t>(area.y));
                root->addU8(static_cast<uint8_t>(area.z));
                areaOpen = true;
            }
            const bool houseTile = tile->isHouseTile();
            root->startNode(houseTile ? NodeHouseTile : NodeTile);
            root->addU8(static_cast<uint8_t>(pos.x % 256));
            root->addU8(static_cast<uint8_t>(pos.y % 256));
            // Has to come straight after the offsets, where readTile takes it before any
            // attribute.
            if(houseTile)
                root->addU32(tile->getHouseId());
            if(tile->getFlags() != 0) {
                root->addU8(AttrTileFlags);
                // All flags are written, though readTile takes back only those tileFlagsOf lets
                // through.
                root->addU32(tile->getFlags());
            }
            const ItemPtr ground = tile->getGround();
            if(ground) {
                const stdext::packed_attribute_map& attribs = ground->getAttributes();
                // A ground that carries more than its id, contents among it, is written whole.
                const bool plain = !attribs.has(ItemAttrContainerItems) && !attribs.has(ItemAttrDepotId) &&
                                   !attribs.has(ItemAttrHouseDoorId) && !attribs.has(ItemAttrTeleDest) &&
                                   ground->getContainerItems().empty();
                // A plain ground takes just an attribute byte and its id in the tile's own data;
                // any other becomes an item node like the rest.
                if(plain) {
                    root->addU8(AttrItem);
                    root->addU16(ground->getServerId());
                } else
                    ground->serializeItem(root);
            }
            for(const ItemPtr& item : tile->getItems())
                if(item != ground)
                    item->serializeItem(root);
            root->endNode();
        }
    }
    // Areas are otherwise closed only when the next one opens, so the last is still open here. A
    // map without tiles has none to close.
    if(areaOpen)
        root->endNode();

    root->startNode(NodeTowns);
    for(const TownPtr& town : g_towns.getTowns()) {
        root->startNode(NodeTown);
        root->addU32(town->getId());
        root->addString(town->getName());
        const Position& temple = town->getPos();
        root->addPos(static_cast<uint16_t>(temple.x), static_cast<uint16_t>(temple.y), static_cast<uint8_t>(temple.z));
        root->endNode();
    }
    root->endNode();

    if(version > 1) {
        // Copied into an ordered map so that the waypoints are saved in a fixed order.
        const std::map<Position, std::string, PositionZyxOrder> waypoints(m_waypoints.begin(), m_waypoints.end());
        root->startNode(NodeWaypoints);
        for(const auto& [pos, name] : waypoints) {
            root->startNode(NodeWaypoint);
            root->addString(name);
            root->addPos(static_cast<uint16_t>(pos.x), static_cast<uint16_t>(pos.y), static_cast<uint8_t>(pos.z));
            root->endNode();
        }
        root->endNode();
    }

    // The first call closes the map data node, the second the root, which has no startNode of its
    // own in this method.
    root->endNode();
    root->endNode();
    out->flush();
    out->close();
}

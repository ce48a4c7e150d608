// The small QVB file the item fuzz targets load first: server ids 100 to 109 for client ids 100 to 109.
#pragma once

#include <cstdint>
#include <string>

#include "core/filestream.h"
#include "core/outputbinarytree.h"
#include "core/resourcemanager.h"

// writableId, when one of them, carries the writable flag (attribute 29).
inline void writeFuzzItemTypes(const std::string& fileName, int writableId = -1)
{
    FileStreamPtr out = g_resources.createFile(fileName);
    out->cache();
    out->addU32(0);
    OutputBinaryTreePtr tree(new OutputBinaryTree(out));
    tree->addU32(0);
    tree->addU8(0);
    for(uint16_t id = 100; id < 110; ++id) {
        tree->startNode(1);
        tree->addU32(0);
        tree->addU8(16);
        tree->addU16(2);
        tree->addU16(id);
        tree->addU8(17);
        tree->addU16(2);
        tree->addU16(id);
        if(id == writableId) {
            tree->addU8(29);
            tree->addU16(0);
        }
        tree->endNode();
    }
    tree->endNode();
    out->flush();
    out->close();
}

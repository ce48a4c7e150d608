// Writes a binary node-tree file, escaping every data byte.
#pragma once

#include <cstdint>
#include <string>

#include "core/filestream.h"
#include "stdext/point.h"

class OutputBinaryTree : public stdext::shared_object {
public:
    // Starts the root node, of type 0; the caller ends it, and every node it starts.
    explicit OutputBinaryTree(const FileStreamPtr& stream);

    void startNode(uint8_t type);
    void endNode();

    void addU8(uint8_t v) { write(&v, 1); }
    void addU16(uint16_t v);
    void addU32(uint32_t v);
    void addString(const std::string& v);
    void addPos(uint16_t x, uint16_t y, uint8_t z);
    void addPoint(const Point& point);

private:
    void write(const uint8_t* data, size_t size);

    FileStreamPtr m_stream;
};

using OutputBinaryTreePtr = stdext::shared_object_ptr<OutputBinaryTree>;

// A file of the virtual file system, read and written directly or through a memory copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "stdext/sharedobject.h"

// Offers one file as a stream of typed reads and writes, working either on a PhysFS handle or on
// bytes held in m_data while m_caching is set. The inline getU8 serves the memory case and leaves
// the rest to getU8Slow. One position and one size, both 32-bit, are declared for the two modes.
// The signed adders go through the unsigned ones, so both forms share one byte layout.
struct PHYSFS_File;

class FileStream;
class BinaryTree;
using FileStreamPtr = stdext::shared_object_ptr<FileStream>;
using BinaryTreePtr = stdext::shared_object_ptr<BinaryTree>;

class FileStream : public stdext::shared_object {
public:
    FileStream(const std::string& name, PHYSFS_File* handle, bool writeable);
    ~FileStream() override;

    // A copy would hold the same raw handle as the original, so streams are shared through
    // FileStreamPtr instead.
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    void cache();
    void close();
    void flush();

    int read(void* buffer, uint32_t size, uint32_t count = 1);
    void write(const void* buffer, uint32_t count);
    void seek(uint32_t position);
    uint32_t size();
    uint32_t tell();

    // With m_size 3 and m_position 2 this returns the last byte and moves to 3; the next call
    // fails the bounds test and goes to getU8Slow.
    uint8_t getU8()
    {
        // Data loaders read field by field from the memory copy; keep that case inline.
        if(m_caching && m_position < m_size)
            return m_data[m_position++];
        return getU8Slow();
    }
    uint16_t getU16();
    uint32_t getU32();
    int32_t get32();
    std::string getString();
    BinaryTreePtr getBinaryTree();

    void addU8(uint8_t v);
    // The cast keeps the bit pattern, so -1 is written as 0xFF.
    void add8(int8_t v) { addU8(static_cast<uint8_t>(v)); }
    void addU16(uint16_t v);
    void addU32(uint32_t v);
    void add32(int32_t v) { addU32(static_cast<uint32_t>(v)); }
    void addString(const std::string& v);

    const std::string& name() const { return m_name; }
    bool isWriteable() const { return m_writeable; }
    bool isCaching() const { return m_caching; }

private:
    // Node trees scan the memory copy directly.
    friend class BinaryTree;

    uint8_t getU8Slow();
    void readExact(void* buffer, uint32_t count);
    std::string readError();
    void writeCached(const void* buffer, uint32_t count);
    void requireHandle(const char* failure);
    void releaseData();
    [[noreturn]] void fail(const char* failure);
    [[noreturn]] void failWithFileSystemError(const char* failure);

    std::string m_name;
    PHYSFS_File* m_handle;
    uint32_t m_position = 0;
    bool m_writeable;
    bool m_caching = false;
    std::unique_ptr<uint8_t[]> m_data;
    uint32_t m_size = 0;
    // Defaults to 64 while m_data defaults to null, so a non-zero capacity does not prove that a
    // buffer exists.
    uint32_t m_capacity = 64;
};

// File streams: little-endian values, strings and node trees over PhysFS or a memory copy.
#include "core/filestream.h"

#include <cstring>
#include <limits>

#include <physfs.h>

#include "stdext/endian.h"
#include "stdext/exception.h"
#include "stdext/format.h"

#include "core/binarytree.h"
#include "core/logger.h"
#include "core/resourcemanager.h"

// Reads and writes typed values through one of two backings: an open PhysFS handle, or a memory
// copy once cache has been called. The typed getters and adders build on readExact and write,
// which pick the backing by m_caching, so callers see the same behaviour on both. In the memory
// copy the position never passes the size, and the bounds checks rely on that. Failures surface as
// stdext exceptions that name the file. Cached writes reach the file only through flush, which
// must come before close because close drops the memory copy.
FileStream::FileStream(const std::string& name, PHYSFS_File* handle, bool writeable)
    : m_name(name), m_handle(handle), m_writeable(writeable)
{
}

FileStream::~FileStream()
{
    // Once the file system is gone only the memory copy is left.
    if(!PHYSFS_isInit()) {
        releaseData();
        return;
    }
    // close can throw, and an exception must not leave a destructor, so the failure is only
    // logged.
    try {
        close();
    } catch(const stdext::exception& e) {
        g_logger.error(e.what());
    }
}

void FileStream::cache()
{
    // A read stream that is already cached has no handle left, so a second call ends here and
    // keeps its data and position. For a writeable stream nothing is loaded from the file.
    if(m_writeable || !m_handle) {
        // Writes collect in memory until flush; the handle stays for it.
        m_caching = true;
        return;
    }

    // Taken before the seek to 0 below, so that the caller's place survives the switch to memory.
    PHYSFS_sint64 position = PHYSFS_tell(m_handle);
    PHYSFS_sint64 length = PHYSFS_fileLength(m_handle);
    if(length < 0 || length > std::numeric_limits<uint32_t>::max() || !PHYSFS_seek(m_handle, 0))
        failWithFileSystemError("unable to read file data");

    auto size = static_cast<uint32_t>(length);
    // At least 64 bytes, so even an empty file gets a real buffer and a capacity that doubling can
    // grow.
    uint32_t capacity = std::max<uint32_t>(size, 64);
    std::unique_ptr<uint8_t[]> data(new uint8_t[capacity]);
    if(PHYSFS_readBytes(m_handle, data.get(), size) != length)
        failWithFileSystemError("unable to read file data");

    // The members change only after the full read succeeded; a failure above leaves the stream
    // uncached with its handle still open.
    m_data = std::move(data);
    m_size = size;
    m_capacity = capacity;
    m_position = position > 0 ? static_cast<uint32_t>(std::min<PHYSFS_sint64>(position, size)) : 0;
    m_caching = true;

    // Nothing was written through a read handle, so closing it cannot lose data.
    PHYSFS_close(m_handle);
    m_handle = nullptr;
}

// A failed close throws before the handle is cleared and the data released, so both are still
// there for another attempt.
void FileStream::close()
{
    if(m_handle) {
        // After the file system shut down its handles are gone with it.
        if(PHYSFS_isInit() && !PHYSFS_close(m_handle))
            failWithFileSystemError("close failed");
        m_handle = nullptr;
    }
    releaseData();
}

// m_caching stays as it was, so a cached stream then behaves as an empty one instead of asking for
// a handle.
void FileStream::releaseData()
{
    m_data.reset();
    m_size = 0;
    m_capacity = 0;
    m_position = 0;
}

void FileStream::flush()
{
    if(!m_writeable)
        fail("filestream is not writeable");
    if(!m_handle)
        return;

    // The whole copy is written from offset 0 each time, so repeated flushes rewrite the same
    // range. m_position is not touched and writing can go on where it was.
    if(m_caching) {
        if(!PHYSFS_seek(m_handle, 0))
            failWithFileSystemError("flush seek failed");
        if(PHYSFS_writeBytes(m_handle, m_data.get(), m_size) != static_cast<PHYSFS_sint64>(m_size))
            failWithFileSystemError("flush write failed");
    }
    if(!PHYSFS_flush(m_handle))
        failWithFileSystemError("flush failed");
}

// Returns the number of whole objects, which may be fewer than asked; readExact is the variant
// that throws on a short read.
int FileStream::read(void* buffer, uint32_t size, uint32_t count)
{
    if(size == 0 || count == 0)
        return 0;

    if(m_caching) {
        // With 10 bytes left and objects of 4, whole is 2: the position moves by 8 and the last 2
        // bytes stay unread. The product cannot overflow, being at most the bytes left.
        uint32_t whole = std::min(count, (m_size - m_position) / size);
        if(whole > 0)
            std::memcpy(buffer, m_data.get() + m_position, static_cast<size_t>(whole) * size);
        m_position += whole * size;
        return static_cast<int>(whole);
    }

    requireHandle("read failed");
    PHYSFS_sint64 bytes = PHYSFS_readBytes(m_handle, buffer, static_cast<PHYSFS_uint64>(size) * count);
    if(bytes < 0)
        failWithFileSystemError("read failed");
    // Only whole objects count as read; leave a torn one unread as the memory copy does.
    if(uint32_t torn = static_cast<uint64_t>(bytes) % size)
        PHYSFS_seek(m_handle, PHYSFS_tell(m_handle) - torn);
    return static_cast<int>(static_cast<uint64_t>(bytes) / size);
}

void FileStream::write(const void* buffer, uint32_t count)
{
    if(m_caching) {
        writeCached(buffer, count);
        return;
    }
    requireHandle("write failed");
    if(PHYSFS_writeBytes(m_handle, buffer, count) != static_cast<PHYSFS_sint64>(count))
        failWithFileSystemError("write failed");
}

void FileStream::writeCached(const void* buffer, uint32_t count)
{
    // Summed in 64 bits, since the 32-bit sum could wrap and pass the capacity check.
    uint64_t needed = static_cast<uint64_t>(m_position) + count;
    if(needed > std::numeric_limits<uint32_t>::max())
        fail("write failed");
    if(needed > m_capacity || !m_data) {
        // Doubling keeps repeated small appends cheap: at position 60 with capacity 64, adding 10
        // bytes needs 70 and gives 128. The final clamp to the 32-bit maximum still covers needed,
        // which was checked against the same limit.
        uint64_t capacity = m_capacity ? m_capacity : 64;
        while(capacity < needed)
            capacity *= 2;
        capacity = std::min<uint64_t>(capacity, std::numeric_limits<uint32_t>::max());
        std::unique_ptr<uint8_t[]> data(new uint8_t[capacity]);
        if(m_size > 0)
            std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = static_cast<uint32_t>(capacity);
    }
    if(count > 0)
        std::memcpy(m_data.get() + m_position, buffer, count);
    m_position += count;
    // Overwriting in the middle leaves the size alone; only a write past the end extends it.
    m_size = std::max(m_size, m_position);
}

void FileStream::seek(uint32_t position)
{
    // The end itself is a valid target, for appending; anything beyond would break the rule that
    // the position stays within the size.
    if(m_caching) {
        if(position > m_size)
            fail("seek failed");
        m_position = position;
        return;
    }
    requireHandle("seek failed");
    if(!PHYSFS_seek(m_handle, position))
        failWithFileSystemError("seek failed");
}

uint32_t FileStream::size()
{
    if(m_caching)
        return m_size;
    requireHandle("size failed");
    PHYSFS_sint64 length = PHYSFS_fileLength(m_handle);
    // PhysFS reports an unknown length as -1, which becomes 0 here.
    return length > 0 ? static_cast<uint32_t>(length) : 0;
}

uint32_t FileStream::tell()
{
    if(m_caching)
        return m_position;
    requireHandle("tell failed");
    PHYSFS_sint64 position = PHYSFS_tell(m_handle);
    return position > 0 ? static_cast<uint32_t>(position) : 0;
}

// All or nothing: on failure the position returns to where it was, so a caller can catch the
// exception and try something else.
void FileStream::readExact(void* buffer, uint32_t count)
{
    if(m_caching) {
        if(m_size - m_position < count)
            fail("read failed");
        std::memcpy(buffer, m_data.get() + m_position, count);
        m_position += count;
        return;
    }

    requireHandle("read failed");
    PHYSFS_sint64 start = PHYSFS_tell(m_handle);
    if(PHYSFS_readBytes(m_handle, buffer, count) != static_cast<PHYSFS_sint64>(count)) {
        // The error is fetched before seeking back, because the seek moves off the end of the
        // file, which readError tests for, and may set an error of its own.
        std::string error = readError();
        if(start >= 0)
            PHYSFS_seek(m_handle, start);
        stdext::throw_exception(stdext::format("in file '%s': read failed: %s", m_name, error));
    }
}

std::string FileStream::readError()
{
    // PhysFS sets no error when a read stops at the end of the file; it has a text for that case.
    PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
    if(code == PHYSFS_ERR_OK && PHYSFS_eof(m_handle))
        code = PHYSFS_ERR_PAST_EOF;
    const char* text = PHYSFS_getErrorByCode(code);
    return text ? text : "";
}

uint8_t FileStream::getU8Slow()
{
    uint8_t v;
    readExact(&v, 1);
    return v;
}

uint16_t FileStream::getU16()
{
    // Assembled from single bytes, so the result does not depend on the host's byte order: 0x34
    // 0x12 reads as 0x1234.
    uint8_t b[2];
    readExact(b, 2);
    return stdext::readULE16(b);
}

uint32_t FileStream::getU32()
{
    uint8_t b[4];
    readExact(b, 4);
    return stdext::readULE32(b);
}

int32_t FileStream::get32()
{
    return static_cast<int32_t>(getU32());
}

std::string FileStream::getString()
{
    // Remembered so that a refused or cut-off string leaves the stream in front of its length
    // prefix, not between prefix and text.
    uint32_t start = tell();
    uint16_t length = getU16();
    if(length == 0)
        return {};
    if(length >= 8192) {
        seek(start);
        fail("read failed because string is too big");
    }
    std::string s(length, '\0');
    try {
        readExact(s.data(), length);
    } catch(const stdext::exception&) {
        seek(start);
        throw;
    }
    return s;
}

BinaryTreePtr FileStream::getBinaryTree()
{
    // The marker is consumed here, so the tree starts at the byte after it; on a mismatch the byte
    // stays consumed.
    uint8_t byte = getU8();
    if(byte != BinaryTree::NodeStart)
        stdext::throw_exception(
            stdext::format("failed to read node start (getBinaryTree): %d", static_cast<int>(byte)));
    return BinaryTreePtr(new BinaryTree(FileStreamPtr(this)));
}

void FileStream::addU8(uint8_t v)
{
    write(&v, 1);
}

void FileStream::addU16(uint16_t v)
{
    uint8_t b[2];
    stdext::writeULE16(b, v);
    write(b, 2);
}

void FileStream::addU32(uint32_t v)
{
    uint8_t b[4];
    stdext::writeULE32(b, v);
    write(b, 4);
}

void FileStream::addString(const std::string& v)
{
    // The length prefix is 16 bits; a longer string would be written truncated and unreadable.
    if(v.size() > 0xFFFF)
        fail("too long string");
    addU16(static_cast<uint16_t>(v.size()));
    write(v.data(), static_cast<uint32_t>(v.size()));
}

void FileStream::requireHandle(const char* failure)
{
    // Without a handle there is no file-system error to report; say why instead.
    if(!m_handle)
        stdext::throw_exception(stdext::format("in file '%s': %s: file is closed", m_name, failure));
}

void FileStream::fail(const char* failure)
{
    stdext::throw_exception(stdext::format("in file '%s': %s", m_name, failure));
}

// For use directly after the failing call, while the last error still belongs to it; fail serves
// the cases where no file-system call failed.
void FileStream::failWithFileSystemError(const char* failure)
{
    stdext::throw_exception(stdext::format("in file '%s': %s: %s", m_name, failure, ResourceManager::lastError()));
}

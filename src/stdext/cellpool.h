// Fixed-size cells carved from blocks on a free list, for objects made by the thousand.
#pragma once

#include <cstddef>
#include <new>

namespace stdext {

// The sanitizer build takes every object from the general heap, so that a use after free is still reported.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool cell_pools_enabled = false;
#else
inline constexpr bool cell_pools_enabled = true;
#endif

// Cells of a block are handed out in address order, so objects made together sit together.
// The blocks live as long as the pool: freed cells wait for the next objects.
template<std::size_t CellSize, std::size_t CellAlign, int CellsPerBlock = 1024>
class cell_pool {
public:
    void* take()
    {
        if(!m_free) {
            auto* block = static_cast<Cell*>(::operator new(sizeof(Cell) * CellsPerBlock));
            for(int i = CellsPerBlock - 1; i >= 0; --i) {
                block[i].next = m_free;
                m_free = &block[i];
            }
        }
        Cell* cell = m_free;
        m_free = cell->next;
        return cell;
    }
    void give(void* p) noexcept
    {
        Cell* cell = static_cast<Cell*>(p);
        cell->next = m_free;
        m_free = cell;
    }

    // For a class's own operator new and delete: an object of another size (a derived class) and every
    // object of the sanitizer build take the general heap.
    void* take(std::size_t size) { return cell_pools_enabled && size == CellSize ? take() : ::operator new(size); }
    void give(void* p, std::size_t size) noexcept
    {
        if(cell_pools_enabled && size == CellSize)
            give(p);
        else
            ::operator delete(p);
    }

private:
    union Cell {
        Cell* next;
        alignas(CellAlign) unsigned char bytes[CellSize];
    };
    Cell* m_free = nullptr;
};

} // namespace stdext

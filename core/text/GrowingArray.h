#pragma once
// An array of plain values (copied as bytes) kept in one block of the C
// allocator, grown and shrunk by realloc: a large block (one the allocator
// maps on its own) is then moved by its pages, not copied, and neither its
// growth nor giving back what it reserved touches the values already in
// it. A list of millions of names read one at a time grows so without
// copying itself at each doubling and without taking fresh memory for each
// copy (what std::vector does).

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace kt {

template <typename T>
class GrowingArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowingArray() = default;
    GrowingArray(const GrowingArray& other) { assign(other); }
    GrowingArray(GrowingArray&& other) noexcept { swap(other); }
    GrowingArray& operator=(const GrowingArray& other)
    {
        if (this != &other) {
            m_size = 0;
            assign(other);
        }
        return *this;
    }
    GrowingArray& operator=(GrowingArray&& other) noexcept
    {
        GrowingArray gone(std::move(*this));
        swap(other);
        return *this;
    }
    ~GrowingArray() { std::free(m_data); }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    const T& back() const { return m_data[m_size - 1]; }

    // Room for count values in all.
    void reserve(std::size_t count)
    {
        if (count > m_capacity)
            reallocate(count);
    }
    // Makes room for count more values at the end and returns where they go
    // (their values unset).
    T* grow(std::size_t count)
    {
        if (m_size + count > m_capacity)
            reallocate(std::max(m_size + count, m_capacity + m_capacity / 2 + 16));
        T* at = m_data + m_size;
        m_size += count;
        return at;
    }
    void push_back(const T& value) { *grow(1) = value; }
    void append(const T* values, std::size_t count)
    {
        if (count > 0)
            std::memcpy(grow(count), values, count * sizeof(T));
    }
    // Keeps the first count values.
    void resize(std::size_t count)
    {
        if (count > m_size)
            grow(count - m_size);
        m_size = count;
    }
    // Gives back what is reserved beyond the values.
    void shrink_to_fit()
    {
        if (m_capacity > m_size)
            reallocate(m_size);
    }

private:
    void assign(const GrowingArray& other)
    {
        reserve(other.m_size);
        append(other.m_data, other.m_size);
    }
    void swap(GrowingArray& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }
    void reallocate(std::size_t capacity)
    {
        if (capacity == 0) {
            std::free(m_data);
            m_data = nullptr;
            m_capacity = 0;
            return;
        }
        void* moved = std::realloc(m_data, capacity * sizeof(T));
        if (!moved)
            throw std::bad_alloc();
        m_data = static_cast<T*>(moved);
        m_capacity = capacity;
    }

    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace kt

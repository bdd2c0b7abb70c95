#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

// A growing array kept in chunks of 2^ChunkBits elements. Appending never moves what is
// already stored, so a long run grows without copying and never holds its old and new
// storage at once; chunks are allocated uninitialised and cost memory only as they fill.
template <class T, int ChunkBits>
class ChunkedArray {
    static_assert(std::is_trivially_default_constructible_v<T>, "chunks are left uninitialised");

public:
    static constexpr std::size_t kChunkSize = std::size_t(1) << ChunkBits;

    void pushBack(const T &value)
    {
        if ((size_ & kMask) == 0)
            chunks_.push_back(std::make_unique_for_overwrite<T[]>(kChunkSize));
        chunks_.back()[size_ & kMask] = value;
        ++size_;
    }

    const T &operator[](std::size_t index) const { return chunks_[index >> ChunkBits][index & kMask]; }
    T &back() { return chunks_.back()[(size_ - 1) & kMask]; }
    std::size_t size() const { return size_; }

    // Frees every chunk and the chunk table itself.
    void clear()
    {
        std::vector<std::unique_ptr<T[]>>().swap(chunks_);
        size_ = 0;
    }

private:
    static constexpr std::size_t kMask = kChunkSize - 1;

    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};

#pragma once
// The one kind of failure while reading a document: what went wrong and where.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace corvanne {

class LoadError : public std::runtime_error {
public:
    // `offset` is the byte offset in the document where the problem was found.
    LoadError(const std::string& what, std::size_t offset)
        : std::runtime_error(what + " at byte " + std::to_string(offset)), offset_(offset) {}
    explicit LoadError(const std::string& what) : std::runtime_error(what) {}

    std::size_t offset() const { return offset_; }

private:
    std::size_t offset_ = 0;
};

} // namespace corvanne

#include "document/Archive.h"

#include <algorithm>

#include "document/LoadError.h"

namespace corvanne {

void transferGuid(Archive& ar, std::string_view name, Guid& guid) {
    ds_string text = formatGuid(guid);
    ar.io(name, text);
    if (ar.reading()) guid = parseGuid(text).value_or(Guid{});
}

void Archive::fail(const std::string& message, std::size_t) const { throw LoadError(message + " at " + position()); }

void BinaryArchive::fail(const std::string& message, std::size_t byteOffset) const {
    throw LoadError(message, byteOffset);
}

std::uint32_t BinaryArchive::beginList(std::string_view name, std::uint32_t count, std::size_t minElementBytes) {
    if (!stream_.reading()) {
        stream_.Write(count);
        return count;
    }
    const std::size_t countOffset = stream_.offset();
    std::uint32_t stored = 0;
    stream_.Read(stored);
    // Refuse a count the rest of the document cannot hold before anyone allocates for it.
    // Every element takes at least one byte.
    if (stored > stream_.remaining() / std::max<std::size_t>(minElementBytes, 1))
        fail("List \"" + std::string(name) + "\" claims " + std::to_string(stored) + " elements but only " +
                 std::to_string(stream_.remaining()) + " bytes remain",
             countOffset);
    return stored;
}

} // namespace corvanne

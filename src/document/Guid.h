#pragma once
// GUIDs as documents store them: a 38-character wide string "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

#include "document/DsString.h"

namespace corvanne {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    bool isNull() const { return *this == Guid{}; }
    auto operator<=>(const Guid&) const = default;
};

// Accepts upper- or lower-case hexadecimal in the braced registry form; anything else is nullopt.
std::optional<Guid> parseGuid(std::u16string_view text);
// Upper-case braced registry form.
ds_string formatGuid(const Guid& guid);

} // namespace corvanne

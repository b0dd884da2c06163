#pragma once
// The wide string used for names, paths and text in documents: UTF-16 code units.

#include <string>
#include <string_view>

namespace corvanne {

using ds_string = std::u16string;

// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD, so the result is always valid UTF-8.
std::string toUtf8(std::u16string_view text);
// UTF-8 to UTF-16. Malformed sequences become U+FFFD.
ds_string toUtf16(std::string_view text);

} // namespace corvanne

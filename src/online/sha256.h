// SHA-256 of a whole byte sequence, to prove a download is the listed one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tavelin::sha256 {

using Digest = std::array<uint8_t, 32>;

[[nodiscard]] Digest digest(std::string_view bytes);

}  // namespace tavelin::sha256

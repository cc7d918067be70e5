#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "error/result.hpp"

namespace launcher::utils {

enum class QrCodeError : std::uint8_t {
    TooLong,  // more than the largest symbol holds at the chosen level
    Failed,   // the encoder could not encode the text
};
std::string_view error_message(QrCodeError error);

// A QR code symbol: `side` modules per side, row by row from the top-left corner.
struct QrCode {
    int version = 0;
    int side = 0;
    std::vector<bool> dark;

    bool is_dark(int x, int y) const { return dark[static_cast<std::size_t>(y * side + x)]; }
};

// The text's bytes as a QR code (ISO/IEC 18004, not a micro symbol) at error-correction level M in
// the smallest version that holds them; the encoder chooses the segment modes and the mask.
shared::Result<QrCode> encode_qr_code(std::string_view text);

// The symbol as an 8-bit greyscale PNG in memory: 8 x 8 pixels per module, a quiet zone of four
// modules on every side, dark modules 0 and everything else 255.
std::vector<std::uint8_t> qr_code_png(const QrCode& code);

inline constexpr int kQrModulePixels = 8;
inline constexpr int kQrQuietZone = 4;

}  // namespace launcher::utils

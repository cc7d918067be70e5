#include "utils/qr_code.hpp"

#include <cerrno>
#include <memory>

#include <qrencode.h>
#include <stb_image_write.h>

namespace launcher::utils {

std::string_view error_message(QrCodeError error) {
    switch (error) {
        case QrCodeError::TooLong:
            return "The text is too long for a QR code";
        case QrCodeError::Failed:
            return "The text could not be encoded as a QR code";
    }
    return "QR code error";
}

shared::Result<QrCode> encode_qr_code(std::string_view text) {
    // The encoder reads a C string: a text with a NUL byte would be cut short there.
    if (text.find('\0') != std::string_view::npos) return QrCodeError::Failed;
    const std::string copy(text);
    errno = 0;
    // Version 0 lets the encoder pick the smallest one; the 8-bit hint leaves numeric and
    // alphanumeric runs to their own, denser segments.
    const std::unique_ptr<QRcode, void (*)(QRcode*)> symbol(QRcode_encodeString(copy.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                            QRcode_free);
    if (!symbol) return errno == ERANGE ? QrCodeError::TooLong : QrCodeError::Failed;

    QrCode code{.version = symbol->version, .side = symbol->width, .dark = {}};
    const auto modules = static_cast<std::size_t>(code.side) * static_cast<std::size_t>(code.side);
    code.dark.reserve(modules);
    // The low bit of each byte is the module's colour; the others say what the module belongs to.
    for (std::size_t i = 0; i < modules; ++i) code.dark.push_back((symbol->data[i] & 1) != 0);
    return code;
}

std::vector<std::uint8_t> qr_code_png(const QrCode& code) {
    const int side = (code.side + 2 * kQrQuietZone) * kQrModulePixels;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 255);
    for (int y = 0; y < code.side; ++y) {
        for (int x = 0; x < code.side; ++x) {
            if (!code.is_dark(x, y)) continue;
            const int left = (x + kQrQuietZone) * kQrModulePixels;
            const int top = (y + kQrQuietZone) * kQrModulePixels;
            for (int row = top; row < top + kQrModulePixels; ++row) {
                std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(row * side + left), kQrModulePixels, 0);
            }
        }
    }
    std::vector<std::uint8_t> png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            static_cast<std::vector<std::uint8_t>*>(context)->insert(static_cast<std::vector<std::uint8_t>*>(context)->end(), bytes,
                                                                     bytes + size);
        },
        &png, side, side, 1, pixels.data(), side);
    return png;
}

}  // namespace launcher::utils

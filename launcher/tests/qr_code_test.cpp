/*
 * Encodes links as QR codes, renders them as PNG and checks the result twice: the raw header bytes
 * first, then each decoded pixel against the symbol libqrencode builds from the same link. The
 * later tests check that the link's content reaches the picture and where the capacity ends.
 */
#include "utils/qr_code.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <qrencode.h>
#include <stb_image.h>

namespace launcher::utils {
namespace {

// PNG stores integers with the most significant byte first. Widening before the shift keeps a byte
// of 128 or more from overflowing a signed int at << 24. The caller makes sure that offset + 3 is
// in range.
std::uint32_t big_endian(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 | std::uint32_t{bytes[offset + 2]} << 8 |
           bytes[offset + 3];
}

// A decoded greyscale picture, one byte per pixel.
struct Grey {
    int side = 0;
    std::vector<std::uint8_t> pixels;
    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y * side + x)]; }
};

Grey decode(const std::vector<std::uint8_t>& png) {
    int width = 0, height = 0, channels = 0;
    // One channel is requested, so the buffer holds width * height bytes whatever the file's own
    // colour type.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 1), stbi_image_free);
    EXPECT_NE(pixels, nullptr);
    EXPECT_EQ(width, height);
    return Grey{width, std::vector<std::uint8_t>(pixels.get(), pixels.get() + width * height)};
}

TEST(QrCode, ThePictureIsTheEncodersSymbolInEightByEightModulesWithAQuietZoneOfFour) {
    for (const std::string& url : {std::string("https://t.me/x"), std::string("https://t.me/sorvel_bot"), std::string("https://www.microsoft.com/link?otc=ABCD-EFGH"),
                                  "https://account.ely.by/oauth2/v1?client_id=a&redirect_uri=http://localhost:41234/&state=" +
                                      std::string(64, 'f')}) {
        SCOPED_TRACE(url);
        const QrCode code = encode_qr_code(url).value();
        const std::vector<std::uint8_t> png = qr_code_png(code);
        // Version v is 17 + 4v modules wide, plus four quiet ones on each side. Version 1 gives 29
        // modules, 232 pixels.
        const int side = (25 + 4 * code.version) * 8;

        // The header: an 8-bit greyscale picture of the expected side.
        ASSERT_GT(png.size(), 33U);
        // The signature takes 8 bytes and the chunk length 4, so the type starts at 12, the width
        // at 16 and the height at 20.
        EXPECT_EQ(std::string(png.begin(), png.begin() + 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
        EXPECT_EQ(big_endian(png, 16), static_cast<std::uint32_t>(side));
        EXPECT_EQ(big_endian(png, 20), static_cast<std::uint32_t>(side));
        EXPECT_EQ(png[24], 8);  // bit depth
        EXPECT_EQ(png[25], 0);  // colour type: greyscale

        // Every pixel: the encoder's module under it, or the quiet zone.
        const std::unique_ptr<QRcode, void (*)(QRcode*)> reference(QRcode_encodeString(url.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                                   QRcode_free);
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(code.version, reference->version);
        EXPECT_EQ(side, (reference->width + 8) * 8);
        const Grey picture = decode(png);
        ASSERT_EQ(picture.side, side);
        int wrong = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // Pixels 0 to 31 map to modules -4 to -1, the quiet zone; pixel 32 is the first of
                // module 0.
                const int mx = x / 8 - 4, my = y / 8 - 4;
                const bool inside = mx >= 0 && my >= 0 && mx < reference->width && my < reference->width;
                // Only the lowest bit of a module byte tells dark from light.
                const bool dark = inside && (reference->data[my * reference->width + mx] & 1) != 0;
                if (picture.at(x, y) != (dark ? 0 : 255)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);

        // The format information beside the top-left finder names level M (00).
        const auto module = [&](int mx, int my) { return picture.at((mx + 4) * 8 + 4, (my + 4) * 8 + 4) == 0 ? 1U : 0U; };
        // Indexed by bit number, as x and y in modules. Row 6 and column 6 are left out because
        // the timing patterns run there.
        const int positions[15][2] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
                                      {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}};
        unsigned format = 0;
        for (int bit = 14; bit >= 0; --bit) format = format << 1 | module(positions[bit][0], positions[bit][1]);
        // The format is stored XORed with this mask. Bits 14 and 13 hold the level, so level M
        // reads 10 in the picture and 00 here.
        EXPECT_EQ((format ^ 0x5412U) >> 13, 0U);
    }
    EXPECT_EQ(encode_qr_code("https://t.me/x").value().version, 1);  // 232 x 232: 14 bytes fill version 1 at level M
}

TEST(QrCode, DifferentLinksGiveDifferentPictures) {
    EXPECT_NE(qr_code_png(encode_qr_code("https://t.me/a").value()), qr_code_png(encode_qr_code("https://t.me/b").value()));
}

TEST(QrCode, TheLargestSymbolHolds2331BytesAndNoMore) {
    EXPECT_EQ(encode_qr_code(std::string(2331, 'a')).value().version, 40);
    const auto too_long = encode_qr_code(std::string(2332, 'a'));
    ASSERT_FALSE(too_long.ok());
    EXPECT_TRUE(too_long.error().is(QrCodeError::TooLong));
    // The explicit length keeps the NUL and the b inside the string.
    EXPECT_TRUE(encode_qr_code(std::string("a\0b", 3)).error().is(QrCodeError::Failed));  // it would be cut at the NUL
}

}  // namespace
}  // namespace launcher::utils

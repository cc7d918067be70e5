// Feeds arbitrary bytes to the JSON record reader: it must return a value or an error, never crash,
// and whatever it reads must read back equal from what the writer makes of it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    fuzz_records::check_all(input);
    return 0;
}

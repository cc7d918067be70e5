/*
 * Swaps one directory for another by a one-step exchange, and falls back to two renames only when
 * the exchange's error says that step is unsupported. Any other failure is returned at once, with
 * no rename tried.
 */
#include "self_update/install.hpp"

#include <fmt/format.h>

#include "utils/quote_debug.hpp"

namespace launcher::self_update {

namespace fs = std::filesystem;

using shared::utils::quote_path;

namespace {

shared::Status rename_dir(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) return shared::Error::system(fmt::format("Failed to move {} to {}", quote_path(from), quote_path(to)), ec);
    return {};
}

}  // namespace

shared::Status install_new_copy(const fs::path& installed, const fs::path& new_copy, ExchangeDirs exchange) {
    shared::Status exchanged = exchange(installed, new_copy);
    if (exchanged || !shared::platform::exchange_unsupported(exchanged.error())) return exchanged;
    const fs::path previous = new_copy.parent_path() / "previous";
    TRY(rename_dir(installed, previous));
    // The first rename has freed this path. If this one fails, the undo decides the error: this
    // failure alone once the old copy is back, or both failures and the place where it stays.
    if (shared::Status moved = rename_dir(new_copy, installed); !moved) {
        if (shared::Status restored = rename_dir(previous, installed); !restored) {
            return std::move(moved).error().context(fmt::format("What was at {} stays at {}: {}", quote_path(installed),
                                                                quote_path(previous), restored.error().full_description()));
        }
        return moved;
    }
    return {};
}

}  // namespace launcher::self_update

/*
 * Runs several HTTP transfers side by side on one libcurl multi handle, all driven by the thread
 * that calls next(). start() sets up a Transfer, which owns the easy handle and the buffers
 * libcurl points into, and adds it to the multi handle. While libcurl performs, the callbacks
 * gather headers, pass the final head and body chunks to the sink and keep the transfer's clock
 * informed. next() then turns libcurl's messages and expired clocks into completions, both through
 * finish() into one queue. An error of the multi handle itself ends the whole set through
 * break_down().
 */
#include "http/transfer_set.hpp"

#include <strings.h>

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "http/curl_error.hpp"
#include "http/curl_handles.hpp"
#include "http/transfer_clock.hpp"
#include "logs/logs.hpp"
#include "runtime/cancelled.hpp"
#include "utils/quote_debug.hpp"

namespace shared::http {

namespace detail {

// One request in flight: its easy handle, what the callbacks have seen so far, and the sink.
struct Transfer {
    explicit Transfer(TimeLimits limits) : clock(limits) {}

    TransferSet::Id id = 0;
    EasyPtr easy;
    // libcurl keeps a pointer to this list and does not copy it, so the list has to stay alive
    // while the transfer runs.
    SlistPtr header_list;
    std::string url;
    std::string body;  // libcurl reads the request body from here
    ResponseSink* sink = nullptr;
    bool follow_redirects = true;
    TransferClock clock;

    // Told to transfer_error() when libcurl fails the transfer; head_received also makes
    // header_line() ignore what follows the head.
    TransferStage stage;
    std::optional<ResponseHead> head;   // the final response's head, once it has arrived
    std::vector<Header> block_headers;  // the header block being received
    std::optional<Error> failure;       // why a callback aborted the transfer
    std::exception_ptr thrown;          // what a callback threw; it aborted the transfer
    // libcurl writes its message here through an address given in configure(), one reason a
    // Transfer must stay at one place in memory.
    std::array<char, CURL_ERROR_SIZE> error_buffer{};

    // Header names match in any letter case. The size test comes first because strncasecmp over 8
    // characters alone would also accept a longer name such as "Location-Extra".
    bool has_location() const {
        return std::any_of(block_headers.begin(), block_headers.end(), [](const Header& h) {
            return h.name.size() == 8 && ::strncasecmp(h.name.c_str(), "location", 8) == 0;
        });
    }
    // Interim (1xx) responses and redirects that libcurl will follow are not the final response.
    bool is_final(long status) const {
        if (status >= 100 && status < 200) return false;
        // A 3xx without a Location gives libcurl nowhere to go, so it is final: a 302 with
        // Location is passed over, a 304 without one is delivered.
        if (follow_redirects && status >= 300 && status < 400 && has_location()) return false;
        return true;
    }
    // Fills the head from libcurl's figures and the collected header block, then returns the
    // sink's verdict. The stage is marked before the sink is asked, so it holds even when the sink
    // refuses the head.
    Status deliver_head(long status) {
        head.emplace();
        head->status = status;
        char* effective = nullptr;
        if (curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
            head->url = effective;
        } else {
            head->url = url;
        }
        // libcurl reports -1 for an unknown length, which leaves content_length empty; 0 is a real
        // length and is kept.
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
            head->content_length = static_cast<std::uint64_t>(length);
        }
        curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_COUNT, &stage.redirects);
        head->headers = std::move(block_headers);
        // A moved-from vector is valid but its content is unspecified, so it is emptied
        // explicitly.
        block_headers.clear();
        stage.head_received = true;
        return sink->on_head(*head);
    }
};

}  // namespace detail

namespace {

using detail::Clock;
using detail::TimeLimits;
using detail::Transfer;

constexpr logs::Target kLog{"shared::http"};

// Returns a view into the same text, so the caller must copy it to keep it. Line ends are cut only
// at the back, where libcurl leaves them: " text/html\r\n" becomes "text/html".
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// An exception must never cross libcurl's frames: each callback runs its work through this, and
// what the work throws aborts the transfer (with `aborted`) and is reported when it completes.
template <class Work>
auto guarded(Transfer& transfer, decltype(std::declval<Work>()()) aborted, Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        transfer.thrown = std::current_exception();
        return aborted;
    }
}

// What a callback threw, as the transfer's failure.
Error thrown_error(const Transfer& transfer) {
    std::string what = "unknown exception";
    try {
        // Rethrowing is the way to look inside an exception_ptr, and it must not be null;
        // collect_finished() tests that before calling here. Something thrown that is no
        // std::exception keeps the default text.
        std::rethrow_exception(transfer.thrown);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    return Error(fmt::format("Failed to take the response from {}: {}", utils::excerpt(transfer.url), what));
}

// Takes one complete header line, line end included. Over a followed redirect, the 302 block ends
// in a blank line that delivers nothing, the next "HTTP/" line empties the block, and the blank
// line after the 200's headers delivers the head.
size_t header_line(Transfer& transfer, char* data, size_t length) {
    const std::string_view line(data, length);
    if (transfer.stage.head_received) return length;  // trailers
    if (line.starts_with("HTTP/")) {
        transfer.block_headers.clear();
        return length;
    }
    if (trim(line).empty()) {
        long status = 0;
        curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (!transfer.is_final(status)) return length;
        if (auto delivered = transfer.deliver_head(status); !delivered) {
            transfer.failure = std::move(delivered).error();
            // Any count other than the line's length makes libcurl abort; collect_finished() then
            // reports the stored failure instead of libcurl's general write error.
            return 0;
        }
        return length;
    }
    // Only the first colon splits, so "X: a:b" gives the name "X" and the value "a:b". A line
    // without a colon is skipped.
    if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        transfer.block_headers.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
    return length;
}

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    return guarded(transfer, size_t{0}, [&] {
        const size_t taken = header_line(transfer, data, size * count);
        // Once the sink has the line (the head included): the wait for the next piece starts now.
        transfer.clock.received(size * count, Clock::now());
        return taken;
    });
}

size_t body_chunk(Transfer& transfer, char* data, size_t length) {
    if (auto taken = transfer.sink->on_chunk(std::string_view(data, length)); !taken) {
        transfer.failure = std::move(taken).error();
        // libcurl may pass an empty chunk, for which a return of 0 would count as success, so the
        // abort needs this special value.
        return CURL_WRITEFUNC_ERROR;
    }
    transfer.clock.received(length, Clock::now());
    return length;
}

size_t on_body_chunk(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    return guarded(transfer, size_t{CURL_WRITEFUNC_ERROR}, [&] { return body_chunk(transfer, data, size * count); });
}

// Called when a connection is ready and a request (the first, or one after a redirect) is about
// to go out.
int on_request_ready(void* user, char*, char*, int, int) {
    auto& transfer = *static_cast<Transfer*>(user);
    transfer.clock.request_sent(Clock::now());
    return CURL_PREREQFUNC_OK;
}

// Applies every option of one request; false when libcurl refuses one.
bool configure(Transfer& transfer, const Request& request, const ClientOptions& options) {
    CURL* easy = transfer.easy.get();
    bool ok = true;
    // After the first refusal the remaining options are skipped and ok stays false.
    // curl_easy_setopt is variadic and converts nothing, so each value must already have the type
    // libcurl reads: long, curl_off_t or a pointer.
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
    set(CURLOPT_PRIVATE, static_cast<void*>(&transfer));
    set(CURLOPT_URL, transfer.url.c_str());
    set(CURLOPT_ERRORBUFFER, transfer.error_buffer.data());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, 10L);
    set(CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    set(CURLOPT_HEADERFUNCTION, on_header_line);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    set(CURLOPT_WRITEFUNCTION, on_body_chunk);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    set(CURLOPT_PREREQFUNCTION, on_request_ready);
    set(CURLOPT_PREREQDATA, static_cast<void*>(&transfer));

    curl_slist* list = nullptr;
    auto append = [&](const std::string& line) {
        // libcurl copies the line. On failure it returns null and leaves the old list intact, so
        // list is overwritten only on success and can still be freed.
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr) ok = false;
        else list = grown;
    };
    bool has_content_type = false;
    for (const Header& h : request.headers) {
        append(h.name + ": " + h.value);
        has_content_type = has_content_type || ::strcasecmp(h.name.c_str(), "content-type") == 0;
    }
    // The explicit size lets a body with null bytes go out whole, as libcurl would otherwise
    // measure it with strlen.
    if (request.method == Method::Post) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body.size()));
        set(CURLOPT_POSTFIELDS, transfer.body.c_str());
        if (!has_content_type) append("Content-Type:");  // libcurl would otherwise claim a form
        append("Expect:");  // send the body at once, without waiting for "100 Continue"
    }
    // The transfer takes the list even when an append or option failed, so it is freed on each
    // path.
    transfer.header_list.reset(list);
    if (list != nullptr) set(CURLOPT_HTTPHEADER, list);
    return ok;
}

}  // namespace

TransferSet::TransferSet(const Client& client)
    : client_(client.state_), multi_(std::make_unique<detail::MultiSlot>(client.state_)) {}

TransferSet::~TransferSet() {
    // libcurl wants an easy handle taken out of its multi handle before it is cleaned up, which
    // clear() then does. multi_ is still alive here because members are destroyed after this body.
    for (auto& [id, transfer] : transfers_) curl_multi_remove_handle(multi_->multi.get(), transfer->easy.get());
    transfers_.clear();
}

// Sends nothing yet: the request moves only once next() performs, although time_limit already
// counts from here unless counted_from is set. A failure in here drops the new transfer and leaves
// those in flight untouched.
Result<TransferSet::Id> TransferSet::start(const Request& request, ResponseSink& sink, TransferOptions options) {
    if (broken_) return *broken_;
    if (auto headers = check_headers(request.headers); !headers) {
        return detail::builder_error(request.url, "the request was not sent").caused_by(std::move(headers).error());
    }
    if (!multi_->multi) multi_->multi = TRY(client_->borrow());
    auto transfer = std::make_unique<Transfer>(TimeLimits{.low_speed = client_->options.low_speed,
                                                          .stall = options.stall_timeout,
                                                          .whole_request = options.time_limit,
                                                          .counted_from = options.counted_from.value_or(Clock::now())});
    // The number is used up even if a later step fails, so ids may have gaps but do not repeat
    // within the set.
    transfer->id = next_id_++;
    transfer->url = request.url;
    transfer->body = request.body;
    transfer->sink = &sink;
    transfer->follow_redirects = client_->options.follow_redirects;
    transfer->easy.reset(curl_easy_init());
    if (!transfer->easy) return detail::builder_error(request.url, "could not create a transfer");
    if (!configure(*transfer, request, client_->options)) return detail::builder_error(request.url, "the request was refused");
    if (curl_multi_add_handle(multi_->multi.get(), transfer->easy.get()) != CURLM_OK) {
        return detail::builder_error(request.url, "could not start the transfer");
    }
    const Id id = transfer->id;
    // Only the pointer moves into the map; the Transfer keeps the address that configure() gave to
    // libcurl.
    transfers_.emplace(id, std::move(transfer));
    return id;
}

// Moves a transfer from in flight to completed. The id must be in transfers_, as the lookup is not
// checked. Both arguments are taken by value because callers read them out of the very Transfer
// that is destroyed here.
void TransferSet::finish(Id id, Result<ResponseHead> result) {
    const auto found = transfers_.find(id);
    curl_multi_remove_handle(multi_->multi.get(), found->second->easy.get());
    transfers_.erase(found);
    finished_.push_back(Completion{id, std::move(result)});
}

Error TransferSet::break_down(std::string_view call, int code) {
    Error error = detail::multi_error(call, static_cast<CURLMcode>(code));
    kLog.error("{}", error.full_description());
    // Nothing can be trusted to come out of this multi handle any more: its transfers are dropped
    // and the handle is not given back to the client's pool.
    for (auto& [id, transfer] : transfers_) curl_multi_remove_handle(multi_->multi.get(), transfer->easy.get());
    transfers_.clear();
    finished_.clear();
    multi_->multi.reset();
    // start() and next() test this before they touch the multi handle, which is gone from here on.
    broken_ = error;
    return error;
}

void TransferSet::collect_finished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_->multi.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        void* user = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &user);
        auto& transfer = *static_cast<Transfer*>(user);
        // Copied now because the message does not survive the removal of the handle in finish().
        const CURLcode code = message->data.result;
        // A callback's abort also shows up as a libcurl error code, so the exception and the
        // stored failure are tested first; they hold the real cause.
        if (transfer.thrown) {
            finish(transfer.id, thrown_error(transfer));
            continue;
        }
        if (transfer.failure) {
            finish(transfer.id, std::move(*transfer.failure));
            continue;
        }
        if (code != CURLE_OK) {
            // deliver_head() records this count only when the final head arrives, so a transfer
            // that failed earlier needs it read here.
            curl_easy_getinfo(transfer.easy.get(), CURLINFO_REDIRECT_COUNT, &transfer.stage.redirects);
            finish(transfer.id, detail::transfer_error(code, transfer.error_buffer.data(), transfer.url, transfer.stage));
            continue;
        }
        if (!transfer.stage.head_received) {
            // A response without a header block (HTTP/0.9 style); hand over what there is.
            long status = 0;
            curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
            if (auto delivered = transfer.deliver_head(status); !delivered) {
                finish(transfer.id, std::move(delivered).error());
                continue;
            }
        }
        finish(transfer.id, std::move(*transfer.head));
    }
}

// Runs after collect_finished(), so a transfer that has already completed is not failed for its
// time as well.
void TransferSet::expire_out_of_time() {
    const auto now = Clock::now();
    // Gathered first and finished afterwards, since finish() erases from transfers_ and would
    // invalidate the iterator of the loop.
    std::vector<std::pair<Id, Error>> expired;
    for (const auto& [id, transfer] : transfers_) {
        if (const auto limit = transfer->clock.passed(now)) {
            expired.emplace_back(id, transfer->clock.failure(*limit, transfer->url));
        } else {
            transfer->clock.next_window(now);
        }
    }
    for (auto& [id, error] : expired) finish(id, std::move(error));
}

Result<TransferSet::Completion> TransferSet::next(const std::stop_token& token) {
    // The longest time between two looks at the token.
    constexpr std::chrono::milliseconds kTokenInterval{100};
    for (;;) {
        // Tested before the queue, so a stop wins over a completion that is ready; that completion
        // stays queued.
        if (token.stop_requested()) return runtime::RuntimeError::Cancelled;
        if (broken_) return *broken_;
        if (!finished_.empty()) {
            Completion completion = std::move(finished_.front());
            finished_.pop_front();
            return completion;
        }
        // Unlike a breakdown this is not remembered: the set works again after another start().
        if (transfers_.empty()) return Error("no transfer in flight");

        int running = 0;
        if (const CURLMcode code = curl_multi_perform(multi_->multi.get(), &running); code != CURLM_OK) {
            return break_down("curl_multi_perform", code);
        }
        collect_finished();
        expire_out_of_time();
        if (!finished_.empty()) continue;

        // The sleep is the shortest of three waits. With libcurl asking for 40 ms and a clock due
        // in 12.3 ms, it is 13 ms. Rounding up avoids waking just before the limit and then
        // spinning with waits of 0.
        auto wait = kTokenInterval;
        long curl_wait = -1;
        curl_multi_timeout(multi_->multi.get(), &curl_wait);
        // A negative value means that libcurl has no timer running; 0 means it wants to act at
        // once.
        if (curl_wait >= 0) wait = std::min(wait, std::chrono::milliseconds(curl_wait));
        const auto now = Clock::now();
        for (const auto& [id, transfer] : transfers_) {
            if (const auto check = transfer->clock.next_check()) wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*check - now));
        }
        // A check may already lie in the past, and curl_multi_poll refuses a negative timeout,
        // which would break down the whole set.
        wait = std::max(wait, std::chrono::milliseconds(0));
        if (const CURLMcode code = curl_multi_poll(multi_->multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
            code != CURLM_OK) {
            return break_down("curl_multi_poll", code);
        }
    }
}

// The transfer may be in flight or already completed but not handed out, so both places are
// searched; an unknown id changes nothing. Once an in-flight transfer is removed, its sink is not
// called again.
void TransferSet::abandon(Id id) {
    if (const auto found = transfers_.find(id); found != transfers_.end()) {
        curl_multi_remove_handle(multi_->multi.get(), found->second->easy.get());
        transfers_.erase(found);
        return;
    }
    std::erase_if(finished_, [id](const Completion& c) { return c.id == id; });
}

}  // namespace shared::http

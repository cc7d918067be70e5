#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

#include "error/result.hpp"
#include "http/client.hpp"

namespace shared::http {

namespace detail {
struct Transfer;
struct MultiSlot;
}

// A transfer's own limits in time, beside the client's connect and low-speed limits (see
// transfer_clock.hpp for all of them and how each fails).
struct TransferOptions {
    // The longest wait for the response's status and headers, and for each chunk of its body.
    std::optional<std::chrono::milliseconds> stall_timeout;
    // The longest the whole transfer may take, to the last byte of its body.
    std::optional<std::chrono::milliseconds> time_limit;
    // Where `time_limit` counts from: the transfer's start unless set (a download tried again
    // counts from its first attempt).
    std::optional<std::chrono::steady_clock::time_point> counted_from;

    // The options of a reply read into memory: the whole-request limit of its kind.
    static TransferOptions reply_in_memory(BodyLimit limit) { return {.time_limit = whole_request_limit(limit.time)}; }
};

// Several transfers of one client in flight at once, driven together from the calling thread on
// one connection pool (connections are reused, HTTP/2 streams multiplexed where the server offers
// it). Transfers still running when the set is destroyed are abandoned.
class TransferSet {
public:
    using Id = std::uint64_t;

    struct Completion {
        Id id;
        Result<ResponseHead> result;  // the final response's head, or why the transfer failed
    };

    explicit TransferSet(const Client& client);
    ~TransferSet();
    TransferSet(const TransferSet&) = delete;
    TransferSet& operator=(const TransferSet&) = delete;

    // Starts a transfer whose response goes to `sink`; the sink must outlive the transfer.
    Result<Id> start(const Request& request, ResponseSink& sink, TransferOptions options = {});

    // Transfers started and not yet handed out by next().
    std::size_t size() const { return transfers_.size() + finished_.size(); }
    // Completions that next() hands out without waiting: those that ended in the same look at the
    // transfers as the one it returned last.
    std::size_t ready() const { return finished_.size(); }

    // Drives the transfers until one completes and returns it. Fails when the token stops
    // (RuntimeError::Cancelled), when the set is empty, and when libcurl cannot drive the
    // transfers: that failure (an HTTP-client error) is logged once, every transfer in flight is
    // lost, and every later call gives the same error.
    Result<Completion> next(const std::stop_token& token);

    // Stops a transfer without a completion.
    void abandon(Id id);

private:
    void collect_finished();
    void expire_out_of_time();
    void finish(Id id, Result<ResponseHead> result);
    Error break_down(std::string_view call, int code);

    std::shared_ptr<detail::ClientState> client_;
    std::unique_ptr<detail::MultiSlot> multi_;
    std::map<Id, std::unique_ptr<detail::Transfer>> transfers_;
    std::deque<Completion> finished_;  // completed, not yet handed out, in order of completion
    Id next_id_ = 1;
    std::optional<Error> broken_;  // why libcurl could no longer drive the transfers
};

}  // namespace shared::http

#pragma once

// Internal to the HTTP client: owning handles for libcurl objects and the state that copies of
// one client share.

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <vector>

#include "http/client.hpp"

namespace shared::http::detail {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// A multi handle owns a connection cache, so reusing one reuses connections. A multi handle
// serves one thread at a time: each TransferSet borrows one from the client's pool.
struct ClientState {
    ClientOptions options;
    std::mutex mutex;
    std::vector<MultiPtr> idle;  // guarded by mutex

    Result<MultiPtr> borrow();
    void give_back(MultiPtr multi);
};

// The borrowed multi handle of one TransferSet.
struct MultiSlot {
    explicit MultiSlot(std::shared_ptr<ClientState> client) : owner(std::move(client)) {}
    MultiSlot(const MultiSlot&) = delete;
    MultiSlot& operator=(const MultiSlot&) = delete;
    std::shared_ptr<ClientState> owner;
    MultiPtr multi;
    ~MultiSlot() {
        if (multi) owner->give_back(std::move(multi));
    }
};

}  // namespace shared::http::detail

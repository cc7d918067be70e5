#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace shared::runtime {

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable_any ready;
    std::deque<T> queue;
    bool receiver_alive = true;
};
}  // namespace detail

// The sending end of an unbounded channel; copies send into the same queue from any thread.
template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    // Queues `value`; when the receiver is gone the value is dropped and the result is false.
    bool send(T value) const {
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_alive) return false;
        state_->queue.push_back(std::move(value));
        state_->ready.notify_one();
        return true;
    }

private:
    std::shared_ptr<detail::ChannelState<T>> state_;
};

// The receiving end, owned by one thread. try_recv never waits, recv waits for a value; destroying
// it drops whatever is still queued and makes later sends fail.
template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // The oldest queued value, or nothing when none is waiting.
    std::optional<T> try_recv() {
        std::lock_guard lock(state_->mutex);
        if (state_->queue.empty()) return std::nullopt;
        std::optional<T> value(std::move(state_->queue.front()));
        state_->queue.pop_front();
        return value;
    }

    // The oldest queued value, waiting for one to arrive; nothing when `token` stops first.
    std::optional<T> recv(const std::stop_token& token) {
        std::unique_lock lock(state_->mutex);
        if (!state_->ready.wait(lock, token, [this] { return !state_->queue.empty(); })) return std::nullopt;
        std::optional<T> value(std::move(state_->queue.front()));
        state_->queue.pop_front();
        return value;
    }

private:
    void close() {
        if (!state_) return;
        std::deque<T> dropped;
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        dropped.swap(state_->queue);
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

// An unbounded multi-producer, single-consumer channel.
template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace shared::runtime

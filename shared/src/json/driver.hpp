#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/event.hpp"

namespace shared::json {

class Driver;
class ValueReader;

// What a reader wants after handling an event.
struct Step {
    enum class Action { Continue, Done, Push, PushAndForward, ReplaceAndForward, Failed };

    Action action = Action::Continue;
    std::unique_ptr<ValueReader> child;

    static Step next() { return {Action::Continue, nullptr}; }           // stay for the next event
    static Step done() { return {Action::Done, nullptr}; }               // this value is complete
    static Step push(std::unique_ptr<ValueReader> c) { return {Action::Push, std::move(c)}; }  // child reads the next value
    static Step push_forward(std::unique_ptr<ValueReader> c) { return {Action::PushAndForward, std::move(c)}; }  // child reads from this event on
    static Step delegate(std::unique_ptr<ValueReader> c) { return {Action::ReplaceAndForward, std::move(c)}; }  // child takes over this value
    static Step failed() { return {Action::Failed, nullptr}; }
};

// Reads one JSON value into its target, event by event. Containers push a reader per element,
// so nesting never recurses on the call stack.
class ValueReader {
public:
    virtual ~ValueReader() = default;
    virtual Step on_event(Driver& driver, Event& event) = 0;
};

struct ReadError {
    std::string message;
    std::size_t offset = 0;  // bytes consumed when the error was found
};

// Feeds events to a stack of value readers, starting with the root reader. A driver that redacts
// values never puts a text of the document into an error message (documents that carry secrets).
class Driver {
public:
    explicit Driver(std::unique_ptr<ValueReader> root, bool redact_values = false);

    // Returns false once an error has been found.
    bool feed(Event& event);
    bool complete() const { return stack_.empty() && !error_; }

    // The byte offset that errors report; the event source keeps it current.
    void set_offset(std::size_t offset) { offset_ = offset; }
    std::size_t offset() const { return offset_; }

    Step fail(std::string message);
    Step invalid_type(const Event& event, std::string_view expected);
    // "unknown variant `x`, expected ..." (without the text when redacting).
    Step unknown_variant(std::string_view text, std::string_view expected);
    // The value as errors describe it: describe_unexpected, or without its text when redacting.
    std::string describe(const Event& event) const;
    bool redacts_values() const { return redact_values_; }

    const std::optional<ReadError>& error() const { return error_; }

private:
    std::vector<std::unique_ptr<ValueReader>> stack_;
    std::optional<ReadError> error_;
    std::size_t offset_ = 0;
    bool redact_values_ = false;
};

// Consumes one whole value (any nesting) without keeping it: unknown keys.
class SkipReader final : public ValueReader {
public:
    Step on_event(Driver& driver, Event& event) override;

private:
    std::size_t depth_ = 0;
};

// A whole value kept as its events, for readers that must look at a value before deciding how to
// read it (untagged and internally tagged variants).
class BufferedValue {
public:
    explicit BufferedValue(std::vector<Event> events) : events_(std::move(events)) {}

    const Event& first() const { return events_.front(); }
    const std::vector<Event>& events() const { return events_; }

    // Replays the value into `reader`; on failure the error is kept in `*error` when given.
    bool replay(std::unique_ptr<ValueReader> reader, std::size_t offset, std::optional<ReadError>* error,
                bool redact_values = false) const;

    // For an object: the indices of the events that are top-level keys named `key`.
    std::vector<std::size_t> find_keys(std::string_view key) const;
    // For an object: the index just past the value that follows the key at `key_index`.
    std::size_t value_end(std::size_t key_index) const;
    // For an object: the same object without the members named `key`.
    BufferedValue without_key(std::string_view key) const;

private:
    std::vector<Event> events_;
};

}  // namespace shared::json

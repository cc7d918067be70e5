/*
 * Runs JSON events through a stack of readers: the top reader handles the current event and
 * answers with a Step that keeps, pops, pushes or swaps readers. The first recorded error stops
 * the driver, and an empty stack without an error means the value is complete. A buffered value is
 * replayed through a fresh driver of its own, so the same events can be read more than once.
 */
#include "json/driver.hpp"

#include <fmt/format.h>

#include "utils/quote_debug.hpp"

namespace shared::json {

namespace {

std::string format_float(double value) {
    std::string text = fmt::format("{}", value);
    // Keeps a whole number recognisable as a float: "3" becomes "3.0". The letters n and i leave
    // "nan" and "inf" alone, and e covers exponents such as "1e+20".
    if (text.find_first_of(".eEni") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string describe_unexpected(const Event& event) {
    switch (event.kind) {
        case Event::Kind::Null: return "null";
        case Event::Kind::Bool: return fmt::format("boolean `{}`", event.boolean);
        case Event::Kind::Int: return fmt::format("integer `{}`", event.integer);
        case Event::Kind::Uint: return fmt::format("integer `{}`", event.unsigned_integer);
        case Event::Kind::Float: return fmt::format("floating point `{}`", format_float(event.floating));
        case Event::Kind::String: return "string " + utils::quote_excerpt(event.text);
        case Event::Kind::StartObject: return "map";
        case Event::Kind::StartArray: return "sequence";
        case Event::Kind::Key: return "key " + utils::quote_excerpt(event.text);
        case Event::Kind::EndObject:
        case Event::Kind::EndArray: break;
    }
    return "end of container";
}

Driver::Driver(std::unique_ptr<ValueReader> root, bool redact_values) : redact_values_(redact_values) {
    stack_.push_back(std::move(root));
}

bool Driver::feed(Event& event) {
    if (error_) return false;
    if (stack_.empty()) {
        fail("unexpected value after the end of the document");
        return false;
    }
    // Only the two forwarding actions go round again, handing the same event object to the new top
    // reader; the others use the event up.
    for (;;) {
        Step step = stack_.back()->on_event(*this, event);
        switch (step.action) {
            case Step::Action::Continue: return true;
            // The parent is not told that its child finished; it simply receives the next event.
            case Step::Action::Done: stack_.pop_back(); return true;
            case Step::Action::Push: stack_.push_back(std::move(step.child)); return true;
            case Step::Action::PushAndForward: stack_.push_back(std::move(step.child)); continue;
            // The old reader is destroyed here and the stack keeps its depth, so Done from the
            // child ends the value for the parent too.
            case Step::Action::ReplaceAndForward: stack_.back() = std::move(step.child); continue;
            case Step::Action::Failed: return false;
        }
    }
}

Step Driver::fail(std::string message) {
    // The first failure wins, with the offset current at that moment; later ones leave it
    // unchanged.
    if (!error_) error_ = ReadError{std::move(message), offset_};
    return Step::failed();
}

Step Driver::invalid_type(const Event& event, std::string_view expected) {
    return fail(fmt::format("invalid type: {}, expected {}", describe(event), expected));
}

Step Driver::unknown_variant(std::string_view text, std::string_view expected) {
    if (redact_values_) return fail(fmt::format("unknown variant, expected {}", expected));
    return fail(fmt::format("unknown variant `{}`, expected {}", utils::excerpt(text), expected));
}

std::string Driver::describe(const Event& event) const {
    if (redact_values_ && event.kind == Event::Kind::String) return "string";
    if (redact_values_ && event.kind == Event::Kind::Key) return "key";
    return describe_unexpected(event);
}

Step SkipReader::on_event(Driver&, Event& event) {
    if (event.starts_container()) {
        ++depth_;
    } else if (event.ends_container()) {
        --depth_;
    }
    // A scalar leaves the depth at 0 and is done at once; `[1,2]` gives depths 1, 1, 1, 0 and ends
    // on its closing event.
    return depth_ == 0 ? Step::done() : Step::next();
}

bool BufferedValue::replay(std::unique_ptr<ValueReader> reader, std::size_t offset, std::optional<ReadError>* error,
                           bool redact_values) const {
    Driver driver(std::move(reader), redact_values);
    driver.set_offset(offset);
    for (const Event& original : events_) {
        // Readers get a mutable event and may move its text out, so each replay works on a copy.
        Event event = original;
        if (!driver.feed(event)) break;
    }
    if (driver.complete()) return true;
    // Buffered events carry no positions, so every replay error reports the one offset passed in.
    // Running out of events before the reader is done is a failure too.
    if (error != nullptr) {
        *error = driver.error() ? *driver.error() : ReadError{"incomplete value", offset};
    }
    return false;
}

std::vector<std::size_t> BufferedValue::find_keys(std::string_view key) const {
    std::vector<std::size_t> found;
    if (events_.empty() || events_.front().kind != Event::Kind::StartObject) return found;
    // Depth 1 means directly inside the outer object: in `{"a":{"a":1}}` only index 1 matches "a".
    // Duplicates are all returned, in rising order, as without_key needs.
    std::size_t depth = 0;
    for (std::size_t i = 0; i < events_.size(); ++i) {
        const Event& e = events_[i];
        if (e.starts_container()) {
            ++depth;
        } else if (e.ends_container()) {
            --depth;
        } else if (depth == 1 && e.kind == Event::Kind::Key && e.text == key) {
            found.push_back(i);
        }
    }
    return found;
}

std::size_t BufferedValue::value_end(std::size_t key_index) const {
    std::size_t i = key_index + 1;
    std::size_t depth = 0;
    // The body must run once before the depth test, since a scalar never raises the depth. In
    // `{"a":[1],"b":2}` the key at index 1 gives 5, the index of key "b".
    do {
        if (events_[i].starts_container()) {
            ++depth;
        } else if (events_[i].ends_container()) {
            --depth;
        }
        ++i;
    } while (depth > 0 && i < events_.size());
    return i;
}

BufferedValue BufferedValue::without_key(std::string_view key) const {
    std::vector<Event> kept;
    kept.reserve(events_.size());
    std::size_t i = 0;
    // Copies the stretch before each match, then jumps past its value; the tail follows after the
    // loop. With no match the result is a full copy.
    for (const std::size_t k : find_keys(key)) {
        kept.insert(kept.end(), events_.begin() + static_cast<std::ptrdiff_t>(i), events_.begin() + static_cast<std::ptrdiff_t>(k));
        i = value_end(k);
    }
    kept.insert(kept.end(), events_.begin() + static_cast<std::ptrdiff_t>(i), events_.end());
    return BufferedValue(std::move(kept));
}

}  // namespace shared::json

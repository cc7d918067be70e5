/*
 * Parses a JSON text with nlohmann's SAX parser and feeds each callback as an event to a Driver,
 * which builds the result through its readers. A counting iterator writes the bytes taken into the
 * adapter, which sets the driver's offset before each event so that errors can be turned into a
 * line and column. The parser stops after the first value, and the text behind it is checked
 * separately. Helpers for variants word the expected names and pull the tag out of a buffered
 * object.
 */
#include "json/json.hpp"

#include <iterator>

#include <nlohmann/json.hpp>

#include "utils/quote_debug.hpp"

namespace shared::json {

namespace {

// An input iterator over the document that records how many bytes the JSON reader has taken,
// so every event can be placed in the text.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // All copies share the counter behind `consumed`, so the parser may copy the iterator freely;
    // the counter must outlive them.
    CountingIterator(const char* begin, const char* position, std::size_t* consumed)
        : begin_(begin), position_(position), consumed_(consumed) {}

    reference operator*() const { return *position_; }
    CountingIterator& operator++() {
        ++position_;
        *consumed_ = static_cast<std::size_t>(position_ - begin_);
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator previous = *this;
        ++*this;
        return previous;
    }
    bool operator==(const CountingIterator& other) const { return position_ == other.position_; }
    bool operator!=(const CountingIterator& other) const { return position_ != other.position_; }

private:
    const char* begin_;
    const char* position_;
    std::size_t* consumed_;
};

// Any character that can occur in a JSON number; emit_number uses it to tell a digit from the byte
// read after the number.
bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// Turns the reader's callbacks into events for the driver, keeping the byte position current.
class SaxAdapter {
public:
    // Keeps a view of the input and a reference to the driver, so both must outlive the adapter.
    SaxAdapter(std::string_view input, Driver& driver, bool redact_values)
        : input_(input), driver_(driver), redact_values_(redact_values) {}

    std::size_t* consumed() { return &consumed_; }
    std::size_t value_end() const { return value_end_; }
    const std::optional<ReadError>& syntax_error() const { return syntax_error_; }

    bool null() { return emit(Event{.kind = Event::Kind::Null}); }
    bool boolean(bool value) { return emit(Event{.kind = Event::Kind::Bool, .boolean = value}); }
    bool number_integer(std::int64_t value) { return emit_number(Event{.kind = Event::Kind::Int, .integer = value}); }
    bool number_unsigned(std::uint64_t value) { return emit_number(Event{.kind = Event::Kind::Uint, .unsigned_integer = value}); }
    bool number_float(double value, const std::string&) { return emit_number(Event{.kind = Event::Kind::Float, .floating = value}); }
    bool string(std::string& value) { return emit(Event{.kind = Event::Kind::String, .text = std::move(value)}); }
    // The SAX interface requires this callback, though JSON text has no binary values.
    bool binary(std::vector<std::uint8_t>&) { return driver_fail("binary values are not JSON"); }
    bool start_object(std::size_t) { return emit(Event{.kind = Event::Kind::StartObject}); }
    bool key(std::string& name) { return emit(Event{.kind = Event::Kind::Key, .text = std::move(name)}); }
    bool end_object() { return emit(Event{.kind = Event::Kind::EndObject}); }
    bool start_array(std::size_t) { return emit(Event{.kind = Event::Kind::StartArray}); }
    bool end_array() { return emit(Event{.kind = Event::Kind::EndArray}); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
        // Stored apart from the driver's errors, because the parser found this one and supplies
        // its own position.
        syntax_error_ = ReadError{reader_message(error.what(), redact_values_), position};
        return false;
    }

private:
    bool emit(Event event) { return emit_at(std::move(event), consumed_); }

    // The reader looks one byte past a number; that byte is not part of the value.
    bool emit_number(Event event) {
        std::size_t end = consumed_;
        // In `[12,3]` the parser has taken 4 bytes when it reports 12, and byte 3 is the comma, so
        // the end becomes 3. For a bare `12` the input ends with a digit and the end stays 2.
        if (end > 0 && end <= input_.size() && !is_number_char(input_[end - 1])) --end;
        return emit_at(std::move(event), end);
    }

    bool emit_at(Event event, std::size_t offset) {
        // Must come before feed, since an error raised by a reader copies the driver's current
        // offset.
        driver_.set_offset(offset);
        const bool ok = driver_.feed(event);
        // Holds once the root reader has finished, which marks where the check for trailing
        // characters starts.
        if (ok && driver_.complete()) value_end_ = offset;
        return ok;
    }

    bool driver_fail(std::string message) {
        driver_.set_offset(consumed_);
        driver_.fail(std::move(message));
        return false;
    }

    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..." keeps
    // only what follows the position; invalid UTF-8 gets the conventions' wording. Redacted, the
    // reader's quote of the text it read ("; last read: '...'") and all after it goes; otherwise
    // that quote (a whole unterminated string, say) is cut to an excerpt.
    static std::string reader_message(std::string_view what, bool redact_values) {
        if (what.find("ill-formed UTF-8 byte") != std::string_view::npos) return "invalid unicode code point";
        const auto column = what.find(", column ");
        // Searching from the column skips any earlier ": ". Without a column the search starts at
        // the beginning, and without a colon the whole text is kept.
        const auto colon = what.find(": ", column == std::string_view::npos ? 0 : column);
        const std::string_view message = colon == std::string_view::npos ? what : what.substr(colon + 2);
        constexpr std::string_view kLastRead = "; last read:";
        const auto last_read = message.find(kLastRead);
        if (last_read == std::string_view::npos) return std::string(message);
        if (redact_values) return std::string(message.substr(0, last_read));
        const std::size_t quote_start = last_read + kLastRead.size();
        return std::string(message.substr(0, quote_start)) + utils::excerpt(message.substr(quote_start));
    }

    std::string_view input_;
    Driver& driver_;
    bool redact_values_;
    std::size_t consumed_ = 0;
    std::size_t value_end_ = 0;
    std::optional<ReadError> syntax_error_;
};

Error positioned(std::string_view input, const ReadError& error) {
    const std::size_t offset = std::min(error.offset, input.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (input[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return Error(fmt::format("{} at line {} column {}", error.message, line, offset - line_start));
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

Status read_document(std::string_view input, std::unique_ptr<ValueReader> root, ReadOptions options) {
    // A byte-order mark is not white space (the JSON reader would skip it silently).
    if (input.starts_with("\xEF\xBB\xBF")) return positioned(input, {"expected value", 1});

    Driver driver(std::move(root), options.redact_values);
    SaxAdapter sax(input, driver, options.redact_values);
    const char* begin = input.data();
    // Both iterators point at the counter inside `sax`, so the adapter has to be built first.
    CountingIterator first(begin, begin, sax.consumed());
    CountingIterator last(begin, begin + input.size(), sax.consumed());
    // Not strict, so the parser leaves whatever follows the first value to the loop below.
    const bool parsed = nlohmann::json::sax_parse(first, last, &sax, nlohmann::json::input_format_t::json, /*strict=*/false);

    // A reader's failure makes a callback return false, which ends the parse without a syntax
    // error, so the driver is asked first. The last check catches a parse that ended with the root
    // reader still unfinished.
    if (driver.error()) return positioned(input, *driver.error());
    if (sax.syntax_error()) return positioned(input, *sax.syntax_error());
    if (!parsed || !driver.complete()) return positioned(input, {"EOF while parsing a value", input.size()});

    // Starts at the end of the value rather than at the bytes consumed: for `12x` the parser has
    // already taken the x, but value_end is 2, so the x is found and reported at column 3.
    for (std::size_t i = sax.value_end(); i < input.size(); ++i) {
        if (!is_json_space(input[i])) return positioned(input, {"trailing characters", i + 1});
    }
    return {};
}

std::string expected_variants(const std::vector<std::string_view>& names) {
    switch (names.size()) {
        case 0: return "there are no variants";
        case 1: return fmt::format("`{}`", names[0]);
        case 2: return fmt::format("`{}` or `{}`", names[0], names[1]);
        default: break;
    }
    // Three or more names give, for example, "one of `a`, `b`, `c`".
    std::string text = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += ", ";
        text += fmt::format("`{}`", names[i]);
    }
    return text;
}

// Each failure is recorded on the driver and its Step is dropped, so the caller learns of it from
// the nullopt and must stop reading itself. The buffer must hold at least one event.
std::optional<std::string> read_tag(Driver& driver, const BufferedValue& value, std::string_view tag_key, std::string_view expected) {
    if (value.first().kind != Event::Kind::StartObject) {
        driver.invalid_type(value.first(), expected);
        return std::nullopt;
    }
    const auto keys = value.find_keys(tag_key);
    if (keys.empty()) {
        driver.fail(fmt::format("missing field `{}`", tag_key));
        return std::nullopt;
    }
    // Duplicates are refused rather than letting the first or last one choose the variant.
    if (keys.size() > 1) {
        driver.fail(fmt::format("duplicate field `{}`", tag_key));
        return std::nullopt;
    }
    // The event right after a key is the start of its value, so a string tag is that single event.
    const Event& tag = value.events()[keys.front() + 1];
    if (tag.kind != Event::Kind::String) {
        driver.invalid_type(tag, "variant identifier");
        return std::nullopt;
    }
    return tag.text;
}

}  // namespace shared::json

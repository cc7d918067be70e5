#pragma once

// The JSON record layer: every type that is read from or written to JSON has a Codec, which says
// what it expects (for error messages), how to read it from the event stream and how to write it.
// Records declare their fields once, in declaration order; one generic reader and writer serve them.

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "json/driver.hpp"
#include "json/writer.hpp"

namespace shared::json {

template <class T>
struct Codec;  // specialised below and by types with their own JSON form

template <class T>
concept Codable = requires(T* target, Writer& writer, const T& value) {
    { Codec<T>::expected() } -> std::convertible_to<std::string>;
    { Codec<T>::reader(target) } -> std::same_as<std::unique_ptr<ValueReader>>;
    Codec<T>::write(writer, value);
};

// ---- Records --------------------------------------------------------------------------------

// How a record treats one of its keys.
enum class FieldKind {
    Required,  // a missing key fails the reading
    Optional,  // std::optional members are absent when missing or null; others keep their initializer when missing
    Hint,      // read only when its value fits, never written (see `hint`)
};

// One field of a record: its JSON key, the member it fills, and its kind.
template <class T, class M, FieldKind K>
struct Field {
    static constexpr FieldKind kind = K;
    std::string_view name;
    M T::*member;
};

template <class T, class M>
constexpr Field<T, M, FieldKind::Required> required(std::string_view name, M T::*member) { return {name, member}; }
template <class T, class M>
constexpr Field<T, std::optional<M>, FieldKind::Optional> optional(std::string_view name, std::optional<M> T::*member) {
    return {name, member};
}
template <class T, class M>
constexpr Field<T, M, FieldKind::Optional> defaulted(std::string_view name, M T::*member) { return {name, member}; }

// The kind of a field, from its type (the field itself is no constant inside a fold over them).
template <class F>
constexpr FieldKind kind_of() { return std::remove_cvref_t<F>::kind; }

// A key that a document may carry as advice (a download's announced size) but that is no part of
// the record's own form: a scalar value that reads as M fills the member; any other value, null or
// a container is skipped like an unknown key, and so is the key once a value has filled the
// member. It is never written, so a record written again has exactly its own keys.
template <class T, class M>
constexpr Field<T, std::optional<M>, FieldKind::Hint> hint(std::string_view name, std::optional<M> T::*member) {
    return {name, member};
}

// A record names itself ("struct <json_name>" in errors) and lists its fields:
//   static constexpr std::string_view json_name = "Download";
//   static constexpr auto json_fields() { return std::tuple{json::required("sha1", &Download::sha1), ...}; }
template <class T>
concept Record = requires {
    { T::json_name } -> std::convertible_to<std::string_view>;
    T::json_fields();
};

// Reads a hint: the member is set only when the value is a scalar that reads as M; anything else
// is consumed and leaves it as it was.
template <class M>
class HintReader final : public ValueReader {
public:
    explicit HintReader(std::optional<M>* target) : target_(target) {}

    Step on_event(Driver&, Event& event) override {
        if (event.starts_container()) return Step::delegate(std::make_unique<SkipReader>());
        M value{};
        Driver probe(Codec<M>::reader(&value));
        if (probe.feed(event) && probe.complete()) *target_ = std::move(value);
        return Step::done();
    }

private:
    std::optional<M>* target_;
};

template <Record T>
class RecordReader final : public ValueReader {
public:
    explicit RecordReader(T* target) : target_(target) {}

    Step on_event(Driver& driver, Event& event) override {
        if (!in_object_) {
            if (event.kind != Event::Kind::StartObject) return driver.invalid_type(event, Codec<T>::expected());
            in_object_ = true;
            return Step::next();
        }
        if (event.kind == Event::Kind::Key) return on_key(driver, event.text);
        return finish(driver);  // EndObject: readers of members consume everything in between
    }

private:
    static constexpr auto kFields = T::json_fields();
    static constexpr std::size_t kCount = std::tuple_size_v<decltype(kFields)>;
    static_assert(kCount <= 64, "records have at most 64 fields");

    Step on_key(Driver& driver, const std::string& key) {
        Step step = Step::push(std::make_unique<SkipReader>());
        bool duplicate = false;
        std::size_t index = 0;
        std::apply([&](const auto&... field) {
            ([&] {
                const std::size_t i = index++;
                if (field.name != key) return false;
                using Member = std::remove_cvref_t<decltype(target_->*field.member)>;
                if constexpr (kind_of<decltype(field)>() == FieldKind::Hint) {
                    // Like an unknown key it may stand twice; the first value that fits counts.
                    if (!(target_->*field.member)) {
                        step = Step::push(std::make_unique<HintReader<typename Member::value_type>>(&(target_->*field.member)));
                    }
                    return true;
                }
                if (seen_[i]) {
                    duplicate = true;
                    return true;
                }
                seen_[i] = true;
                step = Step::push(Codec<Member>::reader(&(target_->*field.member)));
                return true;
            }() || ...);
        }, kFields);
        if (duplicate) return driver.fail(fmt::format("duplicate field `{}`", key));
        return step;
    }

    Step finish(Driver& driver) {
        std::string_view missing;
        std::size_t index = 0;
        std::apply([&](const auto&... field) {
            ([&] {
                const std::size_t i = index++;
                if (kind_of<decltype(field)>() == FieldKind::Required && !seen_[i]) {
                    missing = field.name;
                    return true;
                }
                return false;
            }() || ...);
        }, kFields);
        if (!missing.empty()) return driver.fail(fmt::format("missing field `{}`", missing));
        return Step::done();
    }

    T* target_;
    bool in_object_ = false;
    std::array<bool, kCount> seen_{};
};

template <Record T>
struct Codec<T> {
    static std::string expected() { return fmt::format("struct {}", T::json_name); }
    static std::unique_ptr<ValueReader> reader(T* target) { return std::make_unique<RecordReader<T>>(target); }
    static void write(Writer& writer, const T& value) {
        writer.begin_object();
        write_fields(writer, value);
        writer.end_object();
    }
    // The members alone, for an object that holds a record's fields beside others (a variant's tag).
    static void write_fields(Writer& writer, const T& value) {
        std::apply([&](const auto&... field) {
            ([&] {
                if constexpr (kind_of<decltype(field)>() != FieldKind::Hint) {
                    writer.key(field.name);
                    Codec<std::remove_cvref_t<decltype(value.*field.member)>>::write(writer, value.*field.member);
                }
            }(), ...);
        }, T::json_fields());
    }
};

// ---- Scalars --------------------------------------------------------------------------------

// Reads one scalar with `accept(driver, event)`, which returns a Step.
template <class Accept>
class ScalarReader final : public ValueReader {
public:
    explicit ScalarReader(Accept accept) : accept_(std::move(accept)) {}
    Step on_event(Driver& driver, Event& event) override { return accept_(driver, event); }

private:
    Accept accept_;
};

template <class Accept>
std::unique_ptr<ValueReader> make_scalar_reader(Accept accept) {
    return std::make_unique<ScalarReader<Accept>>(std::move(accept));
}

template <>
struct Codec<std::string> {
    static std::string expected() { return "a string"; }
    static std::unique_ptr<ValueReader> reader(std::string* target) {
        return make_scalar_reader([target](Driver& driver, Event& event) {
            if (event.kind != Event::Kind::String) return driver.invalid_type(event, expected());
            *target = std::move(event.text);
            return Step::done();
        });
    }
    static void write(Writer& writer, const std::string& value) { writer.string(value); }
};

template <>
struct Codec<bool> {
    static std::string expected() { return "a boolean"; }
    static std::unique_ptr<ValueReader> reader(bool* target) {
        return make_scalar_reader([target](Driver& driver, Event& event) {
            if (event.kind != Event::Kind::Bool) return driver.invalid_type(event, expected());
            *target = event.boolean;
            return Step::done();
        });
    }
    static void write(Writer& writer, bool value) { writer.boolean(value); }
};

template <class T>
    requires(std::integral<T> && !std::same_as<T, bool>)
struct Codec<T> {
    static std::string expected() { return fmt::format("{}{}", std::is_signed_v<T> ? 'i' : 'u', sizeof(T) * 8); }
    static std::unique_ptr<ValueReader> reader(T* target) {
        return make_scalar_reader([target](Driver& driver, Event& event) {
            using Limits = std::numeric_limits<T>;
            if (event.kind == Event::Kind::Uint) {
                if (event.unsigned_integer > static_cast<std::uint64_t>(Limits::max())) {
                    return driver.fail(fmt::format("invalid value: {}, expected {}", driver.describe(event), expected()));
                }
                *target = static_cast<T>(event.unsigned_integer);
                return Step::done();
            }
            if (event.kind == Event::Kind::Int) {
                if constexpr (std::is_signed_v<T>) {
                    if (event.integer >= static_cast<std::int64_t>(Limits::min())) {
                        *target = static_cast<T>(event.integer);
                        return Step::done();
                    }
                }
                return driver.fail(fmt::format("invalid value: {}, expected {}", driver.describe(event), expected()));
            }
            return driver.invalid_type(event, expected());
        });
    }
    static void write(Writer& writer, T value) {
        if constexpr (std::is_signed_v<T>) {
            writer.signed_integer(value);
        } else {
            writer.unsigned_integer(value);
        }
    }
};

// ---- Optional values, lists and maps ----------------------------------------------------------

template <Codable T>
struct Codec<std::optional<T>> {
    static std::string expected() { return Codec<T>::expected(); }
    static std::unique_ptr<ValueReader> reader(std::optional<T>* target) {
        return make_scalar_reader([target](Driver&, Event& event) {
            if (event.kind == Event::Kind::Null) {
                target->reset();
                return Step::done();
            }
            target->emplace();
            return Step::delegate(Codec<T>::reader(&**target));
        });
    }
    static void write(Writer& writer, const std::optional<T>& value) {
        if (value) {
            Codec<T>::write(writer, *value);
        } else {
            writer.null();
        }
    }
};

// A JSON array read into a list, or into a set (where a repeated element is kept once).
template <class Container>
class SequenceReader final : public ValueReader {
public:
    using Element = typename Container::value_type;
    explicit SequenceReader(Container* target) : target_(target) {}

    Step on_event(Driver& driver, Event& event) override {
        if (!in_array_) {
            if (event.kind != Event::Kind::StartArray) return driver.invalid_type(event, "a sequence");
            in_array_ = true;
            target_->clear();
            return Step::next();
        }
        // The previous element's reader has finished with it.
        if (pending_) {
            target_->insert(target_->end(), std::move(*pending_));
            pending_.reset();
        }
        if (event.kind == Event::Kind::EndArray) return Step::done();
        pending_.emplace();
        return Step::push_forward(Codec<Element>::reader(&*pending_));
    }

private:
    Container* target_;
    std::optional<Element> pending_;  // the element being read; stays in place until its reader is done
    bool in_array_ = false;
};

template <class Container>
struct SequenceCodec {
    static std::string expected() { return "a sequence"; }
    static std::unique_ptr<ValueReader> reader(Container* target) { return std::make_unique<SequenceReader<Container>>(target); }
    static void write(Writer& writer, const Container& values) {
        writer.begin_array();
        for (const auto& value : values) Codec<typename Container::value_type>::write(writer, value);
        writer.end_array();
    }
};

template <Codable T>
struct Codec<std::vector<T>> : SequenceCodec<std::vector<T>> {};
template <Codable T>
struct Codec<std::set<T>> : SequenceCodec<std::set<T>> {};

// A JSON object read as names to values: a name given twice keeps the later value.
template <class Map>
class MapReader final : public ValueReader {
public:
    explicit MapReader(Map* target) : target_(target) {}

    Step on_event(Driver& driver, Event& event) override {
        if (!in_object_) {
            if (event.kind != Event::Kind::StartObject) return driver.invalid_type(event, "a map");
            in_object_ = true;
            target_->clear();
            return Step::next();
        }
        if (event.kind == Event::Kind::EndObject) return Step::done();
        auto& slot = (*target_)[std::move(event.text)];
        slot = typename Map::mapped_type{};
        return Step::push(Codec<typename Map::mapped_type>::reader(&slot));
    }

private:
    Map* target_;
    bool in_object_ = false;
};

template <class Map>
struct MapCodec {
    static std::string expected() { return "a map"; }
    static std::unique_ptr<ValueReader> reader(Map* target) { return std::make_unique<MapReader<Map>>(target); }
    static void write(Writer& writer, const Map& map) {
        writer.begin_object();
        for (const auto& [name, value] : map) {
            writer.key(name);
            Codec<typename Map::mapped_type>::write(writer, value);
        }
        writer.end_object();
    }
};

// Names to values in the order the document gives them (a name given twice keeps its first place
// and its later value), for small documents whose order means something (lookups are linear).
template <class V>
class OrderedMap {
public:
    using mapped_type = V;
    using value_type = std::pair<std::string, V>;

    V& operator[](std::string name) {
        for (auto& entry : entries_) {
            if (entry.first == name) return entry.second;
        }
        return entries_.emplace_back(std::move(name), V{}).second;
    }
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    bool operator==(const OrderedMap&) const = default;

private:
    std::vector<value_type> entries_;
};

template <Codable V>
struct Codec<std::map<std::string, V>> : MapCodec<std::map<std::string, V>> {};
template <Codable V>
struct Codec<std::unordered_map<std::string, V>> : MapCodec<std::unordered_map<std::string, V>> {};
template <Codable V>
struct Codec<OrderedMap<V>> : MapCodec<OrderedMap<V>> {};

// ---- Enumerations written as their names ------------------------------------------------------

// Specialise with `static constexpr std::string_view name` and `static constexpr std::array values`
// of (value, text) pairs to read and write an enumeration as one of its texts, compared exactly.
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
    { EnumNames<E>::name } -> std::convertible_to<std::string_view>;
    EnumNames<E>::values;
};

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`": what an unknown variant was expected to be.
std::string expected_variants(const std::vector<std::string_view>& names);

template <NamedEnum E>
struct Codec<E> {
    static std::string expected() { return fmt::format("enum {}", EnumNames<E>::name); }
    static std::unique_ptr<ValueReader> reader(E* target) {
        return make_scalar_reader([target](Driver& driver, Event& event) {
            if (event.kind != Event::Kind::String) return driver.invalid_type(event, expected());
            for (const auto& [value, text] : EnumNames<E>::values) {
                if (text == event.text) {
                    *target = value;
                    return Step::done();
                }
            }
            std::vector<std::string_view> names;
            for (const auto& entry : EnumNames<E>::values) names.push_back(entry.second);
            return driver.unknown_variant(event.text, expected_variants(names));
        });
    }
    static void write(Writer& writer, E value) {
        for (const auto& [candidate, text] : EnumNames<E>::values) {
            if (candidate == value) {
                writer.string(text);
                return;
            }
        }
    }
    static std::string_view name_of(E value) {
        for (const auto& [candidate, text] : EnumNames<E>::values) {
            if (candidate == value) return text;
        }
        return {};
    }
};

// ---- Values that must be seen whole before they can be read ---------------------------------

// The most events one buffered value may hold. A real variant value (an argument with its rules,
// an account backend) holds a few dozen; an event takes some 70 bytes against the one to three
// bytes of text it may stand for, so a document's limit alone would let a value take far more
// memory than the document.
inline constexpr std::size_t kMaxBufferedEvents = 16384;

// Buffers one whole value and hands it to `resolve(driver, value, target)`, which reads it into
// the target and returns Step::done(), or fails through the driver. Serves untagged and
// internally tagged variants. A value of more than kMaxBufferedEvents events fails.
template <class T>
class BufferingReader final : public ValueReader {
public:
    using Resolve = std::function<Step(Driver&, BufferedValue&&, T*)>;
    BufferingReader(T* target, Resolve resolve) : target_(target), resolve_(std::move(resolve)) {}

    Step on_event(Driver& driver, Event& event) override {
        if (event.starts_container()) {
            ++depth_;
        } else if (event.ends_container()) {
            --depth_;
        }
        if (events_.size() == kMaxBufferedEvents) {
            return driver.fail(fmt::format("value too large: more than {} values and keys in one variant", kMaxBufferedEvents));
        }
        events_.push_back(std::move(event));
        if (depth_ > 0) return Step::next();
        return resolve_(driver, BufferedValue(std::move(events_)), target_);
    }

private:
    T* target_;
    Resolve resolve_;
    std::vector<Event> events_;
    std::size_t depth_ = 0;
};

// Reads a buffered value as U; on failure the error is dropped (untagged variants try the next).
template <Codable U>
bool try_read(const BufferedValue& value, U* target, std::size_t offset) {
    return value.replay(Codec<U>::reader(target), offset, nullptr);
}

// Reads a buffered value as U; on failure the error is reported through `driver`.
template <Codable U>
Step read_or_fail(Driver& driver, const BufferedValue& value, U* target) {
    std::optional<ReadError> error;
    if (value.replay(Codec<U>::reader(target), driver.offset(), &error, driver.redacts_values())) return Step::done();
    return driver.fail(error->message);
}

// The tag of an internally tagged object: the value of its member `tag_key`, which may stand
// anywhere in the object. Fails through the driver as the conventions say.
std::optional<std::string> read_tag(Driver& driver, const BufferedValue& value, std::string_view tag_key, std::string_view expected);

}  // namespace shared::json

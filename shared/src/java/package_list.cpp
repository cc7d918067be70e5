/*
 * Reads the package service's JSON answer as a stream of events and keeps only the few facts a
 * download needs. PackageListReader takes the outer value and hands a first element that is an
 * object to FirstPackageReader, which gives each member's value to a reader of its own. They all
 * write into the one PackageList owned by read_package_list. Values of an unexpected shape are
 * skipped, not refused.
 */
#include "java/package_list.hpp"

#include <memory>

#include "json/codec.hpp"
#include "json/json.hpp"

namespace shared::java {

namespace {

using json::Driver;
using json::Event;
using json::SkipReader;
using json::Step;
using json::ValueReader;

// A value that should be a text: kept when it is one, forgotten otherwise.
class TextOrNothingReader final : public ValueReader {
public:
    explicit TextOrNothingReader(std::optional<std::string>* target) : target_(target) {}
    Step on_event(Driver&, Event& event) override {
        // Cleared before the kind is known, so a repeated key counts by its last value: a text
        // followed by null leaves no URL.
        target_->reset();
        if (event.kind == Event::Kind::String) *target_ = std::move(event.text);
        if (event.starts_container()) return Step::delegate(std::make_unique<SkipReader>());
        return Step::done();
    }

private:
    std::optional<std::string>* target_;
};

// The first package: only its "download_url" member counts (the last one when it repeats), and
// its "size" as the archive's bound (the first that reads as one).
class FirstPackageReader final : public ValueReader {
public:
    explicit FirstPackageReader(PackageList* target) : target_(target) {}
    Step on_event(Driver&, Event& event) override {
        switch (event.kind) {
            case Event::Kind::StartObject: return Step::next();
            case Event::Kind::Key:
                if (event.text == "download_url") return Step::push(std::make_unique<TextOrNothingReader>(&target_->first_download_url));
                // HintReader leaves the target unset when the value does not fit, so a "size" of
                // null followed by one of 5 gives 5.
                if (event.text == "size" && !target_->first_size) {
                    return Step::push(std::make_unique<json::HintReader<std::uint64_t>>(&target_->first_size));
                }
                // Unknown members need a reader too: a scalar value arriving here would reach the
                // default case and end the package early.
                return Step::push(std::make_unique<SkipReader>());
            default: return Step::done();  // the end of the object
        }
    }

private:
    PackageList* target_;
};

class PackageListReader final : public ValueReader {
public:
    explicit PackageListReader(PackageList* target) : target_(target) {}
    Step on_event(Driver&, Event& event) override {
        if (!started_) {
            started_ = true;
            target_->is_array = event.kind == Event::Kind::StartArray;
            if (target_->is_array) return Step::next();
            // An answer that is no array is still consumed to its end, leaving `is_array` false
            // for the caller to judge.
            if (event.starts_container()) return Step::delegate(std::make_unique<SkipReader>());
            return Step::done();
        }
        if (event.kind == Event::Kind::EndArray) return Step::done();
        // Taken before the flag is cleared, so only the very first element counts: [3,
        // {"download_url": "x"}] gives a list that is not empty but has no URL.
        const bool first = target_->empty;
        target_->empty = false;
        // The element's opening event has already arrived here, so it is forwarded;
        // FirstPackageReader starts with it.
        if (first && event.kind == Event::Kind::StartObject) return Step::push_forward(std::make_unique<FirstPackageReader>(target_));
        if (event.starts_container()) return Step::push_forward(std::make_unique<SkipReader>());
        return Step::next();  // a scalar element
    }

private:
    PackageList* target_;
    bool started_ = false;
};

}  // namespace

Result<PackageList> read_package_list(std::string_view json) {
    PackageList list;
    // The readers point into `list`, which therefore has to outlive this call. On malformed JSON
    // the error is returned and the partly filled list dropped.
    TRY(json::read_document(json, std::make_unique<PackageListReader>(&list)));
    return list;
}

}  // namespace shared::java

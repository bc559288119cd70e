// The readings file data\readings.csv and the ordered set of readings it
// loads into. Every summary loads the file afresh, so loading is the hot
// path: the store keeps readings in one sorted vector of small records with
// their serials interned.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/timeutil.h"

namespace tavelin {

// Numbered as the Kind column's order; the numbers are the sort order.
enum class ReadingKind : uint8_t {
    automatic = 0,
    automatic_high = 1,
    automatic_low = 2,
    scan = 3,
    finger_stick = 4,
};

// One glucose reading. Ordered by serial (byte order), time, glucose, kind.
// Glucose is any signed 64-bit value (nothing limits what a file may hold),
// so sums of readings need a wider type or a check.
struct Reading {
    std::string serial;
    MinuteStamp time = 0;
    int64_t glucose = 0;  // mg/dL
    ReadingKind kind = ReadingKind::automatic;

    friend bool operator==(const Reading&, const Reading&) = default;
    friend std::strong_ordering operator<=>(const Reading&, const Reading&) = default;
};

// An ordered set of readings passed between modules (new readings of an
// import, readings to append).
using ReadingSet = std::set<Reading>;

// A reading as the store holds it; the serial points into the store, which
// must outlive it.
struct ReadingRef {
    std::string_view serial;
    MinuteStamp time = 0;
    int64_t glucose = 0;
    ReadingKind kind = ReadingKind::automatic;

    Reading to_reading() const { return Reading{std::string(serial), time, glucose, kind}; }
    friend bool operator==(const ReadingRef&, const ReadingRef&) = default;
};

// One line of a data file that could not be read.
struct LineProblem {
    uint64_t line = 0;    // counted from 1, blank lines included
    std::string message;  // no final full stop
    friend bool operator==(const LineProblem&, const LineProblem&) = default;
};

// A loaded readings file: the readings as an ordered set without repeats,
// and the unreadable lines in file order.
class ReadingsStore {
    struct Entry;

public:
    std::vector<LineProblem> problems;

    // The store of these readings (sorted, repeats dropped), with no problems.
    static ReadingsStore from_readings(std::vector<Reading> readings);

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // The reading at a position of the set's order.
    ReadingRef operator[](size_t index) const;

    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ReadingRef;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = ReadingRef;

        Iterator() = default;
        ReadingRef operator*() const { return (*store_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++index_;
            return old;
        }
        Iterator& operator--() {
            --index_;
            return *this;
        }
        Iterator operator--(int) {
            Iterator old = *this;
            --index_;
            return old;
        }
        Iterator& operator+=(difference_type n) {
            index_ = index_ + static_cast<size_t>(n);
            return *this;
        }
        Iterator& operator-=(difference_type n) {
            index_ = index_ - static_cast<size_t>(n);
            return *this;
        }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        ReadingRef operator[](difference_type n) const { return *(*this + n); }
        friend bool operator==(const Iterator& a, const Iterator& b) {
            return a.index_ == b.index_;
        }
        friend auto operator<=>(const Iterator& a, const Iterator& b) {
            return a.index_ <=> b.index_;
        }
        size_t index() const { return index_; }

    private:
        friend class ReadingsStore;
        Iterator(const ReadingsStore* store, size_t index) : store_(store), index_(index) {}
        const ReadingsStore* store_ = nullptr;
        size_t index_ = 0;
    };

    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, entries_.size()); }

    struct Range {
        Iterator first;
        Iterator last;
        Iterator begin() const { return first; }
        Iterator end() const { return last; }
        bool empty() const { return first == last; }
        size_t size() const { return static_cast<size_t>(last - first); }
    };

    // Exact lookups by the whole reading (a binary search, not a scan).
    bool contains(const Reading& reading) const;
    bool contains(std::string_view serial, MinuteStamp time, int64_t glucose,
                  ReadingKind kind) const;

    // The readings of one serial and time, in the set's order (glucose, kind).
    Range serial_and_time(std::string_view serial, MinuteStamp time) const;

    // A copy of the readings as an ordered set.
    ReadingSet to_set() const;

    // Bytes held by the readings (for the memory budget of big files).
    size_t memory_bytes() const;

private:
    // 24 bytes a reading: the serial is an index into serials_, which is in
    // byte order, so comparing indexes compares the texts.
    struct Entry {
        MinuteStamp time = 0;
        int64_t glucose = 0;
        uint32_t serial = 0;
        ReadingKind kind = ReadingKind::automatic;
    };

    friend struct StoreBuilder;
    std::optional<uint32_t> serial_index(std::string_view serial) const;

    std::vector<std::string> serials_;
    std::vector<Entry> entries_;
};

namespace store {

inline constexpr std::string_view header_line = "Serial Number,Time,Glucose mg/dL,Kind";
inline constexpr std::string_view old_header_line = "Serial Number,Time,Glucose mg/dL";
inline constexpr std::string_view finger_stick_serial = "finger stick";
inline constexpr std::string_view dexcom_serial = "Dexcom";

// data\readings.csv, relative to the working folder.
std::filesystem::path readings_path();

// The Kind column's words: "automatic", "automatic High", "automatic Low",
// "scan", "finger stick" (case matters).
std::string_view kind_name(ReadingKind kind);
std::optional<ReadingKind> parse_kind(std::string_view name);

// A store, or the sentence saying why the file could not be read.
struct LoadResult {
    std::optional<ReadingsStore> store;
    std::string message;  // set when store is none
};

// data\readings.csv, afresh on every call.
[[nodiscard]] LoadResult load();

// Any readings file; a missing file (or folder) is an empty store.
[[nodiscard]] LoadResult load_readings(const std::filesystem::path& path);

// Reads the text of a readings file (after the whole-file checks) into a
// store. Split out so the line parser can be exercised on its own.
ReadingsStore parse_readings_text(std::string_view text);

// One line without its line end: serial, stamp text, glucose, kind word,
// joined by commas. The serial goes through clean_serial, so the line always
// reads back as one reading.
std::string reading_line(const Reading& reading);

// A serial as it can be written and read back unchanged: commas and line
// feeds become spaces, ill-formed UTF-8 is repaired, and white space is
// trimmed from the ends. Every serial a loaded file can hold is left exactly
// as it is, so readings taken from another readings file match after they
// are appended. Readers building readings from other files should use it,
// so that what they compare with the store is what the file will hold.
std::string clean_serial(std::string_view serial);

// Appends the readings to data\readings.csv sorted by time (stably, so equal
// times stay in set order), flushed to disk; none, or the sentence.
[[nodiscard]] std::optional<std::string> append_readings(const ReadingSet& readings);

// Picks the readings to append from data\readings.csv as held (an empty
// store when there is none yet); false stops with nothing written, the
// picker keeping why for its caller.
using PickReadings = std::function<bool(const ReadingsStore& held, ReadingSet& picked)>;

struct PickedAppend {
    size_t appended = 0;                 // readings written
    std::optional<std::string> message;  // the sentence when reading or writing failed
    bool unreadable = false;             // the message is a load's: the file could not be read
    bool refused = false;                // the hold was refused: the message says all of it
};

// As append_readings, with the readings picked from the file once it is
// held, so that what another copy added just before is seen. Nothing is
// written when none are picked. A file that cannot be read gives the
// sentence a load gives.
[[nodiscard]] PickedAppend append_picked_readings(const PickReadings& pick);

struct FingerStick {
    MinuteStamp time = 0;
    int64_t glucose = 0;
    friend bool operator==(const FingerStick&, const FingerStick&) = default;
};

// Looks at data\readings.csv as held, before its line is looked for; a
// sentence stops the change with nothing written.
using CheckHeld = std::function<std::optional<std::string>(const ReadingsStore& held)>;

// Replaces (new given) or removes the first line of the typed finger stick
// (old time, old glucose); every other byte of the file stays as it was.
// What `check` decides from the file holds until the line is replaced:
// another copy's change or append waits meanwhile.
[[nodiscard]] std::optional<std::string> replace_finger_stick_line(
    MinuteStamp old_time, int64_t old_glucose, std::optional<FingerStick> replacement,
    const CheckHeld& check = {});

// The spoken value: "High (above 400)", "Low (below 40)", "130 (finger stick)" or "130".
std::string glucose_text(const ReadingsStore& store, MinuteStamp time, int64_t glucose);

bool has_finger_stick(const ReadingsStore& store, MinuteStamp time, int64_t glucose);
bool has_dexcom_mark(const ReadingsStore& store, MinuteStamp time, int64_t glucose,
                     ReadingKind kind);

struct TimeValue {
    MinuteStamp time = 0;
    int64_t glucose = 0;
    friend bool operator==(const TimeValue&, const TimeValue&) = default;
};

struct TimeValueKind {
    MinuteStamp time = 0;
    int64_t glucose = 0;
    ReadingKind kind = ReadingKind::automatic;
    friend bool operator==(const TimeValueKind&, const TimeValueKind&) = default;
};

// Times of every reading that is not a finger stick, ascending, each once.
std::vector<MinuteStamp> sensor_times(const ReadingsStore& store);
// Times of every reading, ascending, each once.
std::vector<MinuteStamp> all_times(const ReadingsStore& store);
// Every reading's (time, glucose), sorted by time then glucose; repeats kept.
std::vector<TimeValue> time_value_pairs(const ReadingsStore& store);
// Every reading's (time, glucose, kind), sorted by all three; repeats kept.
std::vector<TimeValueKind> time_value_kinds(const ReadingsStore& store);
// The triples of a set of readings in the set's order, unsorted.
std::vector<TimeValueKind> collect_time_value_kinds(const ReadingSet& readings);
// Every finger stick, whatever its serial, newest first (higher value first
// at equal times).
std::vector<FingerStick> finger_sticks_newest_first(const ReadingsStore& store);

}  // namespace store

namespace import {

// The times of a set of readings in the set's order (serial first), neither
// sorted nor de-duplicated.
std::vector<MinuteStamp> reading_times(const ReadingSet& readings);

}  // namespace import

}  // namespace tavelin

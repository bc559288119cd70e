/*
 * Reads the readings file into a sorted, repeat-free store, answers lookups on that store, and
 * appends or rewrites lines in the file. File bytes are checked as UTF-8, each line goes through
 * parse_line, which uses a StampReader and feeds a StoreBuilder, and finish ranks the serials and
 * orders the entries by serial, time, glucose and kind with repeats dropped. The lookups
 * binary-search that order, and the selectors copy each serial's run and merge the runs instead of
 * sorting. Appends and the finger-stick rewrite take a hold on the file first and decide what to
 * write from the file as read inside that hold.
 */
#include "data/store.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <tuple>
#include <unordered_map>

#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/numbers.h"
#include "foundation/problem_log.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "foundation/units.h"
#include "foundation/utf8.h"

namespace tavelin {

namespace {

// A name's position here is its ReadingKind value: parse_kind casts the index it finds and
// kind_name indexes by the value, so reordering this list changes how every stored kind is read.
constexpr std::string_view kind_names[] = {"automatic", "automatic High", "automatic Low", "scan",
                                           "finger stick"};

// ASCII digits only; a zero length gives true.
bool all_digits(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
    }
    return true;
}

// Callers check the digits first; fields are at most four digits, so the value cannot overflow,
// e.g. "2026" gives 2026.
int64_t digits_value(const char* p, size_t n) {
    int64_t value = 0;
    for (size_t i = 0; i < n; ++i) value = value * 10 + (p[i] - '0');
    return value;
}

// Reads the stamp field. Files written by the program hold the 16-byte form
// "2026-10-23 19:52" on every line, and consecutive lines mostly share their
// date, so that form is read directly with the last date remembered; any
// other form goes to the general parser, which gives the same answer.
class StampReader {
public:
    // For "2026-10-23 19:52" the fast path gives hour 19 and minute 52, so the result is that
    // date's midnight plus 19 * 60 + 52 = 1192 minutes.
    std::optional<MinuteStamp> read(std::string_view field) {
        const char* p = field.data();
        if (field.size() == 16 && p[4] == '-' && p[7] == '-' && p[10] == ' ' && p[13] == ':' &&
            all_digits(p, 4) && all_digits(p + 5, 2) && all_digits(p + 8, 2) &&
            all_digits(p + 11, 2) && all_digits(p + 14, 2)) {
            int64_t hour = digits_value(p + 11, 2);
            int64_t minute = digits_value(p + 14, 2);
            // An impossible hour or minute fails here without trying the general parser.
            if (hour > 23 || minute > 59) return std::nullopt;
            // The date is remembered only after make_stamp accepts it, so a bad date never
            // replaces a good remembered one.
            if (!has_date_ || std::memcmp(date_, p, 10) != 0) {
                auto midnight = timeutil::make_stamp(digits_value(p, 4), digits_value(p + 5, 2),
                                                     digits_value(p + 8, 2), 0, 0);
                if (!midnight) return std::nullopt;
                std::memcpy(date_, p, 10);
                midnight_ = *midnight;
                has_date_ = true;
            }
            return midnight_ + hour * 60 + minute;
        }
        return timeutil::parse_stamp(field);
    }

private:
    // Holds the ten date bytes with no terminator; it is only ever compared with memcmp over those
    // ten bytes.
    char date_[10] = {};
    MinuteStamp midnight_ = 0;
    bool has_date_ = false;
};

}  // namespace

// Collects readings in any order and turns them into the sorted, repeat-free
// store: serials are interned as they come, then ranked in byte order.
struct StoreBuilder {
    ReadingsStore store;
    // Maps each serial seen to its order of first appearance, which is its index into texts until
    // finish renumbers by rank.
    std::unordered_map<std::string_view, uint32_t> ids;
    std::vector<std::unique_ptr<std::string>> texts;  // stable storage for the map's keys
    // With has_last, lets a run of lines sharing a serial skip the hash lookup.
    uint32_t last_id = 0;
    bool has_last = false;

    void reserve(size_t count) { store.entries_.reserve(count); }

    // For serials arriving "B", "B", "A", the ids are 0, 0, 1; the second "B" is answered from
    // last_id alone.
    uint32_t intern(std::string_view serial) {
        if (has_last && *texts[last_id] == serial) return last_id;
        auto found = ids.find(serial);
        if (found == ids.end()) {
            texts.push_back(std::make_unique<std::string>(serial));
            found = ids.emplace(*texts.back(), static_cast<uint32_t>(texts.size() - 1)).first;
        }
        last_id = found->second;
        has_last = true;
        return last_id;
    }

    // The entry's serial field holds the interned id until finish replaces it with the serial's
    // rank.
    void add(std::string_view serial, MinuteStamp time, int64_t glucose, ReadingKind kind) {
        store.entries_.push_back(ReadingsStore::Entry{time, glucose, intern(serial), kind});
    }

    // Must be called once, after every add; the builder's serial tables are emptied here.
    ReadingsStore finish() {
        using Entry = ReadingsStore::Entry;
        auto& entries = store.entries_;
        const size_t serial_count = texts.size();

        // Rank the serials in byte order and renumber the readings by rank.
        std::vector<uint32_t> order(serial_count);
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return *texts[a] < *texts[b]; });
        // Example: with texts "B" then "A", order is [1, 0], so rank[1] = 0, rank[0] = 1 and
        // serials_ becomes ["A", "B"].
        std::vector<uint32_t> rank(serial_count);
        store.serials_.reserve(serial_count);
        for (uint32_t i = 0; i < serial_count; ++i) {
            rank[order[i]] = i;
            // The strings are moved out, leaving the map's keys viewing emptied strings, which is
            // why both tables are cleared right after.
            store.serials_.push_back(std::move(*texts[order[i]]));
        }
        ids.clear();
        texts.clear();

        // counts[s + 1] tallies serial s; after the partial sum counts[s] is where serial s's
        // group begins, e.g. tallies [0, 2, 3] become [0, 2, 5].
        std::vector<size_t> counts(serial_count + 1, 0);
        bool serials_in_order = true;
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i].serial = rank[entries[i].serial];
            ++counts[entries[i].serial + 1];
            // When the ranks already never decrease, the entries are grouped and the counting sort
            // is skipped.
            if (i > 0 && entries[i].serial < entries[i - 1].serial) serials_in_order = false;
        }
        std::partial_sum(counts.begin(), counts.end(), counts.begin());

        // Group by serial with a stable counting sort; files usually hold few
        // serials, each appended mostly in time order.
        if (!serials_in_order) {
            std::vector<Entry> grouped(entries.size());
            // next[s] starts at group s's first slot and moves up as each of its readings is
            // placed, keeping their arrival order.
            std::vector<size_t> next(counts.begin(), counts.end() - 1);
            for (const Entry& entry : entries) grouped[next[entry.serial]++] = entry;
            entries.swap(grouped);
        }

        // Within a serial's group this gives the serial, time, glucose, kind order that contains
        // and serial_and_time search by.
        auto less = [](const Entry& a, const Entry& b) {
            if (a.time != b.time) return a.time < b.time;
            if (a.glucose != b.glucose) return a.glucose < b.glucose;
            return a.kind < b.kind;
        };
        for (size_t s = 0; s < serial_count; ++s) {
            auto first = entries.begin() + static_cast<std::ptrdiff_t>(counts[s]);
            auto last = entries.begin() + static_cast<std::ptrdiff_t>(counts[s + 1]);
            // Groups appended in time order pass the check and are not sorted.
            if (!std::is_sorted(first, last, less)) std::sort(first, last, less);
        }
        auto same = [](const Entry& a, const Entry& b) {
            return a.serial == b.serial && a.time == b.time && a.glucose == b.glucose &&
                   a.kind == b.kind;
        };
        // std::unique drops only neighbours, but after the sort equal readings sit together, so
        // every repeat goes.
        entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());
        // Gives memory back only when over an eighth is spare, e.g. capacity 1200 for 1000
        // entries, since 1200 > 1125.
        if (entries.capacity() > entries.size() + entries.size() / 8) entries.shrink_to_fit();
        // texts is now empty, so the intern short-cut must not be used with the old last_id.
        has_last = false;
        return std::move(store);
    }
};

// ---- ReadingsStore -------------------------------------------------------

ReadingsStore ReadingsStore::from_readings(std::vector<Reading> readings) {
    StoreBuilder builder;
    builder.reserve(readings.size());
    for (const Reading& reading : readings) {
        builder.add(reading.serial, reading.time, reading.glucose, reading.kind);
    }
    return builder.finish();
}

// The returned serial views the string in serials_ by the entry's rank, so every reading of one
// serial shares that string.
ReadingRef ReadingsStore::operator[](size_t index) const {
    const Entry& entry = entries_[index];
    return ReadingRef{serials_[entry.serial], entry.time, entry.glucose, entry.kind};
}

// serials_ is in byte order after finish, so a binary search finds the rank that entries store.
std::optional<uint32_t> ReadingsStore::serial_index(std::string_view serial) const {
    auto found = std::lower_bound(serials_.begin(), serials_.end(), serial,
                                  [](const std::string& a, std::string_view b) { return a < b; });
    if (found == serials_.end() || *found != serial) return std::nullopt;
    return static_cast<uint32_t>(found - serials_.begin());
}

// The comparison must match the store's order; an unknown serial is answered false with no search.
bool ReadingsStore::contains(std::string_view serial, MinuteStamp time, int64_t glucose,
                             ReadingKind kind) const {
    auto index = serial_index(serial);
    if (!index) return false;
    Entry key{time, glucose, *index, kind};
    auto less = [](const Entry& a, const Entry& b) {
        if (a.serial != b.serial) return a.serial < b.serial;
        if (a.time != b.time) return a.time < b.time;
        if (a.glucose != b.glucose) return a.glucose < b.glucose;
        return a.kind < b.kind;
    };
    return std::binary_search(entries_.begin(), entries_.end(), key, less);
}

bool ReadingsStore::contains(const Reading& reading) const {
    return contains(reading.serial, reading.time, reading.glucose, reading.kind);
}

// Gives every reading of the serial at that minute, whatever its glucose or kind; an unknown
// serial gives an empty range at end().
ReadingsStore::Range ReadingsStore::serial_and_time(std::string_view serial,
                                                    MinuteStamp time) const {
    auto index = serial_index(serial);
    if (!index) return Range{end(), end()};
    auto key_less = [](const Entry& a, std::pair<uint32_t, MinuteStamp> key) {
        return std::pair(a.serial, a.time) < key;
    };
    auto less_key = [](std::pair<uint32_t, MinuteStamp> key, const Entry& a) {
        return key < std::pair(a.serial, a.time);
    };
    auto key = std::pair(*index, time);
    auto first = std::lower_bound(entries_.begin(), entries_.end(), key, key_less);
    auto last = std::upper_bound(first, entries_.end(), key, less_key);
    return Range{Iterator(this, static_cast<size_t>(first - entries_.begin())),
                 Iterator(this, static_cast<size_t>(last - entries_.begin()))};
}

ReadingSet ReadingsStore::to_set() const {
    ReadingSet set;
    for (ReadingRef reading : *this) set.insert(set.end(), reading.to_reading());
    return set;
}

// Counts reserved room, not used room, for the entries and serial strings; problems are not
// counted.
size_t ReadingsStore::memory_bytes() const {
    size_t bytes = entries_.capacity() * sizeof(Entry) + serials_.capacity() * sizeof(std::string);
    for (const std::string& serial : serials_) bytes += serial.capacity();
    return bytes;
}

namespace store {

namespace {

// Selectors copy out of the set. Within one serial the set is already in time
// order, so the copies are runs that only need merging, not sorting.
template <typename T, typename Less>
void merge_runs(std::vector<T>& items, std::vector<size_t> starts, Less less) {
    // Each pass merges neighbouring runs in pairs until one remains; for 12 items with starts [0,
    // 3, 5, 9], the sentinel makes [0, 3, 5, 9, 12], the first pass leaves [0, 5, 12] and the
    // second [0, 12].
    starts.push_back(items.size());
    while (starts.size() > 2) {
        std::vector<size_t> merged;
        merged.reserve(starts.size() / 2 + 2);
        size_t i = 0;
        for (; i + 2 < starts.size(); i += 2) {
            auto base = items.begin();
            std::inplace_merge(base + static_cast<std::ptrdiff_t>(starts[i]),
                               base + static_cast<std::ptrdiff_t>(starts[i + 1]),
                               base + static_cast<std::ptrdiff_t>(starts[i + 2]), less);
            merged.push_back(starts[i]);
        }
        // An odd run out is carried unmerged into the next pass.
        for (; i + 1 < starts.size(); ++i) merged.push_back(starts[i]);
        merged.push_back(items.size());
        starts.swap(merged);
    }
}

// A new run starts when the serial's string changes; comparing data pointers works because all
// readings of one serial view the same string and each serial's readings are contiguous.
template <typename T, typename Keep, typename Make, typename Less>
std::vector<T> collect_sorted(const ReadingsStore& store, Keep keep, Make make, Less less) {
    std::vector<T> items;
    items.reserve(store.size());
    std::vector<size_t> starts;
    std::string_view serial;
    bool first = true;
    for (ReadingRef reading : store) {
        if (!keep(reading)) continue;
        if (first || reading.serial.data() != serial.data()) {
            starts.push_back(items.size());
            serial = reading.serial;
            first = false;
        }
        items.push_back(make(reading));
    }
    // One run, or none, is already in order.
    if (starts.size() > 1) merge_runs(items, std::move(starts), less);
    return items;
}

// After the merge, readings of different serials or kinds at the same minute are adjacent, so
// unique leaves one time per minute.
std::vector<MinuteStamp> distinct_times(const ReadingsStore& store, bool with_finger_sticks) {
    auto times = collect_sorted<MinuteStamp>(
        store,
        [&](const ReadingRef& r) {
            return with_finger_sticks || r.kind != ReadingKind::finger_stick;
        },
        [](const ReadingRef& r) { return r.time; }, std::less<MinuteStamp>());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

// The problem log gets the path; the sentence returned to the user leaves it out.
std::string open_failure(const files::Path& path, const std::string& error_text) {
    problem_log::error(
        text::format("{} could not be opened ({}).", platform::path_to_utf8(path), error_text));
    return text::format("Your data file could not be opened ({}).", error_text);
}

// The glucose field: an optional sign and ASCII digits, within 64 bits.
std::optional<int64_t> read_glucose(std::string_view field) {
    // Space around the number is trimmed before parsing.
    return numbers::parse_i64(unicode::trim(field));
}

// Checks run in this order: blank, header on line one, kind, field count, time, glucose; the first
// failure records one problem and the line adds nothing.
void parse_line(std::string_view raw, uint64_t number, StampReader& stamps, StoreBuilder& builder,
                std::vector<LineProblem>& problems) {
    std::string_view line = unicode::trim(raw);
    if (line.empty()) return;
    // A header is skipped only as the first line; elsewhere it is reported like any unreadable
    // line.
    if (number == 1 && (line == header_line || line == old_header_line)) return;

    // The first four commas; a fifth field or more only matters as a count.
    size_t commas[4];
    size_t comma_count = 0;
    for (size_t from = 0; comma_count < 4;) {
        size_t at = line.find(',', from);
        if (at == std::string_view::npos) break;
        commas[comma_count++] = at;
        from = at + 1;
    }
    // Example: "a,b,c,d,e" has four commas found, so the count is 5 and the line is refused,
    // though a bad fourth part is reported before the count.
    const size_t field_count = comma_count + 1;  // 5 means "five or more"
    auto field = [&](size_t index) {
        size_t begin = index == 0 ? 0 : commas[index - 1] + 1;
        size_t end = index < comma_count ? commas[index] : line.size();
        return line.substr(begin, end - begin);
    };

    // A three-part line has no kind part and is read as automatic.
    ReadingKind kind = ReadingKind::automatic;
    if (field_count >= 4) {
        std::string_view name = unicode::trim(field(3));
        auto parsed = parse_kind(name);
        if (!parsed) {
            problems.push_back(LineProblem{
                number,
                text::format("\"{}\" is not automatic, automatic High, automatic Low, scan or "
                             "finger stick",
                             name)});
            return;
        }
        kind = *parsed;
    }
    if (field_count != 3 && field_count != 4) {
        problems.push_back(LineProblem{number, "this line does not have three or four parts"});
        return;
    }
    // The field is not trimmed, so a stamp with spaces around it misses the 16-byte fast path and
    // goes to the general parser.
    auto time = stamps.read(field(1));
    if (!time) {
        problems.push_back(
            LineProblem{number, text::format("\"{}\" is not a time I understand", field(1))});
        return;
    }
    auto glucose = read_glucose(field(2));
    if (!glucose) {
        problems.push_back(LineProblem{number, text::format("\"{}\" is not a number", field(2))});
        return;
    }
    builder.add(unicode::trim(field(0)), *time, *glucose, kind);
}

}  // namespace

std::filesystem::path readings_path() {
    return folders::data_path("readings.csv");
}

std::string_view kind_name(ReadingKind kind) {
    auto index = static_cast<size_t>(kind);
    // Values past the list fall back to "automatic".
    return index < std::size(kind_names) ? kind_names[index] : std::string_view("automatic");
}

std::optional<ReadingKind> parse_kind(std::string_view name) {
    for (size_t i = 0; i < std::size(kind_names); ++i) {
        // Names match exactly, with case and spacing as listed.
        if (name == kind_names[i]) return static_cast<ReadingKind>(i);
    }
    return std::nullopt;
}

namespace {

// A line as the program writes it ("MXA1234,2026-10-24 01:00,100,automatic").
constexpr size_t typical_line_bytes = 32;

// Reads every line into the builder.
std::vector<LineProblem> read_lines(std::string_view text, StoreBuilder& builder) {
    // Leading byte order marks are skipped so the first line can still equal the header.
    text = utf8::skip_byte_order_marks(text);
    // Room for the readings the text can hold, never one per line end: a
    // file of blank lines holds none.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    // Example: 3200 bytes with 500 line ends reserve min(501, 3200 / 32 + 1) = 101 entries.
    builder.reserve(std::min(lines, text.size() / typical_line_bytes + 1));
    std::vector<LineProblem> problems;
    StampReader stamps;
    utf8::for_each_line(text, [&](const utf8::Line& line) {
        parse_line(line.text, line.number, stamps, builder, problems);
    });
    return problems;
}

// The store of the lines read into the builder.
ReadingsStore finished(StoreBuilder& builder, std::vector<LineProblem> problems) {
    ReadingsStore store = builder.finish();
    store.problems = std::move(problems);
    return store;
}

// The store of a text the caller keeps.
ReadingsStore store_of_text(std::string_view text) {
    StoreBuilder builder;
    std::vector<LineProblem> problems = read_lines(text, builder);
    return finished(builder, std::move(problems));
}

// The store of a text handed over, which is let go once read, before the
// sort needs its room.
ReadingsStore store_of_taken_text(std::string text) {
    StoreBuilder builder;
    std::vector<LineProblem> problems = read_lines(text, builder);
    // Every serial was copied by intern, so nothing still views the text and its buffer can be
    // freed before finish sorts.
    std::string().swap(text);
    return finished(builder, std::move(problems));
}

// The store of a readings file's bytes, or the sentence when they are not UTF-8.
LoadResult store_of_bytes(const std::filesystem::path& path, std::string bytes) {
    // One invalid byte refuses the whole file rather than one line.
    if (!utf8::is_valid(bytes)) {
        return LoadResult{std::nullopt, open_failure(path, std::string(utf8::invalid_message))};
    }
    return LoadResult{store_of_taken_text(std::move(bytes)), {}};
}

}  // namespace

ReadingsStore parse_readings_text(std::string_view text) {
    return store_of_text(text);
}

LoadResult load_readings(const std::filesystem::path& path) {
    // A file too large for memory is one more file that cannot be opened.
    try {
        std::string bytes;
        if (auto error = files::read_data_file(path, bytes)) {
            // A missing file is an empty store with no message.
            if (error->not_found()) return LoadResult{ReadingsStore{}, {}};
            if (auto refused = files::refusal(*error, path, files::Use::read)) {
                return LoadResult{std::nullopt, std::move(*refused)};
            }
            return LoadResult{std::nullopt, open_failure(path, error->text)};
        }
        return store_of_bytes(path, std::move(bytes));
    } catch (const std::bad_alloc&) {
        return LoadResult{std::nullopt, open_failure(path, files::out_of_memory().text)};
    }
}

LoadResult load() {
    return load_readings(readings_path());
}

std::string clean_serial(std::string_view serial) {
    std::string text = utf8::decode_lossy(serial);
    // Commas and line ends become spaces so a serial cannot add fields or lines, e.g. "AB,12" is
    // written as "AB 12".
    std::replace(text.begin(), text.end(), ',', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return std::string(unicode::trim(text));
}

// Fields in the order parse_line reads them; no line end is added, callers add "\r\n".
std::string reading_line(const Reading& reading) {
    std::string line = clean_serial(reading.serial);
    line += ',';
    line += timeutil::stamp_text(reading.time);
    line += ',';
    line += std::to_string(reading.glucose);
    line += ',';
    line += kind_name(reading.kind);
    return line;
}

namespace {

// The title line and the line end before the readings are decided from the
// file as it stands once held, so that another copy's append just before is
// seen; so are the readings themselves when a picker chooses them.
PickedAppend append_readings_in_hold(const ReadingSet* given, const PickReadings* pick) {
    const auto path = readings_path();
    // Made first so the hold can create the file on a first append.
    if (auto error = files::create_folders(path.parent_path())) {
        return {0, text::format("The data folder could not be created ({}).", error->text)};
    }
    files::AppendHold hold;
    if (auto error = hold.take(path)) {
        // A side file in the way stops a load too, with the same sentence.
        return {0,
                files::sentence_for(*error, path, files::Use::change,
                                    "Your data file could not be opened for adding ({})."),
                pick && files::side_file_in_the_way(*error), files::hold_refused(*error)};
    }
    std::string block;
    ReadingSet picked;
    {
        std::string existing;
        if (auto error = files::read_whole(path, existing)) {
            // Only a missing file gets a header; a file that is there but
            // cannot be read must not get one in its middle.
            if (!error->not_found()) {
                // A picker call logs the failure through open_failure and sets the third value.
                if (pick) return {0, open_failure(path, error->text), true};
                return {0, text::format("Your data file could not be opened for adding ({}).",
                                        error->text)};
            }
            block += header_line;
            block += "\r\n";
        } else if (!existing.empty() && existing.back() != '\n') {
            block += "\r\n";
        }
        if (pick) {
            // The picker sees the file as it stands inside the hold, so another copy's append just
            // before is part of what it picks against.
            LoadResult held = store_of_bytes(path, std::move(existing));
            if (!held.store) return {0, std::move(held.message), true};
            // A refusal or an empty pick gives the default result: nothing written and no message.
            if (!(*pick)(*held.store, picked) || picked.empty()) return {};
            given = &picked;
        }
    }
    std::vector<const Reading*> in_time_order;
    in_time_order.reserve(given->size());
    for (const Reading& reading : *given) in_time_order.push_back(&reading);
    // Stable, so readings at the same minute keep the set's order.
    std::stable_sort(in_time_order.begin(), in_time_order.end(),
                     [](const Reading* a, const Reading* b) { return a->time < b->time; });
    for (const Reading* reading : in_time_order) {
        block += reading_line(*reading);
        block += "\r\n";
    }
    // Open first on its own, so a failure to open is told apart from a
    // failure to write.
    if (auto error = platform::write_file(path, {}, platform::WriteMode::append, false)) {
        return {0,
                text::format("Your data file could not be opened for adding ({}).", error->text)};
    }
    // The title, line break and readings go out as one block within the hold.
    if (auto error = hold.append(block)) {
        return {0, files::sentence_for(*error, path, files::Use::change,
                                       "Writing to your data file failed ({}).")};
    }
    // The count is every reading in the given or picked set, each written as one line.
    return {given->size(), std::nullopt};
}

}  // namespace

std::optional<std::string> append_readings(const ReadingSet& readings) {
    return append_readings_in_hold(&readings, nullptr).message;
}

PickedAppend append_picked_readings(const PickReadings& pick) {
    try {
        return append_readings_in_hold(nullptr, &pick);
    } catch (const std::bad_alloc&) {
        // The third value is set as for the picker's own open failures.
        return {0, open_failure(readings_path(), files::out_of_memory().text), true};
    }
}

// Changes only the first line matching the old finger stick exactly; with no replacement that line
// is removed, and every other byte is kept as it was.
std::optional<std::string> replace_finger_stick_line(MinuteStamp old_time, int64_t old_glucose,
                                                     std::optional<FingerStick> replacement,
                                                     const CheckHeld& check) {
    const auto path = readings_path();
    // From the read through the rename, so that another copy's append
    // cannot land in the file that is about to be replaced.
    files::RewriteHold hold;
    if (auto error = hold.take(path)) {
        return files::sentence_for(*error, path, files::Use::change,
                                   "Your data file could not be opened ({}).");
    }
    std::string text;
    if (auto error = files::read_data_file(path, text)) {
        return files::sentence_for(*error, path, files::Use::change,
                                   "Your data file could not be opened ({}).");
    }
    if (!utf8::is_valid(text)) {
        return text::format("Your data file could not be opened ({}).", utf8::invalid_message);
    }
    if (check) {
        // The check sees the file as read inside the hold; any sentence it returns stops the
        // change.
        if (auto refused = check(parse_readings_text(text))) return refused;
    }

    auto matches = [&](std::string_view content) {
        std::string_view fields[4];
        size_t count = 0;
        size_t from = 0;
        for (;;) {
            size_t at = content.find(',', from);
            // A fifth comma-separated part makes the line not match.
            if (count == 4) return false;
            fields[count++] = content.substr(from, at == std::string_view::npos ? at : at - from);
            if (at == std::string_view::npos) break;
            from = at + 1;
        }
        if (count != 4) return false;
        if (unicode::trim(fields[0]) != finger_stick_serial) return false;
        if (unicode::trim(fields[3]) != kind_name(ReadingKind::finger_stick)) return false;
        auto time = timeutil::parse_stamp(fields[1]);
        auto glucose = numbers::parse_i64(unicode::trim(fields[2]));
        return time == old_time && glucose == old_glucose;
    };

    std::optional<std::string> rewritten;
    // Each segment keeps its own line end so the text can be put back unchanged around the match.
    for (size_t start = 0; start < text.size();) {
        size_t newline = text.find('\n', start);
        size_t end = newline == std::string::npos ? text.size() : newline + 1;
        std::string_view segment(text.data() + start, end - start);
        size_t content_size = segment.size();
        // Trailing "\r" and "\n" are stripped for matching, whichever line-end style the line
        // uses.
        while (content_size > 0 &&
               (segment[content_size - 1] == '\n' || segment[content_size - 1] == '\r')) {
            --content_size;
        }
        if (matches(segment.substr(0, content_size))) {
            std::string_view line_end = segment.substr(content_size);
            std::string result(text.data(), start);
            if (replacement) {
                result += reading_line(Reading{std::string(finger_stick_serial), replacement->time,
                                               replacement->glucose, ReadingKind::finger_stick});
                // The line keeps its own line end; a last line without one gets "\r\n".
                result += line_end.empty() ? std::string_view("\r\n") : line_end;
            }
            result.append(text, end, std::string::npos);
            rewritten = std::move(result);
            break;
        }
        start = end;
    }
    // No matching line leaves the file untouched.
    if (!rewritten) {
        return std::string(
            "That finger-stick reading is no longer in your data file, so nothing was changed. "
            "Close the window and open it again to see your readings now.");
    }
    // The whole new text is written and replaces the file through a new file, so a failure leaves
    // the old text in place.
    if (auto error = files::replace_via_new(path, *rewritten, files::held_file_leftovers(hold))) {
        return text::format("Your data file could not be changed ({}). Nothing was changed.",
                            error->text);
    }
    return std::nullopt;
}

bool has_finger_stick(const ReadingsStore& store, MinuteStamp time, int64_t glucose) {
    return store.contains(finger_stick_serial, time, glucose, ReadingKind::finger_stick);
}

bool has_dexcom_mark(const ReadingsStore& store, MinuteStamp time, int64_t glucose,
                     ReadingKind kind) {
    return store.contains(dexcom_serial, time, glucose, kind);
}

std::string glucose_text(const ReadingsStore& store, MinuteStamp time, int64_t glucose) {
    // 400 reads as High only when the serial has_dexcom_mark checks has a 400 of the automatic
    // High kind at that minute; otherwise it is shown as a plain number, and 40 is handled the
    // same way for Low.
    if (glucose == 400 && has_dexcom_mark(store, time, 400, ReadingKind::automatic_high)) {
        return text::format("High (above {})", units::format_glucose(400));
    }
    if (glucose == 40 && has_dexcom_mark(store, time, 40, ReadingKind::automatic_low)) {
        return text::format("Low (below {})", units::format_glucose(40));
    }
    if (has_finger_stick(store, time, glucose)) {
        return text::format("{} (finger stick)", units::format_glucose(glucose));
    }
    return units::format_glucose(glucose);
}

std::vector<MinuteStamp> sensor_times(const ReadingsStore& store) {
    return distinct_times(store, false);
}

std::vector<MinuteStamp> all_times(const ReadingsStore& store) {
    return distinct_times(store, true);
}

// Unlike distinct_times, every kind is kept and repeats across serials stay.
std::vector<TimeValue> time_value_pairs(const ReadingsStore& store) {
    return collect_sorted<TimeValue>(
        store, [](const ReadingRef&) { return true; },
        [](const ReadingRef& r) {
            return TimeValue{r.time, r.glucose};
        },
        [](const TimeValue& a, const TimeValue& b) {
            return std::pair(a.time, a.glucose) < std::pair(b.time, b.glucose);
        });
}

std::vector<TimeValueKind> time_value_kinds(const ReadingsStore& store) {
    return collect_sorted<TimeValueKind>(
        store, [](const ReadingRef&) { return true; },
        [](const ReadingRef& r) {
            return TimeValueKind{r.time, r.glucose, r.kind};
        },
        [](const TimeValueKind& a, const TimeValueKind& b) {
            return std::tuple(a.time, a.glucose, a.kind) < std::tuple(b.time, b.glucose, b.kind);
        });
}

// Keeps the set's own order; nothing is sorted.
std::vector<TimeValueKind> collect_time_value_kinds(const ReadingSet& readings) {
    std::vector<TimeValueKind> items;
    items.reserve(readings.size());
    for (const Reading& r : readings) items.push_back(TimeValueKind{r.time, r.glucose, r.kind});
    return items;
}

std::vector<FingerStick> finger_sticks_newest_first(const ReadingsStore& store) {
    auto items = collect_sorted<FingerStick>(
        store, [](const ReadingRef& r) { return r.kind == ReadingKind::finger_stick; },
        [](const ReadingRef& r) {
            return FingerStick{r.time, r.glucose};
        },
        [](const FingerStick& a, const FingerStick& b) {
            return std::pair(a.time, a.glucose) < std::pair(b.time, b.glucose);
        });
    // Ascending by time then glucose, reversed, so at one minute the higher glucose comes first.
    std::reverse(items.begin(), items.end());
    return items;
}

}  // namespace store

namespace import {

// In the set's order; times may repeat.
std::vector<MinuteStamp> reading_times(const ReadingSet& readings) {
    std::vector<MinuteStamp> times;
    times.reserve(readings.size());
    for (const Reading& reading : readings) times.push_back(reading.time);
    return times;
}

}  // namespace import

}  // namespace tavelin

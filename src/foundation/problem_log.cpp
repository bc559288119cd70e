#include "foundation/problem_log.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/text_format.h"
#include "foundation/timeutil.h"
#include "foundation/unicode.h"
#include "foundation/utf8.h"
#include "foundation/version.h"
#include "platform/platform.h"

namespace tavelin::problem_log {

namespace {

constexpr int64_t keep_minutes = 7 * timeutil::minutes_per_day;

// Read without a lock on every write, and by the crash path on any thread.
std::atomic<int> current_level{level_errors};

struct PrivateWord {
    std::string word;
    std::string_view label;
};

using WordList = std::vector<PrivateWord>;

// The words in force. Readers take the whole list at once and never wait, so
// a thread that fails while the list is being replaced can still log its crash.
// None of the log's state is ever destroyed: a detached worker may log, or
// crash, while the program ends.
std::atomic<std::shared_ptr<const WordList>>& published_words() {
    static auto* words =
        new std::atomic<std::shared_ptr<const WordList>>(std::make_shared<const WordList>());
    return *words;
}

// A damaged word, in a list that only ever grows at its front. A damaged file
// can give thousands, so adding one must not copy the others: readers walk
// the list without a lock, and no node is ever freed.
struct DamagedWord {
    PrivateWord word;
    const DamagedWord* next;
};

std::atomic<const DamagedWord*>& damaged_words() {
    static auto* head = new std::atomic<const DamagedWord*>(nullptr);
    return *head;
}

// What the list is built from; replaced under the lock, one writer at a time.
struct WordSources {
    std::string saved_email;
    std::string saved_key;
    std::string typed_email;
    std::string typed_key;
    std::unordered_set<std::string> damaged;  // the words in damaged_words()
};

std::mutex& sources_lock() {
    static auto* lock = new std::mutex;
    return *lock;
}

WordSources& sources() {
    static auto* value = new WordSources;
    return *value;
}

// Words of two bytes or fewer would blot out ordinary text.
std::optional<std::string_view> private_word(std::string_view text) {
    std::string_view word = unicode::trim(text);
    if (word.size() <= 2) return std::nullopt;
    return word;
}

void add_word(WordList& list, std::string_view text, std::string_view label) {
    std::optional<std::string_view> word = private_word(text);
    if (!word) return;
    for (const PrivateWord& each : list) {
        if (each.word == *word) return;
    }
    list.push_back(PrivateWord{std::string(*word), label});
}

// Caller holds sources_lock().
void publish_words() {
    const WordSources& from = sources();
    auto list = std::make_shared<WordList>();
    add_word(*list, from.saved_email, email_label);
    add_word(*list, from.typed_email, email_label);
    add_word(*list, from.saved_key, key_label);
    add_word(*list, from.typed_key, key_label);
    published_words().store(std::move(list));
}

files::Path log_file_path() {
    return folders::data_path("problem log.txt");
}

std::string fold_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += " | ";
        } else {
            out += c;
        }
    }
    return out;
}

// The log's turn, kept on its own side file (turn_path): a line waits
// while another copy (or thread) trims, and lands in the trimmed log. Lines
// are written while data files are held, so this is the last hold a copy
// takes, kept for one append or one trim only; and it is taken without a
// word to the log, which would be a line of its own.
class LogTurn {
public:
    LogTurn() = default;
    ~LogTurn() {
        if (side_.held()) (void)side_.remove();
    }
    LogTurn(const LogTurn&) = delete;
    LogTurn& operator=(const LogTurn&) = delete;

    // False when the turn did not come within the wait.
    bool take() { return !platform::hold_file(turn_path(), true, side_, hold_wait_ms); }
    const platform::HeldFile& side() const { return side_; }

private:
    platform::HeldFile side_;
};

enum class Wait { for_turn, never };

void append_line(LogLevel level, std::string_view message, bool flush, Wait wait) {
    timeutil::Now now = timeutil::now();
    std::string line = text::format("{}:{:02} {}: {}", timeutil::stamp_text(now.stamp), now.second,
                                    level_word(level), redact(unicode::trim(message)));
    line = fold_line_breaks(line);
    line += "\r\n";
    // Logging never reports a failure and never stops the caller: a missing
    // folder shows in the write, and a failed write has nowhere to be told.
    (void)platform::create_folder(folders::data_folder());
    // A line whose turn does not come is added all the same: it could only
    // be lost to a trim that took longer than the wait, never dropped here.
    LogTurn turn;
    if (wait == Wait::for_turn) (void)turn.take();
    (void)platform::write_file(log_file_path(), line, platform::WriteMode::append, flush);
}

bool passes(LogLevel level) {
    int setting = current_level.load(std::memory_order_relaxed);
    return setting != level_off && static_cast<int>(level) <= setting;
}

// ---- Crash hook ----

std::atomic<bool> hook_installed{false};
std::atomic<bool> crash_written{false};
std::terminate_handler previous_terminate = nullptr;

void write_crash_line(std::string_view message) noexcept {
    if (crash_written.exchange(true)) return;
    try {
        if (!passes(LogLevel::error)) return;
        // C++ failures carry no source position; the text keeps its place.
        std::string_view position;
        std::string text = text::format("The program crashed ({}{}). Version: {}.",
                                        message.empty() ? std::string_view("unknown") : message,
                                        position, version::version_and_date());
        // Never waits: the turn may be this thread's own, or a stuck copy's.
        append_line(LogLevel::error, text, true, Wait::never);
    } catch (...) {
        // Nothing more can be done while the program ends.
    }
}

[[noreturn]] void on_terminate() {
    try {
        std::string message;
        try {
            if (std::exception_ptr current = std::current_exception()) {
                std::rethrow_exception(current);
            }
        } catch (const std::exception& failure) {
            message = failure.what();
        } catch (...) {
        }
        write_crash_line(message);
    } catch (...) {
    }
    if (previous_terminate != nullptr) previous_terminate();
    std::abort();
}

void on_system_crash(const char* message) {
    write_crash_line(message == nullptr ? std::string_view() : std::string_view(message));
}

}  // namespace

std::filesystem::path turn_path() {
    return folders::data_path("problem log.txt.turn");
}

std::string_view level_word(LogLevel level) {
    switch (level) {
        case LogLevel::error:
            return "ERROR";
        case LogLevel::info:
            return "INFO";
        case LogLevel::detail:
            return "DETAIL";
    }
    return "ERROR";
}

void write(LogLevel level, std::string_view message) {
    if (!passes(level)) return;
    try {
        append_line(level, message, false, Wait::for_turn);
    } catch (...) {
        // Logging never stops the caller.
    }
}

void error(std::string_view message) {
    write(LogLevel::error, message);
}
void info(std::string_view message) {
    write(LogLevel::info, message);
}
void detail(std::string_view message) {
    write(LogLevel::detail, message);
}

int level() {
    return current_level.load(std::memory_order_relaxed);
}

std::optional<int> parse_level(std::string_view text) {
    if (text == "off") return level_off;
    if (text == "errors") return level_errors;
    if (text == "information") return level_information;
    if (text == "everything") return level_everything;
    return std::nullopt;
}

std::string_view setting_word(int level) {
    switch (level) {
        case level_off:
            return "off";
        case level_information:
            return "information";
        case level_everything:
            return "everything";
        default:
            return "errors";
    }
}

void apply_settings(int level, std::string_view saved_email, std::string_view saved_key) {
    if (level < level_off || level > level_everything) level = level_errors;
    current_level.store(level, std::memory_order_relaxed);
    std::lock_guard guard(sources_lock());
    sources().saved_email = std::string(unicode::trim(saved_email));
    sources().saved_key = std::string(unicode::trim(saved_key));
    publish_words();
}

void set_typed_words(std::string_view typed_email, std::string_view typed_key) {
    std::lock_guard guard(sources_lock());
    sources().typed_email = std::string(typed_email);
    sources().typed_key = std::string(typed_key);
    publish_words();
}

void clear_typed_words() {
    set_typed_words({}, {});
}

void add_damaged_word(std::string_view text, std::string_view label) {
    std::optional<std::string_view> word = private_word(text);
    if (!word) return;
    std::lock_guard guard(sources_lock());
    // A word already kept keeps its first label.
    if (!sources().damaged.emplace(*word).second) return;
    std::atomic<const DamagedWord*>& head = damaged_words();
    head.store(new DamagedWord{PrivateWord{std::string(*word), label}, head.load()});
}

std::string redact(std::string_view message) {
    std::shared_ptr<const WordList> words = published_words().load();
    const DamagedWord* damaged = damaged_words().load();
    if (words->empty() && damaged == nullptr) return std::string(message);
    // One pass, longest word first at each place, so a label is never
    // rewritten by a later word and overlapping words cannot leave pieces.
    // Of two equal words the saved or typed one comes first.
    std::string out;
    out.reserve(message.size());
    size_t i = 0;
    while (i < message.size()) {
        const PrivateWord* best = nullptr;
        auto consider = [&](const PrivateWord& each) {
            if (message.compare(i, each.word.size(), each.word) == 0 &&
                (best == nullptr || each.word.size() > best->word.size())) {
                best = &each;
            }
        };
        for (const PrivateWord& each : *words) consider(each);
        for (const DamagedWord* node = damaged; node != nullptr; node = node->next) {
            consider(node->word);
        }
        if (best != nullptr) {
            out += best->label;
            i += best->word.size();
        } else {
            out += message[i];
            ++i;
        }
    }
    return out;
}

void drop_old_lines() {
    files::Path path = log_file_path();
    // Kept from the read through the rename, so no line another copy adds
    // meanwhile goes with the old file. Without its turn the trim waits for
    // the next start; so does it while something else stands at the side
    // file's name.
    LogTurn turn;
    if (!turn.take()) return;
    std::string bytes;
    if (files::read_whole(path, bytes)) return;
    MinuteStamp cutoff = timeutil::now().stamp - keep_minutes;
    // Bytes, not text: a line with a bad byte must not stop the trim, and the
    // stamps are plain ASCII. Marks an editor put in front stay in front.
    std::string_view lines = utf8::skip_byte_order_marks(bytes);
    std::string kept(bytes, 0, bytes.size() - lines.size());
    kept.reserve(bytes.size());
    bool dropped = false;
    for (std::string_view line : utf8::split_lines(lines)) {
        if (line.size() >= 16) {
            std::optional<MinuteStamp> stamp = timeutil::parse_stamp(line.substr(0, 16));
            if (stamp && *stamp < cutoff) {
                dropped = true;
                continue;
            }
        }
        kept += line;
        kept += "\r\n";
    }
    if (!dropped) return;
    // A failed rewrite leaves the whole log; the next start tries again. A
    // live writer of the log's temporary files would hold its turn.
    (void)files::replace_via_new(path, kept, files::held_file_leftovers(path, turn.side()));
}

void install_crash_hook() {
    if (hook_installed.exchange(true)) return;
    previous_terminate = std::set_terminate(on_terminate);
    platform::install_crash_handler(on_system_crash);
}

}  // namespace tavelin::problem_log

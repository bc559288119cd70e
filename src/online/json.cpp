/*
 * Turns JSON text into a JsonValue tree and writes such a tree back as text. parse skips
 * byte-order marks and hands the text to a one-shot Reader. The Reader walks the text by byte
 * position, recursing from parse_value into strings, numbers, arrays and objects, and it records a
 * failure phrase. A failing step returns false up the whole chain, and read then gives only the
 * phrase. While a read runs, arrays and objects collect their children on two stacks that the
 * whole read shares. write recurses on the value's kind and leaves the leaf text to write_number
 * and write_string, while number_of accepts a number held as either a Number or a String.
 */
#include "online/json.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <utility>

#include "foundation/numbers.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "foundation/utf8.h"

namespace tavelin {

// Brace-initialises data from the argument, so the variant's alternative is chosen by the
// argument's type: bool here, double in of_number, and so on.
JsonValue JsonValue::of_bool(bool value) {
    return JsonValue{value};
}

JsonValue JsonValue::of_number(double value) {
    return JsonValue{value};
}

JsonValue JsonValue::of_string(std::string value) {
    return JsonValue{std::move(value)};
}

JsonValue JsonValue::of_array(std::vector<JsonValue> elements) {
    return JsonValue{std::move(elements)};
}

JsonValue JsonValue::of_object(std::vector<JsonMember> members) {
    return JsonValue{std::move(members)};
}

std::optional<bool> JsonValue::as_bool() const {
    // Gives a value only when the variant holds bool; a Number 0 or a String "true" gives none.
    if (const bool* value = std::get_if<bool>(&data)) return *value;
    return std::nullopt;
}

std::optional<double> JsonValue::as_number() const {
    if (const double* value = std::get_if<double>(&data)) return *value;
    return std::nullopt;
}

std::optional<std::string_view> JsonValue::as_str() const {
    // The view points into this value's own string, so it stays valid only while the value lives
    // and is not reassigned.
    if (const std::string* text = std::get_if<std::string>(&data)) return std::string_view(*text);
    return std::nullopt;
}

const std::vector<JsonValue>* JsonValue::as_array() const {
    return std::get_if<std::vector<JsonValue>>(&data);
}

const std::vector<JsonMember>* JsonValue::as_object() const {
    return std::get_if<std::vector<JsonMember>>(&data);
}

// A linear scan over the members; a value that is not an object gives null, just as a missing name
// does.
const JsonValue* JsonValue::get(std::string_view name) const {
    if (const auto* members = as_object()) {
        for (const JsonMember& member : *members) {
            if (member.name == name) return &member.value;
        }
    }
    return nullptr;
}

namespace json {
namespace {

// The top value has depth 0 and each array or object adds one for its children, so a value inside
// 100 containers parses and one inside 101 fails; this bounds the recursion of parse_value.
constexpr int max_depth = 100;

// Walks the UTF-8 bytes directly: every test that matters is on an ASCII
// character, and anything else is decoded to a whole code point first.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // A second call would start where the first one stopped, because pos_ is never reset; parse
    // builds a fresh Reader for every text.
    Parsed read() {
        Parsed result;
        JsonValue value;
        if (parse_value(value, 0)) {
            skip_white_space();
            // Only white space may follow the value: "1 2" fails here with the phrase below.
            if (pos_ == text_.size()) {
                result.value = std::move(value);
                return result;
            }
            failure_ = "there was more after the end";
        }
        result.failure = std::move(failure_);
        return result;
    }

private:
    // Always returns false so that callers can write return fail(...); each caller returns at
    // once, so the phrase kept comes from the step that failed first.
    bool fail(std::string phrase) {
        failure_ = std::move(phrase);
        return false;
    }

    bool at_end() const { return pos_ >= text_.size(); }
    // Only called after at_end has been checked, because it indexes without a bound.
    char peek() const { return text_[pos_]; }

    void skip_white_space() {
        while (pos_ < text_.size()) {
            auto byte = static_cast<unsigned char>(text_[pos_]);
            if (byte < 0x80) {
                // ASCII white space is the space and the bytes 0x09 to 0x0D, which adds vertical
                // tab and form feed to JSON's four.
                if (byte != ' ' && (byte < 0x09 || byte > 0x0D)) return;
                ++pos_;
                continue;
            }
            // Decodes from a copy of the position, so a non-ASCII character that is not white
            // space stays unread for the caller.
            size_t next = pos_;
            if (!unicode::is_white_space(utf8::decode_next(text_, next))) return;
            pos_ = next;
        }
    }

    bool parse_value(JsonValue& out, int depth) {
        // Before the white space and the kind: any value past the limit fails.
        if (depth > max_depth) return fail("it is nested too deeply");
        skip_white_space();
        if (at_end()) return fail("a value was expected");
        char c = peek();
        switch (c) {
            case '"':
                ++pos_;
                // The string alternative is emplaced first and then filled in place, so the text
                // is never copied afterwards.
                return parse_string(out.data.emplace<std::string>());
            case '[':
                ++pos_;
                return parse_array(out, depth);
            case '{':
                ++pos_;
                return parse_object(out, depth);
            case 't':
                // The value is set before the word is checked, because a failure discards it
                // anyway. Only the word's letters are checked: in "truex" the x is left for the
                // caller, which then fails on it.
                out = JsonValue::of_bool(true);
                return expect_word("true");
            case 'f':
                out = JsonValue::of_bool(false);
                return expect_word("false");
            case 'n':
                out = JsonValue();
                return expect_word("null");
            default:
                // A number has to begin with '-' or a digit, so ".5" and "+1" fail here as no
                // value.
                if (c == '-' || (c >= '0' && c <= '9')) return parse_number(out);
                return fail("a value was expected");
        }
    }

    bool parse_number(JsonValue& out) {
        size_t start = pos_;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            // The run greedily takes any mix of these characters and must then parse as a whole,
            // so "1.2.3" or "1-2" fails with the run quoted.
            if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' ||
                  c == 'E'))
                break;
            ++pos_;
        }
        std::string_view run = text_.substr(start, pos_ - start);
        auto value = numbers::parse_double(run);
        if (!value) return fail(text::format("\"{}\" is not a number", run));
        out = JsonValue::of_number(*value);
        return true;
    }

    bool expect_word(std::string_view word) {
        // substr clamps at the text's end, so a short tail such as "tru" simply compares unequal.
        if (text_.substr(pos_, word.size()) != word)
            return fail(text::format("\"{}\" was expected", word));
        pos_ += word.size();
        return true;
    }

    // Elements and members gather on one shared stack and move into a vector
    // of the right size when their container closes: one allocation per
    // container instead of one per doubling.
    bool parse_array(JsonValue& out, int depth) {
        // The reference is taken before any child is parsed. Children go into a local value and
        // onto the shared stack, so out is not touched again until the assign below.
        auto& elements = out.data.emplace<std::vector<JsonValue>>();
        skip_white_space();
        if (!at_end() && peek() == ']') {
            ++pos_;
            return true;
        }
        // base marks where this array's entries begin. A nested container pushes its entries above
        // base and cuts the stack back before it returns. For [1,[2,3],4]: the outer array pushes
        // 1, the inner array pushes 2 and 3 at base 1, moves them out and resizes to 1, and the
        // outer array then pushes the inner array and 4, so it takes three entries.
        const size_t base = element_stack_.size();
        for (;;) {
            JsonValue element;
            if (!parse_value(element, depth + 1)) return false;
            element_stack_.push_back(std::move(element));
            skip_white_space();
            if (at_end()) return fail("a comma or ] was expected");
            char c = text_[pos_++];
            if (c == ']') break;
            // A trailing comma, as in "[1,]", fails at the next parse_value, which finds ']'
            // instead of a value.
            if (c != ',') return fail("a comma or ] was expected");
        }
        elements.assign(std::make_move_iterator(element_stack_.begin() + base),
                        std::make_move_iterator(element_stack_.end()));
        element_stack_.resize(base);
        return true;
    }

    bool parse_object(JsonValue& out, int depth) {
        // Uses the same shared-stack scheme as parse_array, on the member stack.
        auto& members = out.data.emplace<std::vector<JsonMember>>();
        skip_white_space();
        if (!at_end() && peek() == '}') {
            ++pos_;
            return true;
        }
        const size_t base = member_stack_.size();
        for (;;) {
            skip_white_space();
            // This check also runs after a comma, so "{\"a\":1,}" fails here.
            if (at_end() || peek() != '"') return fail("a name in quotation marks was expected");
            ++pos_;
            JsonMember member;
            if (!parse_string(member.name)) return false;
            skip_white_space();
            if (at_end() || peek() != ':') return fail("a colon was expected");
            ++pos_;
            if (!parse_value(member.value, depth + 1)) return false;
            member_stack_.push_back(std::move(member));
            skip_white_space();
            if (at_end()) return fail("a comma or } was expected");
            char c = text_[pos_++];
            if (c == '}') break;
            if (c != ',') return fail("a comma or } was expected");
        }
        members.assign(std::make_move_iterator(member_stack_.begin() + base),
                       std::make_move_iterator(member_stack_.end()));
        member_stack_.resize(base);
        return true;
    }

    // Reads exactly four digits, in either case, most significant first: "00e9" gives 233.
    bool parse_hex4(uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end()) return fail("a \\u code is not four hex digits");
            char c = text_[pos_];
            uint32_t digit;
            if (c >= '0' && c <= '9') {
                digit = static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return fail("a \\u code is not four hex digits");
            }
            value = value * 16 + digit;
            ++pos_;
        }
        return true;
    }

    // After the opening quotation mark.
    bool parse_string(std::string& out) {
        // Each pass copies one run of plain bytes and then handles the single byte that stopped
        // it.
        for (;;) {
            // Plain ASCII runs are copied in one go.
            size_t start = pos_;
            while (pos_ < text_.size()) {
                auto byte = static_cast<unsigned char>(text_[pos_]);
                if (byte == '"' || byte == '\\' || byte >= 0x80) break;
                ++pos_;
            }
            out.append(text_.data() + start, pos_ - start);
            // Control bytes below 0x20 are copied as they stand by the run above, so only the end
            // of the text can leave a string unclosed.
            if (at_end()) return fail("a string has no closing quotation mark");
            char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c != '\\') {
                // Ill-formed bytes become U+FFFD, as the lossy decoder does.
                utf8::append(out, utf8::decode_next(text_, pos_));
                continue;
            }
            ++pos_;
            if (at_end()) return fail("an unknown \\ code was found");
            c = text_[pos_++];
            switch (c) {
                case '"':
                case '/':
                case '\\':
                    out += c;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    uint32_t code = 0;
                    if (!parse_hex4(code)) return false;
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' ||
                            text_[pos_ + 1] != 'u')
                            return fail("half of a character is missing");
                        pos_ += 2;
                        uint32_t second = 0;
                        if (!parse_hex4(second)) return false;
                        code = 0x10000 + (code - 0xD800) * 1024 + (second & 0x3FF);
                    }
                    // A lone low surrogate is written as U+FFFD.
                    utf8::append(out, static_cast<char32_t>(code));
                    break;
                }
                default:
                    // A non-ASCII character after the backslash counts as one.
                    return fail("an unknown \\ code was found");
            }
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::string failure_;
    std::vector<JsonValue> element_stack_;
    std::vector<JsonMember> member_stack_;
};

void write_number(double value, std::string& out) {
    // NaN and the infinities have no JSON spelling, so they are written as null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Fixed notation with no precision: the shortest digits that read back
    // to the same double, never an exponent. The smallest subnormal needs
    // a little over 340 characters.
    char buffer[512];
    // For example, 0.5 gives "0.5" and 1e21 gives "1000000000000000000000".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    out.append(buffer, result.ptr);
}

// Escapes the quotation mark, the backslash and the bytes below 0x20; every other byte, including
// 0x7F and UTF-8 sequences, is copied raw. start trails i, so each stretch between escapes is
// appended in one call.
void write_string(std::string_view text, std::string& out) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        out.append(text.data() + start, i - start);
        start = i + 1;
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default: {
                char escape[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
                out.append(escape, sizeof escape);
            }
        }
    }
    out.append(text.data() + start, text.size() - start);
    out += '"';
}

}  // namespace

Parsed parse(std::string_view text) {
    // The result owns copies of all its strings and names, so it does not depend on text once this
    // returns.
    return Reader(utf8::skip_byte_order_marks(text)).read();
}

void write(const JsonValue& value, std::string& out) {
    switch (value.kind()) {
        case JsonKind::Null:
            out += "null";
            return;
        case JsonKind::Bool:
            out += std::get<bool>(value.data) ? "true" : "false";
            return;
        case JsonKind::Number:
            write_number(std::get<double>(value.data), out);
            return;
        case JsonKind::String:
            write_string(std::get<std::string>(value.data), out);
            return;
        case JsonKind::Array: {
            const auto& elements = std::get<std::vector<JsonValue>>(value.data);
            out += '[';
            for (size_t i = 0; i < elements.size(); ++i) {
                // Arrays are not indented, nested ones included: [1,2] is written as "[1," then CR
                // LF and then "2]".
                if (i > 0) out += ",\r\n";
                write(elements[i], out);
            }
            out += ']';
            return;
        }
        case JsonKind::Object: {
            const auto& members = std::get<std::vector<JsonMember>>(value.data);
            out += '{';
            for (size_t i = 0; i < members.size(); ++i) {
                // An object with two members is written on one line, as {"a": 1, "b": true}.
                if (i > 0) out += ", ";
                write_string(members[i].name, out);
                out += ": ";
                write(members[i].value, out);
            }
            out += '}';
            return;
        }
    }
}

std::optional<double> number_of(const JsonValue& value) {
    if (auto number = value.as_number()) return number;
    // A String is trimmed before it is read, so "  2.5 " gives 2.5; Bool, Null, Array and Object
    // give none.
    if (auto text = value.as_str()) return numbers::parse_double(unicode::trim(*text));
    return std::nullopt;
}

}  // namespace json
}  // namespace tavelin

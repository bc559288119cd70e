/*
 * Fills "{}"-style placeholders in a pattern from a typed argument list, one argument per
 * placeholder in order. format_args walks the pattern and handles doubled braces. parse_options
 * reads the text inside each placeholder, append_arg prints the number or text, and pad widens it
 * to the width asked for.
 */
#include "foundation/text_format.h"

#include <charconv>
#include <system_error>

namespace tavelin::text {

namespace {

struct Options {
    bool zero_pad = false;
    int width = 0;
    int precision = -1;
};

// Reads the text between the braces, ':' included: "{:04}" gives zero fill and width 4, "{:.1}"
// gives precision 1, and "{}" keeps the defaults; anything after the parsed part is ignored.
Options parse_options(std::string_view options) {
    Options result;
    size_t i = 0;
    if (i < options.size() && options[i] == ':') ++i;
    if (i < options.size() && options[i] == '0') {
        result.zero_pad = true;
        ++i;
    }
    while (i < options.size() && options[i] >= '0' && options[i] <= '9') {
        result.width = result.width * 10 + (options[i] - '0');
        ++i;
    }
    if (i < options.size() && options[i] == '.') {
        ++i;
        result.precision = 0;
        while (i < options.size() && options[i] >= '0' && options[i] <= '9') {
            result.precision = result.precision * 10 + (options[i] - '0');
            ++i;
        }
    }
    return result;
}

void pad(std::string& out, std::string_view digits, const Options& options) {
    size_t length = digits.size();
    // Width counts bytes of the printed text, and a value already as long as the width or longer
    // is never cut.
    if (static_cast<int>(length) >= options.width) {
        out.append(digits);
        return;
    }
    size_t fill = static_cast<size_t>(options.width) - length;
    if (options.zero_pad) {
        // Zeros go after the sign: -05, not 0-5.
        if (!digits.empty() && digits[0] == '-') {
            out += '-';
            digits.remove_prefix(1);
        }
        out.append(fill, '0');
    } else {
        out.append(fill, ' ');
    }
    out.append(digits);
}

void append_arg(std::string& out, const FormatArg& arg, const Options& options) {
    char buffer[400];
    std::to_chars_result done{buffer, std::errc()};
    switch (arg.kind) {
        case FormatArg::Kind::signed_int:
            done = std::to_chars(buffer, buffer + sizeof buffer, arg.i);
            break;
        case FormatArg::Kind::unsigned_int:
            done = std::to_chars(buffer, buffer + sizeof buffer, arg.u);
            break;
        case FormatArg::Kind::floating:
            // Precision applies only to floating values, in fixed notation: 3.94 with "{:.1}"
            // gives "3.9"; without it the shortest form that reads back the same is printed.
            if (options.precision >= 0) {
                done = std::to_chars(buffer, buffer + sizeof buffer, arg.d,
                                     std::chars_format::fixed, options.precision);
            } else {
                done = std::to_chars(buffer, buffer + sizeof buffer, arg.d);
            }
            break;
        case FormatArg::Kind::string:
            // Text takes the width but never zero fill, so "{:05}" on text pads with spaces.
            pad(out, arg.s, Options{false, options.width, -1});
            return;
    }
    pad(out, std::string_view(buffer, static_cast<size_t>(done.ptr - buffer)), options);
}

}  // namespace

std::string format_args(std::string_view pattern, const FormatArg* args, size_t count) {
    std::string out;
    out.reserve(pattern.size() + count * 8);
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '{') {
            // A doubled brace prints one literal brace.
            if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
                out += '{';
                ++i;
                continue;
            }
            size_t close = pattern.find('}', i);
            // A '{' with no closing brace is copied as it stands, together with the rest of the
            // pattern.
            if (close == std::string_view::npos) {
                out.append(pattern.substr(i));
                break;
            }
            Options options = parse_options(pattern.substr(i + 1, close - i - 1));
            // A placeholder beyond the last argument prints nothing, and arguments left over are
            // ignored.
            if (next < count) append_arg(out, args[next++], options);
            i = close;
        } else if (c == '}' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
            out += '}';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::string count_text(uint64_t count, std::string_view one, std::string_view many) {
    // Only exactly 1 takes the singular word: 0 gives "0 entries".
    return format("{} {}", count, count == 1 ? one : many);
}

}  // namespace tavelin::text

// The layout report is made from files no reader understands, so it meets
// anything. Beyond not crashing: the decoded text is valid UTF-8, the report
// ends with CR LF, and no example line keeps a digit of the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/utf8.h"
#include "import/layout.h"

using namespace tavelin;

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    DecodedText decoded = layout::decode_text(bytes);
    require(utf8::is_valid(decoded.text), "decoded text is UTF-8");
    (void)layout::looks_like_table(decoded.text);

    for (char separator : {',', ';', '\t'}) {
        std::string_view line = decoded.text;
        line = line.substr(0, line.find('\n'));
        require(!layout::split_fields(line, separator).empty(), "a line has a field");
    }

    std::string report = layout::layout_report(bytes, "help@example.org");
    require(report.ends_with("\r\n"), "the report ends with CR LF");
    bool in_examples = false;
    for (std::string_view line : utf8::split_lines(report)) {
        if (line.starts_with("Example lines,")) {
            in_examples = true;
            continue;
        }
        if (!in_examples) continue;
        if (line.empty()) break;
        if (!line.starts_with("Line ")) continue;
        std::string_view shown = line.substr(line.find(": ") + 2);
        for (char c : shown) require(c < '0' || c > '8', "no digit but 9 in an example");
    }
    return 0;
}

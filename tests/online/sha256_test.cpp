/*
 * Checks sha256::digest against NIST response files and against runs of "a" placed around the
 * padding boundaries. Each digest is compared as lowercase hex made by update::hex_lower.
 */
#include "online/sha256.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/files.h"
#include "foundation/utf8.h"
#include "online/update.h"

namespace tavelin::sha256 {
namespace {

std::string hex(std::string_view bytes) {
    std::string out;
    update::hex_lower(digest(bytes), out);
    return out;
}

std::string from_hex(std::string_view text) {
    std::string bytes;
    // Reads two hex digits at a time; an odd last digit is dropped.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

// Every "Len / Msg / MD" record of a NIST response file; Len counts bits,
// and Len = 0 lists Msg 00 for the empty message.
void check_vectors(const char* file_name) {
    auto path =
        std::filesystem::path(TAVELIN_TESTS_FOLDER) / "online" / "sha256_vectors" / file_name;
    std::string text;
    ASSERT_FALSE(files::read_whole(path, text)) << path;
    size_t bits = 0;
    std::string message;
    int checked = 0;
    utf8::for_each_line(text, [&](const utf8::Line& line) {
        std::string_view l = line.text;
        if (l.starts_with("Len = ")) bits = std::stoul(std::string(l.substr(6)));
        // Msg follows Len in each record, so bits is already set. Cutting to bits / 8 bytes turns
        // the Len = 0 record's Msg 00 into the empty message.
        if (l.starts_with("Msg = ")) message = from_hex(l.substr(6)).substr(0, bits / 8);
        if (l.starts_with("MD = ")) {
            EXPECT_EQ(hex(message), l.substr(5)) << file_name << " Len = " << bits;
            ++checked;
        }
    });
    // More than 60 checked records shows the records were actually found, not just that none
    // failed.
    EXPECT_GT(checked, 60) << file_name;
}

TEST(Sha256, NistShortMessages) {
    check_vectors("SHA256ShortMsg.rsp");
}

TEST(Sha256, NistLongMessages) {
    check_vectors("SHA256LongMsg.rsp");
}

TEST(Sha256, PaddingAtEveryBlockBoundary) {
    // 55 bytes is the longest message whose length fits in its last block.
    struct Case {
        size_t length;
        const char* digest;
    };
    // At 56 bytes the length needs a second block, and 63 and 64 sit at a block's end. A million
    // bytes crosses many blocks.
    const Case cases[] = {
        {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(std::string(c.length, 'a')), c.digest) << c.length;
}

}  // namespace
}  // namespace tavelin::sha256

// The window layer on a real (Wine) desktop.
#include "gui.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

namespace tavelin::gui {
namespace {

std::wstring face_name(HWND control) {
    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (font == nullptr) return L"(system font)";
    LOGFONTW info{};
    GetObjectW(font, sizeof info, &info);
    return info.lfFaceName;
}

std::wstring text_of(HWND control) {
    wchar_t buffer[256];
    int length = GetWindowTextW(control, buffer, 256);
    return std::wstring(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

TEST(Gui, WindowWithResultsBoxInTheProgramFont) {
    ASSERT_TRUE(start(GetModuleHandleW(nullptr)));
    ASSERT_TRUE(set_font_family("Segoe UI"));

    bool destroyed = false;
    Made made = create_window(
        {.title = "Tavelin",
         .width = 400,
         .height = 300,
         .handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
             if (message == WM_DESTROY) destroyed = true;
             return std::nullopt;
         }});
    ASSERT_TRUE(made.ok()) << made.error;
    HWND window = made.handle;
    EXPECT_EQ(text_of(window), L"Tavelin");
    EXPECT_FALSE(IsWindowVisible(window)) << "windows start hidden";

    Labelled box =
        create_edit({.parent = window, .label = "&Results:", .kind = EditKind::read_only_box});
    ASSERT_TRUE(box.ok()) << box.error;
    HWND label = box.label;
    HWND results = box.field;
    EXPECT_EQ(face_name(label), L"Segoe UI");
    EXPECT_EQ(face_name(results), L"Segoe UI");

    LONG style = GetWindowLongW(results, GWL_STYLE);
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & ES_READONLY);
    EXPECT_TRUE(style & WS_TABSTOP);

    set_text(results, "Gl\xC3\xBCkose \xE2\x9C\x93");
    EXPECT_EQ(text_of(results), L"Gl\u00FCkose \u2713");

    // Closing takes the default path: the window is destroyed.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace tavelin::gui

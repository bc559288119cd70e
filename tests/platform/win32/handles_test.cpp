/*
 * Checks that the owning wrappers for Win32 kernel handles, GDI objects, fonts, menus, icons and
 * find searches free what they hold when the owner holding it goes out of scope. It also checks
 * that moves, reset and release pass ownership along. Each test makes a real system object and
 * hands it to an owner. It then asks the system whether the raw value still names a live object.
 */
#include "platform/win32/handles.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tavelin::platform::win32 {
namespace {

// GetHandleInformation fails on a handle that is no longer open in this process, so a zero return
// marks a closed handle.
bool is_open(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != 0;
}

TEST(Handles, KernelHandleIsClosedOnceByItsLastOwner) {
    HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr);
    {
        Handle first(raw);
        // Moving leaves the source empty, so at the end of the scope first and second hold nothing
        // and only third closes raw.
        Handle second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), raw);
        Handle third;
        // Move assignment into an empty owner; raw must still be open afterwards because no owner
        // has let go of it yet.
        third = std::move(second);
        EXPECT_TRUE(is_open(raw));
    }
    EXPECT_FALSE(is_open(raw));
}

TEST(Handles, ReleaseHandsOverAndCloseReports) {
    Handle kept(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // release gives up ownership without closing, so raw stays open until owner takes it over
    // below.
    HANDLE raw = kept.release();
    EXPECT_FALSE(kept.valid());
    EXPECT_TRUE(is_open(raw));

    Handle owner(raw);
    EXPECT_TRUE(owner.close());
    EXPECT_FALSE(is_open(raw));
    EXPECT_FALSE(owner.valid());
    // An owner that holds nothing still reports success from close.
    EXPECT_TRUE(owner.close()) << "nothing left to close";

    // What failed calls give is never closed.
    Handle none(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(none.valid());
    FindHandle no_search(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(no_search.valid());
}

TEST(Handles, GdiObjectsMenusIconsAndSearchesAreFreed) {
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, L"Arial");
    HGDIOBJ brush = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ replaced = CreateSolidBrush(RGB(4, 5, 6));
    HMENU menu = CreateMenu();
    ASSERT_NE(font, nullptr);
    ASSERT_NE(brush, nullptr);
    ASSERT_NE(menu, nullptr);
    {
        Font font_owner(font);
        GdiObject brush_owner(replaced);
        // reset frees the object it held before taking the new one; GetObjectType returns 0 for a
        // deleted GDI object.
        brush_owner.reset(brush);
        EXPECT_EQ(GetObjectType(replaced), 0u) << "reset frees what was held";
        Menu menu_owner(menu);
        EXPECT_NE(GetObjectType(font), 0u);
        EXPECT_NE(GetObjectType(brush), 0u);
        EXPECT_TRUE(IsMenu(menu));
    }
    EXPECT_EQ(GetObjectType(font), 0u);
    EXPECT_EQ(GetObjectType(brush), 0u);
    EXPECT_FALSE(IsMenu(menu));

    HICON icon = CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
    ASSERT_NE(icon, nullptr);
    { Icon owner(icon); }
    ICONINFO info{};
    EXPECT_FALSE(GetIconInfo(icon, &info));

    wchar_t folder[MAX_PATH];
    ASSERT_NE(GetSystemDirectoryW(folder, MAX_PATH), 0u);
    WIN32_FIND_DATAW found{};
    HANDLE raw_search = FindFirstFileW((std::wstring(folder) + L"\\*").c_str(), &found);
    ASSERT_NE(raw_search, INVALID_HANDLE_VALUE);
    { FindHandle search(raw_search); }
    // FindNextFileW fails once the owner has closed the search handle.
    EXPECT_FALSE(FindNextFileW(raw_search, &found));
}

}  // namespace
}  // namespace tavelin::platform::win32

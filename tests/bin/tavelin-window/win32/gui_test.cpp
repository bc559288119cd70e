// The window layer on a real (Wine) desktop.
#include "gui.h"

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig.h"

namespace tavelin::gui {
namespace {

// A null font from WM_GETFONT means the control draws with the system font, which is reported as a
// marker string instead of a face name.
std::wstring face_name(HWND control) {
    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (font == nullptr) return L"(system font)";
    LOGFONTW info{};
    // GetObjectW fills the LOGFONTW, whose null-terminated face name array converts straight to a
    // wstring.
    GetObjectW(font, sizeof info, &info);
    return info.lfFaceName;
}

// GetWindowTextW returns 0 for empty text or failure, so only a positive length is used; "Tavelin"
// gives 7, and longer text is cut at 255 characters.
std::wstring text_of(HWND control) {
    wchar_t buffer[256];
    int length = GetWindowTextW(control, buffer, 256);
    return std::wstring(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

TEST(Gui, WindowWithResultsBoxInTheProgramFont) {
    // start and set_font_family must both succeed before any control is made, so that label and
    // field both pick up the chosen face.
    ASSERT_TRUE(start(GetModuleHandleW(nullptr)));
    ASSERT_TRUE(set_font_family("Segoe UI"));

    bool destroyed = false;
    // The handler returns nullopt for every message so default processing still runs; it only
    // notes WM_DESTROY.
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

    // A labelled edit gives two handles, the label and the field, both checked for the program
    // font.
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

    // set_text takes UTF-8, and the multibyte input must read back as the matching wide string.
    set_text(results, "Gl\xC3\xBCkose \xE2\x9C\x93");
    EXPECT_EQ(text_of(results), L"Gl\u00FCkose \u2713");

    // Closing takes the default path: the window is destroyed.
    SendMessageW(window, WM_CLOSE, 0, 0);
    // SendMessageW is synchronous, so the default WM_CLOSE handling has destroyed the window and
    // the handler has seen WM_DESTROY by this line.
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(IsWindow(window));
}

// Records the commands a window receives.
class Controls : public ::testing::Test {
protected:
    // gtest's fatal assertions cannot stop a constructor, so failures here are recorded with
    // EXPECT and the test body still runs.
    Controls() {
        EXPECT_TRUE(start(GetModuleHandleW(nullptr)));
        // The grid values are the unscaled shape; GridPlaces scales them per window before
        // computing the expected layout.
        Made made = create_window({.title = "Controls",
                                   .width = 400,
                                   .height = 300,
                                   .grid = {10, 4, 0},
                                   .handler = [this](HWND, UINT message, WPARAM wparam,
                                                     LPARAM lparam) -> std::optional<LRESULT> {
                                       if (message == WM_COMMAND) {
                                           // WM_COMMAND packs the command id in the low word of
                                           // wparam and the notification code in the high word,
                                           // and carries the sending control in lparam, which is
                                           // null for menu items.
                                           commands.push_back({LOWORD(wparam), HIWORD(wparam),
                                                               reinterpret_cast<HWND>(lparam)});
                                       }
                                       return std::nullopt;
                                   }});
        EXPECT_TRUE(made.ok()) << made.error;
        window = made.handle;
    }
    ~Controls() override {
        // Destroying the parent also destroys every control a test made on it; the pump then
        // drains the messages that destruction leaves behind.
        DestroyWindow(window);
        test::rig::pump();
    }

    // One recorded WM_COMMAND.
    struct Command {
        UINT id;
        UINT code;
        HWND control;
    };
    HWND window = nullptr;
    std::vector<Command> commands;
};

TEST_F(Controls, WindowsAreHiddenCentredAndStyledByKind) {
    EXPECT_FALSE(IsWindowVisible(window));
    LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    // The fixture's window is a secondary window; only main_style below adds the sizing frame.
    EXPECT_FALSE(style & WS_THICKFRAME) << "secondary windows do not size";
    EXPECT_FALSE(style & WS_MINIMIZEBOX);

    Made main = create_window({.title = "Main", .main_style = true});
    ASSERT_TRUE(main.ok());
    EXPECT_TRUE(GetWindowLongW(main.handle, GWL_STYLE) & WS_THICKFRAME);
    DestroyWindow(main.handle);

    // The owner becomes the window's GW_OWNER, and the UTF-8 title must read back as wide text.
    Made owned = create_window({.title = "Owned \xE2\x9C\x93", .owner = window});
    ASSERT_TRUE(owned.ok());
    EXPECT_EQ(GetWindow(owned.handle, GW_OWNER), window);
    EXPECT_EQ(text_of(owned.handle), L"Owned \u2713");
    DestroyWindow(owned.handle);

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT frame{};
    GetWindowRect(window, &frame);
    // The frame's centre must lie within one pixel of the work area's centre, which absorbs the
    // rounding of integer halves; a work area from 0 to 1920 has centre 960, and a frame from 760
    // to 1161 also gives 960.
    EXPECT_NEAR((frame.left + frame.right) / 2, (monitor.rcWork.left + monitor.rcWork.right) / 2,
                1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, (monitor.rcWork.top + monitor.rcWork.bottom) / 2,
                1);
}

TEST_F(Controls, EveryKindIsMadeWithItsStyleAndNoDialogId) {
    Made button = create_button({.parent = window, .caption = "&Save"});
    Made hidden = create_button({.parent = window, .caption = "About", .visible = false});
    Made check = create_check_box({.parent = window, .caption = "&Backups"});
    Made group = create_group_box({.parent = window, .caption = "&Unit"});
    Made first = create_radio({.parent = window, .caption = "mg/dL", .first_of_group = true});
    Made second = create_radio({.parent = window, .caption = "mmol/L"});
    Labelled line = create_edit({.parent = window, .label = "&Number"});
    Labelled box =
        create_edit({.parent = window, .label = "&Entry", .kind = EditKind::box, .limit = 10});
    Labelled notice =
        create_edit({.parent = window, .kind = EditKind::read_only_box, .vertical_scroll = false});
    Labelled list = create_list({.parent = window, .label = "Ma&tches"});
    Labelled drop = create_drop_down({.parent = window, .label = "&Kind", .items = {"a", "b"}});
    // A loop over pointers lets one ASSERT cover each result and report its error text before any
    // style is read.
    for (const Made* made : {&button, &hidden, &check, &group, &first, &second}) {
        ASSERT_TRUE(made->ok()) << made->error;
    }
    for (const Labelled* made : {&line, &box, &notice, &list, &drop}) {
        ASSERT_TRUE(made->ok()) << made->error;
    }

    auto style = [](HWND control) { return GetWindowLongW(control, GWL_STYLE); };
    EXPECT_TRUE(style(button.handle) & WS_VISIBLE);
    // visible = false only clears WS_VISIBLE; the button keeps its tab stop for when it is shown.
    EXPECT_FALSE(style(hidden.handle) & WS_VISIBLE);
    EXPECT_TRUE(style(hidden.handle) & WS_TABSTOP);
    EXPECT_TRUE(style(check.handle) & WS_TABSTOP);
    // The group box and the first radio each start a group, while the second radio has neither
    // flag, so it stays in the first radio's group and is not a separate tab stop.
    EXPECT_TRUE(style(group.handle) & WS_GROUP);
    EXPECT_TRUE(style(first.handle) & WS_GROUP);
    EXPECT_FALSE(style(second.handle) & (WS_GROUP | WS_TABSTOP));
    EXPECT_FALSE(style(line.field) & ES_MULTILINE);
    EXPECT_TRUE(style(box.field) & ES_WANTRETURN);
    EXPECT_FALSE(style(box.field) & ES_READONLY);
    // The limit of 10 passed at creation must reach the edit control as its text limit.
    EXPECT_EQ(SendMessageW(box.field, EM_GETLIMITTEXT, 0, 0), 10);
    EXPECT_TRUE(style(notice.field) & ES_READONLY);
    EXPECT_FALSE(style(notice.field) & WS_VSCROLL);
    // With no label given, no label window is made and the label handle stays null.
    EXPECT_EQ(notice.label, nullptr);
    // A list starts with nothing selected, while a drop-down with items starts on its first item.
    EXPECT_EQ(SendMessageW(list.field, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(drop.field, CB_GETCURSEL, 0, 0), 0);

    // Each field comes right after its label.
    for (const Labelled* made : {&line, &box, &list, &drop}) {
        // The label must come directly before its field among the siblings, because a label's
        // access key moves focus to the next control in that order.
        EXPECT_EQ(GetWindow(made->label, GW_HWNDNEXT), made->field);
    }
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        // No control may carry the IDOK or IDCANCEL id, so a WM_COMMAND with those ids can never
        // be taken for a control's.
        int id = GetDlgCtrlID(child);
        EXPECT_NE(id, IDOK);
        EXPECT_NE(id, IDCANCEL);
    }
}

// Each round compares the two buttons with grid::lay_out run on the same scaled shape and the
// current client size: first at 500 by 400, then after the resize to 300 by 250 at the end of the
// round.
TEST_F(Controls, GridPlacesControlsAndFollowsResizing) {
    Made left = create_button({.parent = window, .caption = "A", .place = Place{0, 0}});
    Made wide = create_button({.parent = window, .caption = "B", .place = Place{0, 1, 2, 1}});
    SetWindowPos(window, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
    for (int round = 0; round < 2; ++round) {
        RECT client{};
        GetClientRect(window, &client);
        std::vector<Place> places = {Place{0, 0}, Place{0, 1, 2, 1}};
        std::vector<grid::Rect> expected =
            grid::lay_out(grid::Shape{scaled(window, 10), scaled(window, 4), 0}, client.right,
                          client.bottom, places);
        int index = 0;
        for (HWND control : {left.handle, wide.handle}) {
            RECT placed{};
            GetWindowRect(control, &placed);
            // MapWindowPoints treats the RECT as two POINTs, turning screen coordinates into the
            // window's client coordinates so they compare with the grid's.
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&placed), 2);
            EXPECT_EQ(placed.left, expected[index].x);
            EXPECT_EQ(placed.top, expected[index].y);
            EXPECT_EQ(placed.right - placed.left, expected[index].width);
            EXPECT_EQ(placed.bottom - placed.top, expected[index].height);
            ++index;
        }
        // The resize comes last in the round, so the second round checks the layout that followed
        // it.
        SetWindowPos(window, nullptr, 0, 0, 300, 250, SWP_NOMOVE | SWP_NOZORDER);
    }
}

TEST_F(Controls, TabPagesShowThePickedPageAndPassNotificationsOn) {
    TabStrip tabs = create_tab_strip(
        {.parent = window, .pages = {"General", "Readings"}, .place = Place{0, 0}});
    ASSERT_TRUE(tabs.ok()) << tabs.error;
    ASSERT_EQ(tabs.pages.size(), 2u);
    // WS_EX_CONTROLPARENT on a page lets Tab and access keys reach the controls placed on it.
    EXPECT_TRUE(GetWindowLongW(tabs.pages[0], GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    Made on_page =
        create_button({.parent = tabs.pages[1], .caption = "&Pick", .place = Place{0, 0}});
    ASSERT_TRUE(on_page.ok());
    test::rig::bring_forward(window);
    EXPECT_TRUE(IsWindowVisible(tabs.pages[0]));
    EXPECT_FALSE(IsWindowVisible(tabs.pages[1]));

    // The user picks the next tab: the strip shows its page.
    SetFocus(tabs.strip);
    // Right arrow on the focused strip selects the next tab, and the strip's change notification
    // swaps which page is visible.
    test::rig::press_key(VK_RIGHT);
    EXPECT_EQ(SendMessageW(tabs.strip, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_FALSE(IsWindowVisible(tabs.pages[0]));
    EXPECT_TRUE(IsWindowVisible(tabs.pages[1]));

    // select does the same swap from code, without a key press.
    select(tabs, 0);
    EXPECT_TRUE(IsWindowVisible(tabs.pages[0]));
    EXPECT_FALSE(IsWindowVisible(tabs.pages[1]));

    // Earlier commands are cleared so that only the click on the page's button is counted.
    commands.clear();
    SendMessageW(on_page.handle, BM_CLICK, 0, 0);
    ASSERT_EQ(commands.size(), 1u) << "the page passed the click to its window";
    EXPECT_EQ(commands[0].control, on_page.handle);
}

// Each menu gets a list of its item ids in order, and those ids come back in WM_COMMAND when an
// item is chosen.
TEST_F(Controls, MenuItemsReachTheWindowWithTheirIds) {
    MenuBar bar = create_menu_bar(
        window, {{"&File", {"&Import data\tCtrl+I", "&Close the program"}}, {"&Help", {"&About"}}});
    ASSERT_TRUE(bar.ok()) << bar.error;
    ASSERT_EQ(bar.item_ids.size(), 2u);
    ASSERT_EQ(bar.item_ids[0].size(), 2u);
    for (const auto& ids : bar.item_ids) {
        // Every id is above 2, which keeps menu items clear of IDOK and IDCANCEL.
        for (UINT id : ids) EXPECT_GT(id, 2u);
    }
    wchar_t text[64];
    // The item text is stored as given, including the tab and the shortcut text after it.
    GetMenuStringW(bar.menus[0], bar.item_ids[0][0], text, 64, MF_BYCOMMAND);
    EXPECT_STREQ(text, L"&Import data\tCtrl+I");
    commands.clear();
    // Sends the command for Help's first item as the menu would.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(bar.item_ids[1][0], 0), 0);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].id, bar.item_ids[1][0]);
}

TEST_F(Controls, HooksSeeMessagesFirstUntilUnbound) {
    Made button = create_button({.parent = window, .caption = "&Save"});
    std::vector<UINT_PTR> seen;
    // Builds a hook that records its id only for WM_GETDLGCODE; a swallowing hook answers 0x1234
    // itself, while the other returns nullopt and lets the message go on down the chain.
    auto hook = [&](UINT_PTR id, bool swallow) {
        return [&seen, id, swallow](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message != WM_GETDLGCODE) return std::nullopt;
            seen.push_back(id);
            if (swallow) return 0x1234;
            return std::nullopt;
        };
    };
    {
        HookBindings bindings;
        ASSERT_TRUE(bindings.bind(button.handle, 0x10001, hook(0x10001, false)));
        ASSERT_TRUE(bindings.bind(button.handle, 0x10002, hook(0x10002, true)));
        // The last bound hook runs first and swallows the message, so the earlier hook never sees
        // it and the sender gets 0x1234.
        EXPECT_EQ(SendMessageW(button.handle, WM_GETDLGCODE, 0, 0), 0x1234);
        EXPECT_EQ(seen, (std::vector<UINT_PTR>{0x10002})) << "the last bound sees it first";
        // Unbinding by id removes only that hook, so the earlier one now sees the message, passes
        // it on, and the button's own answer comes back.
        unbind_hook(button.handle, 0x10002);
        seen.clear();
        EXPECT_NE(SendMessageW(button.handle, WM_GETDLGCODE, 0, 0), 0x1234);
        EXPECT_EQ(seen, (std::vector<UINT_PTR>{0x10001}));
    }
    seen.clear();
    // Destroying the bindings at the end of the block removed the remaining hook, so nothing is
    // recorded any more.
    SendMessageW(button.handle, WM_GETDLGCODE, 0, 0);
    EXPECT_TRUE(seen.empty()) << "unbound with the bindings";
}

TEST_F(Controls, LabelAccessKeyMovesTheFocusToItsField) {
    Made button = create_button({.parent = window, .caption = "&Save"});
    Labelled line = create_edit({.parent = window, .label = "&Number"});
    Made group = create_group_box({.parent = window, .caption = "&Unit"});
    Made radio = create_radio({.parent = window, .caption = "mg/dL", .first_of_group = true});
    // Gives the radio a tab stop so it is the control the group box's access key lands on.
    add_window_style(radio.handle, WS_TABSTOP);
    test::rig::bring_forward(window);
    SetFocus(button.handle);
    // Alt+N matches the label's access key and moves focus to the edit placed right after it.
    test::rig::press_key('N', {.alt = true});
    EXPECT_EQ(GetFocus(), line.field);
    // Alt+U matches the group box caption; focus skips the group box itself and lands on the
    // radio.
    test::rig::press_key('U', {.alt = true});
    EXPECT_EQ(GetFocus(), radio.handle);
    (void)group;
}

}  // namespace
}  // namespace tavelin::gui

// The whole built program on a real (Wine) desktop: every window, the routes,
// the keys and the accessibility audit.
#include "app.h"

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bin/tavelin-window/logic/lifecycle.h"
#include "bin/tavelin-window/logic/update_flow.h"
#include "built_app.h"
#include "foundation/problem_log.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "foundation/version.h"
#include "handlers.h"
#include "hooks.h"
#include "messages_win32.h"
#include "platform/platform.h"
#include "platform/win32/wide_text.h"
#include "real_boxes.h"
#include "rig.h"
#include "routing.h"
#include "shell_win32.h"
#include "test_support/fake_shell.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_https.h"
#include "test_support/scoped_log_level.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/summary_readings.h"
#include "unusable_focus.h"

namespace tavelin {
namespace {

using ui::ControlKind;
using ui::WindowId;

// Copies the window class name into a narrow string by keeping the low byte of each wide
// character, which reads ASCII class names such as "Edit", "Static" or "TavelinWindow" unchanged.
// The buffer holds 64 characters, so a longer name comes back cut short. A failed GetClassNameW
// returns 0 and gives an empty string.
std::string class_of(HWND control) {
    wchar_t name[64];
    int length = GetClassNameW(control, name, 64);
    std::string out;
    for (int i = 0; i < length; ++i) out += static_cast<char>(name[i]);
    return out;
}

// The style bits that the checks below test: WS_VISIBLE, WS_TABSTOP, ES_READONLY, ES_MULTILINE and
// the frame bits.
LONG style_of(HWND control) {
    return GetWindowLongW(control, GWL_STYLE);
}

// EnumThreadWindows callback. The LPARAM carries a pointer to the caller's int counter, and
// returning TRUE keeps the enumeration going over every top-level window of the thread.
BOOL CALLBACK count_ours(HWND window, LPARAM count) {
    if (class_of(window) == "TavelinWindow") ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// Counts this thread's top-level windows of class "TavelinWindow". EnumThreadWindows does not
// visit child windows, so only the program's own windows are counted, never their controls.
int our_windows() {
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), count_ours, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Each test gets a freshly built and bound program. folder_, level_ and shell_ are declared before
// app_, so the work folder, the log level and the fake shell are already in place when
// build_bound_app runs in the initializer. They are also destroyed only after the destructor body
// has let go of the app.
class Built : public ::testing::Test {
protected:
    Built() : app_(test::build_bound_app()) {}
    // The app is released first, and the pump then drains whatever messages its windows left
    // queued, while the work folder and the fake shell still exist to receive them.
    ~Built() override {
        app_.reset();
        test::rig::pump();
    }
    // The problem log the routing writes to; the tests search it for its "Pressed: ..." lines.
    std::string log() const { return folder_.read("data/problem log.txt"); }

    // The window's own opener, else a stand-in: owner disabled, the
    // window shown, the radio tab stops set and the opening control focused.
    // The update window opens in `update_mode_` when one is set.
    HWND open(WindowId id) {
        // The update window goes through show_update_window, and only when a mode was chosen and
        // that slot is set. The content comes from update_content, so the label shown here is the
        // same one the audit expects later. The mode is passed as its uint8_t value.
        if (id == WindowId::update && update_mode_ && app_->slots.show_update_window) {
            update_flow::UpdateWindowContent content = update_content(*update_mode_);
            // Clearing the recorder here means only the opener's own focus events are counted, not
            // those of earlier steps in the test.
            if (opening_events_ != nullptr) opening_events_->clear();
            app_->slots.show_update_window(*app_, static_cast<uint8_t>(content.mode), content.label,
                                           content.text, content.captions);
            test::rig::pump();
            return GetFocus();
        }
        // A window with an opener slot is opened through it, as the program would open it. The
        // result is whatever holds the focus once the queue is drained.
        if (const Slot& opener = app_->slots.open[static_cast<size_t>(id)]) {
            // A window Settings owns opens from the page of its button there.
            const ui::Window& shape = ui::window_of(id);
            // A hidden Settings is opened first, by recursion, and its tab strip is turned to the
            // page of the control named by the child's closing_focus. If no control has that name,
            // value_or(0) falls back to the page of Settings' first control.
            if (shape.owner == WindowId::settings && !IsWindowVisible(app_->window(*shape.owner))) {
                open(WindowId::settings);
                const ui::Window& settings = ui::window_of(WindowId::settings);
                auto button = ui::find_control(settings, shape.closing_focus);
                gui::select(app_->settings_tabs,
                            static_cast<size_t>(settings.controls.at(button.value_or(0)).page));
            }
            if (opening_events_ != nullptr) opening_events_->clear();
            opener(*app_);
            test::rig::pump();
            return GetFocus();
        }
        // Without an opener, the test does the opening by hand, in the order the opener slot would
        // follow: the owner is disabled first, then the window is shown and the focus set.
        const ui::Window& shape = ui::window_of(id);
        if (shape.owner) EnableWindow(app_->window(*shape.owner), FALSE);
        for (const auto& [window, group] : app_->radio_groups) {
            if (window == id) set_radio_group_tab_stop(group);
        }
        HWND window = app_->window(id);
        test::rig::bring_forward(window);
        // An empty opening_focus means the window's first built control. Otherwise the manifest
        // names the control, for example "&Latest reading" in the main window.
        HWND focus = shape.opening_focus.empty()
                         ? app_->windows[static_cast<size_t>(id)].controls.front()
                         : app_->control(id, shape.opening_focus);
        // The focus is also written into the window's remembered-focus cell, so reactivation and
        // the audit's "the cell misses the focus" check agree with a window opened this way.
        last_focus_of(id)(*app_) = focus;
        SetFocus(focus);
        test::rig::pump();
        return focus;
    }
    // Stand-in closers where a window has none: the owner enabled, the window hidden, the focus
    // where the manifest says.
    void stand_in_closers() {
        // The main window is skipped, and so is any window that already has a closer. Only the
        // empty close slots get one, so Audit records own_closer_ before calling this.
        for (const ui::Window& shape : ui::manifest()) {
            if (shape.id == WindowId::main || app_->slots.close[static_cast<size_t>(shape.id)]) {
                continue;
            }
            // The window id is captured by value, so the lambda looks up its manifest entry again
            // each time it runs. The owner defaults to the main window when the manifest names
            // none.
            Slot close = [id = shape.id](App& app) {
                const ui::Window& window = ui::window_of(id);
                WindowId owner = window.owner.value_or(WindowId::main);
                EnableWindow(app.window(owner), TRUE);
                ShowWindow(app.window(id), SW_HIDE);
                // The focus is moved only when the manifest names a closing control. Otherwise it
                // stays wherever the system puts it after the hide.
                if (!window.closing_focus.empty()) {
                    SetFocus(app.control(owner, window.closing_focus));
                }
            };
            app_->slots.close[static_cast<size_t>(shape.id)] = close;
        }
    }

    // Builds the update window's content for a mode. Every offer mode falls to the default branch
    // and uses one fixed offer, named "1.4" with build 44. The mode question comes whole from
    // update_flow, and what's new is put together from the running version and "beta 40" with a
    // single "&OK" caption in the middle of the three.
    static update_flow::UpdateWindowContent update_content(update_flow::UpdateWindowMode mode) {
        using Mode = update_flow::UpdateWindowMode;
        update::UpdateInfo offer;
        offer.name = "1.4";
        offer.build_number = 44;
        offer.changes = "Version 1.4 - Jan\nFaster.";
        switch (mode) {
            case Mode::update_mode_question:
                return update_flow::mode_question();
            case Mode::whats_new:
                return {mode,
                        startup::whats_new_label(update::current_version_text(), "beta 40"),
                        startup::whats_new_text("Beta 41 - Jan\nFixed.", "beta 40", false),
                        {"", "&OK", ""}};
            default:
                return update_flow::prompt(mode, offer);
        }
    }

    // The temporary work folder; the data files the flows write and the problem log live under it.
    test::ScopedWorkFolder folder_;
    // Logs everything, so that the "Pressed: ..." lines the tests look for are written.
    test::ScopedLogLevel level_{problem_log::level_everything};
    // Answers message boxes from a script, records the boxes shown and the quit code, and can
    // refuse to open a browser.
    test::FakeShell shell_;
    std::shared_ptr<App> app_;
    // When set, open(WindowId::update) shows the update window in this mode instead of using its
    // plain opener.
    std::optional<update_flow::UpdateWindowMode> update_mode_;
    // Hears only the window's own opener, not a stand-in's steps before it.
    test::rig::FocusEvents* opening_events_ = nullptr;
    // Set by FocusMovesAfterAWindowComesBackAreHeardOnce to the current case's recorder, so that a
    // case's steps can clear it partway through.
    test::rig::FocusEvents* events_ = nullptr;
};

// Checks every manifest entry against its built window: hidden at the start, its title, its frame
// style, its scaled size, its owner, its control count, and for each control its id, text limit
// and answer-box style.
TEST_F(Built, NineteenHiddenWindowsAsTheManifestSays) {
    ASSERT_TRUE(app_);
    for (const ui::Window& shape : ui::manifest()) {
        HWND window = app_->window(shape.id);
        ASSERT_NE(window, nullptr) << shape.title;
        EXPECT_FALSE(IsWindowVisible(window)) << shape.title;
        EXPECT_EQ(test::rig::text_of(window), shape.title);
        LONG style = style_of(window);
        // Only a main-style window may be resized, minimized or maximized. Every other window must
        // have none of the thick frame, the minimize box and the maximize box.
        if (shape.main_style) {
            EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
        } else {
            EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0) << shape.title;
        }
        RECT frame{};
        GetWindowRect(window, &frame);
        // GetWindowRect gives the outer frame in pixels. The manifest's width and height are
        // passed through gui::scaled for the same window before they are compared.
        EXPECT_EQ(frame.right - frame.left, gui::scaled(window, shape.width)) << shape.title;
        EXPECT_EQ(frame.bottom - frame.top, gui::scaled(window, shape.height)) << shape.title;
        HWND owner = shape.owner ? app_->window(*shape.owner) : nullptr;
        EXPECT_EQ(GetWindow(window, GW_OWNER), owner) << shape.title;
        const auto& controls = app_->windows[static_cast<size_t>(shape.id)].controls;
        ASSERT_EQ(controls.size(), shape.controls.size()) << shape.title;
        for (size_t i = 0; i < controls.size(); ++i) {
            const ui::Control& control = shape.controls[i];
            // IDOK and IDCANCEL are the command ids the dialog manager sends for Enter and Escape.
            // A control carrying either id could be taken for one of those keys.
            LONG id = GetDlgCtrlID(controls[i]);
            EXPECT_NE(id, IDOK) << shape.title << ": " << control.name();
            EXPECT_NE(id, IDCANCEL) << shape.title << ": " << control.name();
            // A limit of 0 in the manifest means no limit is checked.
            if (control.limit > 0) {
                EXPECT_EQ(static_cast<size_t>(SendMessageW(controls[i], EM_GETLIMITTEXT, 0, 0)),
                          control.limit)
                    << shape.title << ": " << control.name();
            }
            if (control.kind == ControlKind::read_only_box) {
                LONG box = style_of(controls[i]);
                EXPECT_TRUE(box & ES_READONLY);
                EXPECT_TRUE(box & ES_MULTILINE);
                EXPECT_TRUE(box & WS_TABSTOP);
            }
        }
    }
    // Each Settings page needs WS_EX_CONTROLPARENT so that dialog navigation goes down into the
    // page's children instead of treating the page as a single stop.
    for (HWND page : app_->settings_tabs.pages) {
        EXPECT_TRUE(GetWindowLongW(page, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    }
    EXPECT_TRUE(style_of(app_->settings_tabs.strip) & WS_TABSTOP);
    // Edit controls need CRLF line breaks, so the A1C text must start with its heading, a blank
    // line and then "This shows"; find returning 0 means the text starts with it.
    EXPECT_EQ(test::rig::text_of(app_->control(WindowId::estimated_a1c, "&Please read"))
                  .find("Estimated A1C\r\n\r\nThis shows"),
              0U);
}

// Fails the nth window creation for several values of n. Each build must come back as an error
// string, never a partial UI, and must leave no window of the program's class behind.
TEST(BuildUi, AFailedCreationLeavesNoWindow) {
    ASSERT_TRUE(gui::start(GetModuleHandleW(nullptr)));
    for (size_t n : {1U, 2U, 3U, 40U, 120U, 250U}) {
        fail_nth_creation_for_tests(n);
        auto built = build_ui();
        // The failure hook is switched off before any ASSERT, so an assertion that returns early
        // cannot leave a failure armed for later builds or tests.
        fail_nth_creation_for_tests(std::nullopt);
        ASSERT_TRUE(std::holds_alternative<std::string>(built)) << n;
        EXPECT_FALSE(std::get<std::string>(built).empty());
        EXPECT_EQ(our_windows(), 0) << "after failing creation " << n;
    }
}

TEST_F(Built, EveryPushButtonIsRoutedAndLogsItsCaption) {
    ASSERT_TRUE(app_);
    // Every push button and hidden button gets a recorder in place of its handler, so any
    // "Pressed:" line in the log comes from the routing itself and not from a real handler.
    std::vector<std::string> ran;
    std::map<HWND, std::string> names;
    for (const ui::Window& shape : ui::manifest()) {
        for (size_t i = 0; i < shape.controls.size(); ++i) {
            const ui::Control& control = shape.controls[i];
            if (control.kind != ControlKind::button && control.kind != ControlKind::hidden_button) {
                continue;
            }
            HWND button = app_->windows[static_cast<size_t>(shape.id)].controls[i];
            // Every such button must already have a routing slot after the build; this is what
            // proves each one is routed.
            ASSERT_TRUE(app_->slots.buttons.contains(button)) << control.caption;
            names[button] = std::string(control.caption);
            app_->slots.buttons[button] = [&ran, name = names[button]](App&) {
                ran.push_back(name);
            };
        }
    }
    // The map is keyed by handle, so buttons are pressed in handle order rather than manifest
    // order. Each press must reach exactly its own slot, once.
    for (const auto& [button, name] : names) {
        ran.clear();
        // A hidden button is never clicked: its menu item and shortcut press it.
        if (style_of(button) & WS_VISIBLE) {
            SendMessageW(button, BM_CLICK, 0, 0);
        } else {
            on_button_pressed(*app_, button);
        }
        test::rig::pump();
        ASSERT_EQ(ran.size(), 1U) << name;
        EXPECT_EQ(ran[0], name);
    }
    std::string written = log();
    // The log drops the access-key ampersand: "&Latest reading" is logged as "Pressed: Latest
    // reading".
    EXPECT_NE(written.find("Pressed: Latest reading\r\n"), std::string::npos);
    EXPECT_NE(written.find("Pressed: Add finger-stick reading\r\n"), std::string::npos);
}

// Each menu item is sent as WM_COMMAND with its id in the low word and 0 in the high word, as a
// menu sends it. An item with a button must run exactly that button's slot. An item without one,
// Close the program, runs no button and leaves quit code 0.
TEST_F(Built, MenuItemsPressTheirButtonsAndCloseTheProgramQuits) {
    ASSERT_TRUE(app_);
    std::vector<std::string> ran;
    const ui::Window& main = ui::window_of(WindowId::main);
    for (const ui::Control& control : main.controls) {
        if (control.kind != ControlKind::button && control.kind != ControlKind::hidden_button) {
            continue;
        }
        app_->slots.buttons[app_->control(WindowId::main, control.caption)] =
            [&ran, name = std::string(control.caption)](App&) { ran.push_back(name); };
    }
    for (size_t m = 0; m < ui::menus().size(); ++m) {
        for (size_t i = 0; i < ui::menus()[m].items.size(); ++i) {
            const ui::MenuItem& item = ui::menus()[m].items[i];
            ran.clear();
            SendMessageW(app_->window(WindowId::main), WM_COMMAND,
                         MAKEWPARAM(app_->menu.item_ids[m][i], 0), 0);
            if (item.button.empty()) {
                EXPECT_TRUE(ran.empty());
                EXPECT_EQ(shell_.quit_code(), 0);
                continue;
            }
            ASSERT_EQ(ran.size(), 1U) << item.text;
            EXPECT_EQ(ran[0], item.button);
        }
    }
    std::string written = log();
    // The menu logs its own line, marked "(menu)", for Close the program. An item tied to a button
    // logs the button's caption, never the menu text with its tab and "Ctrl+T".
    EXPECT_NE(written.find("Pressed: Close the program (menu)\r\n"), std::string::npos);
    EXPECT_NE(written.find("Pressed: Today's readings\r\n"), std::string::npos) << "the button's";
    EXPECT_EQ(written.find("Pressed: Today's readings\tCtrl+T"), std::string::npos);
}

// With no radio checked, the first radio of the group holds the tab stop. A click moves the tab
// stop to the clicked radio, and changing the file type throws away a kept import plan.
TEST_F(Built, RadioClicksMoveTheTabStopAndFileTypeDropsThePlan) {
    ASSERT_TRUE(app_);
    HWND detect = app_->control(WindowId::import, "Detect automatically");
    HWND dexcom = app_->control(WindowId::import, "Dexcom Clarity file");
    EXPECT_TRUE(style_of(detect) & WS_TABSTOP) << "the first when none is checked";
    EXPECT_FALSE(style_of(dexcom) & WS_TABSTOP);
    app_->import_visit.keep_plan(import::AddReadings{});
    SendMessageW(dexcom, BM_CLICK, 0, 0);
    test::rig::pump();
    EXPECT_TRUE(style_of(dexcom) & WS_TABSTOP);
    EXPECT_FALSE(style_of(detect) & WS_TABSTOP);
    EXPECT_FALSE(app_->import_visit.has_plan());
    EXPECT_NE(log().find("Pressed: Dexcom Clarity file\r\n"), std::string::npos);
}

// About shows the version's about text in one box. With nothing remembered for the main window,
// the focus goes back to the main window's first button afterwards. With Results remembered, it
// goes back to Results.
TEST_F(Built, AboutShowsTheTextAndTheFocusComesBack) {
    ASSERT_TRUE(app_);
    test::rig::bring_forward(app_->window(WindowId::main));
    shell_.answer_boxes({shell::answer::ok});
    on_button_pressed(*app_, app_->control(WindowId::main, "About"));
    test::rig::pump();
    ASSERT_EQ(shell_.boxes().size(), 1U);
    EXPECT_EQ(shell_.boxes()[0].text, version::about_text());
    EXPECT_EQ(GetFocus(), app_->control(WindowId::main, "&Latest reading"))
        << "About is hidden and nothing is remembered";

    HWND results = app_->control(WindowId::main, "Re&sults");
    last_focus_main(*app_) = results;
    shell_.answer_boxes({shell::answer::ok});
    show_about(*app_);
    test::rig::pump();
    EXPECT_EQ(GetFocus(), results);
}

// When the browser cannot be opened, one box gives the Resources page address, built with
// text::format and the resources URL.
TEST_F(Built, ResourcesPageThatCannotOpenGivesTheAddress) {
    ASSERT_TRUE(app_);
    shell_.open_works = false;
    shell_.answer_boxes({shell::answer::ok});
    on_button_pressed(*app_, app_->control(WindowId::main, "Helpful resources"));
    ASSERT_EQ(shell_.boxes().size(), 1U);
    EXPECT_EQ(shell_.boxes()[0].text,
              text::format("Your web browser could not be opened. The Resources page is at {}",
                           version::resources_url()));
}

// The settings file is rewritten between the two closes, and the close follows it each time, so
// the setting is read when WM_CLOSE arrives. With tray_close on, WM_CLOSE hides through
// hide_to_tray, keeps the window alive and does not quit. With it off, WM_CLOSE quits with code 0.
TEST_F(Built, MainCloseQuitsOrHidesToTheTray) {
    ASSERT_TRUE(app_);
    int hidden = 0;
    app_->slots.hide_to_tray = [&](App&) { ++hidden; };
    folder_.write("data/settings.txt", "tray_close=on\n");
    SendMessageW(app_->window(WindowId::main), WM_CLOSE, 0, 0);
    EXPECT_EQ(hidden, 1);
    EXPECT_FALSE(shell_.quit_code().has_value());
    EXPECT_TRUE(IsWindow(app_->window(WindowId::main)));
    folder_.write("data/settings.txt", "tray_close=off\n");
    SendMessageW(app_->window(WindowId::main), WM_CLOSE, 0, 0);
    EXPECT_EQ(shell_.quit_code(), 0);
}

TEST_F(Built, EscapeAndEnterInEveryWindow) {
    ASSERT_TRUE(app_);
    // Only visible push buttons are recorded here. Hidden buttons keep their slots, so a key that
    // reached one would not show up in ran.
    std::vector<std::string> ran;
    for (const ui::Window& shape : ui::manifest()) {
        for (size_t i = 0; i < shape.controls.size(); ++i) {
            if (shape.controls[i].kind != ControlKind::button) continue;
            HWND button = app_->windows[static_cast<size_t>(shape.id)].controls[i];
            app_->slots.buttons[button] = [&ran, name = std::string(shape.controls[i].caption)](
                                              App&) { ran.push_back(name); };
        }
    }
    // The update window and the sensor question answer through their own slots rather than a
    // button: Escape on the update window gives choice 1, and on the sensor question it gives
    // false, recorded as 0.
    std::vector<std::pair<WindowId, int>> answers;
    app_->slots.close_sensor_question = [&](App&, bool ok) {
        answers.emplace_back(WindowId::sensor_question, ok ? 1 : 0);
    };
    app_->slots.update_window_button = [&](App&, int choice) {
        answers.emplace_back(WindowId::update, choice);
    };
    for (const ui::Window& shape : ui::manifest()) {
        if (shape.id == WindowId::settings) continue;  // its tab keyboard comes with the window
        HWND opened = open(shape.id);
        ran.clear();
        answers.clear();
        test::rig::press_key(VK_ESCAPE);
        // A window whose manifest names an escape button must run exactly that button on Escape.
        // The remaining windows, other than the two with answer slots, must run no button at all.
        if (!shape.escape.empty()) {
            EXPECT_EQ(ran, std::vector<std::string>{std::string(shape.escape)}) << shape.title;
        } else if (shape.id == WindowId::update) {
            EXPECT_EQ(answers, (std::vector<std::pair<WindowId, int>>{{WindowId::update, 1}}));
        } else if (shape.id == WindowId::sensor_question) {
            EXPECT_EQ(answers,
                      (std::vector<std::pair<WindowId, int>>{{WindowId::sensor_question, 0}}));
        } else {
            EXPECT_TRUE(ran.empty()) << shape.title;
        }
        // An Enter button that is hidden in this state is skipped. A focused visible one must run
        // itself on Enter.
        for (std::string_view name : shape.enter_buttons) {
            HWND button = app_->control(shape.id, name);
            if (!IsWindowVisible(button)) continue;
            SetFocus(button);
            ran.clear();
            test::rig::press_key(VK_RETURN);
            EXPECT_EQ(ran, std::vector<std::string>{std::string(name)}) << shape.title;
        }
        // Each enter pair maps a field to a button: Enter with the focus in the field must press
        // that button.
        for (const auto& [field, button] : shape.enter_pairs) {
            SetFocus(app_->control(shape.id, field));
            ran.clear();
            test::rig::press_key(VK_RETURN);
            EXPECT_EQ(ran, std::vector<std::string>{std::string(button)}) << shape.title;
        }
        (void)opened;
        // Each window is closed by hand and its owner enabled again, so that the next window opens
        // over a usable owner.
        ShowWindow(app_->window(shape.id), SW_HIDE);
        if (shape.owner) EnableWindow(app_->window(*shape.owner), TRUE);
    }
    // Nothing from the main Results box; a new line in the log entry box.
    open(WindowId::main);
    SetFocus(app_->control(WindowId::main, "Re&sults"));
    ran.clear();
    // Enter in the read-only Results box must press nothing.
    test::rig::press_key(VK_RETURN);
    EXPECT_TRUE(ran.empty());
    open(WindowId::add_log_entry);
    HWND entry =
        app_->control(WindowId::add_log_entry,
                      "&Entry (what you ate, medicine, a sensor change, or anything else):");
    SetFocus(entry);
    ran.clear();
    // The log entry box is multi-line: Enter inserts "\r\n" and presses nothing, while Tab still
    // leaves the box for Save.
    test::rig::press_key(VK_RETURN);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(test::rig::text_of(entry), "\r\n");
    test::rig::press_key(VK_TAB);
    EXPECT_EQ(GetFocus(), app_->control(WindowId::add_log_entry, "&Save"));
}

TEST_F(Built, ShortcutsFromTheMainWindowOnly) {
    ASSERT_TRUE(app_);
    std::vector<std::string> ran;
    // Each shortcut's main-window button gets a recorder.
    for (const ui::Shortcut& shortcut : ui::shortcuts()) {
        app_->slots.buttons[app_->control(WindowId::main, shortcut.button)] =
            [&ran, name = std::string(shortcut.button)](App&) { ran.push_back(name); };
    }
    open(WindowId::main);
    // Each Ctrl shortcut is tried from each of these six main-window controls in turn. It must run
    // exactly its own button whichever control holds the focus.
    for (std::string_view from : {"&Latest reading", "Toda&y's readings", "&Import data",
                                  "Add log &entry", "Add fin&ger-stick reading", "Re&sults"}) {
        for (const ui::Shortcut& shortcut : ui::shortcuts()) {
            SetFocus(app_->control(WindowId::main, from));
            ran.clear();
            test::rig::press_key(shortcut.key, {.ctrl = true});
            EXPECT_EQ(ran, std::vector<std::string>{std::string(shortcut.button)}) << from;
        }
    }
    ran.clear();
    // The same letter with Shift or Alt added to Ctrl must press nothing.
    test::rig::press_key('L', {.ctrl = true, .shift = true});
    test::rig::press_key('L', {.ctrl = true, .alt = true});
    EXPECT_TRUE(ran.empty());
    open(WindowId::compare);
    test::rig::press_key('L', {.ctrl = true});
    EXPECT_TRUE(ran.empty()) << "no shortcut in a secondary window";
}

// Clicking Cancel, pressing Escape and pressing Enter on a focused Cancel must each run the close
// slot once, so three in all, and each must log the same "Pressed: Cancel" line.
TEST_F(Built, CancelByClickEscapeAndEnterLogsTheSameLine) {
    ASSERT_TRUE(app_);
    int closed = 0;
    app_->slots.close[static_cast<size_t>(WindowId::add_log_entry)] = [&](App&) { ++closed; };
    open(WindowId::add_log_entry);
    HWND cancel = app_->control(WindowId::add_log_entry, "&Cancel");
    SendMessageW(cancel, BM_CLICK, 0, 0);
    test::rig::press_key(VK_ESCAPE);
    SetFocus(cancel);
    test::rig::press_key(VK_RETURN);
    EXPECT_EQ(closed, 3);
    std::string written = log();
    size_t count = 0;
    // Counts matches by searching again from one character after each hit, so three separate lines
    // give 3.
    for (size_t at = written.find("Pressed: Cancel\r\n"); at != std::string::npos;
         at = written.find("Pressed: Cancel\r\n", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 3U);
}

TEST_F(Built, FocusComesBackAfterReactivation) {
    ASSERT_TRUE(app_);
    open(WindowId::food_lookup);
    HWND search = app_->control(WindowId::food_lookup, "&Search");
    SetFocus(search);
    test::rig::pump();
    // Deactivation stores the focused control in the food lookup window's cell. Focusing the
    // window itself afterwards must hand the focus back to that control.
    SendMessageW(app_->window(WindowId::food_lookup), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(last_focus_food_lookup(*app_), search);
    SetFocus(app_->window(WindowId::food_lookup));
    test::rig::pump();
    EXPECT_EQ(GetFocus(), search);
}

// Shown twice, the answer must be announced once per showing, even in the second round when
// Results already has the focus. The text is stored with CRLF, and the caret is put at the start.
TEST_F(Built, AnswerInTheResultsBoxIsAnnouncedOnce) {
    ASSERT_TRUE(app_);
    open(WindowId::main);
    HWND results = app_->control(WindowId::main, "Re&sults");
    for (int round = 0; round < 2; ++round) {
        test::rig::FocusEvents events;
        show_in_results_box(*app_, "Latest: 120\nfine");
        test::rig::pump();
        EXPECT_EQ(GetFocus(), results);
        EXPECT_EQ(last_focus_main(*app_), results);
        EXPECT_EQ(events.count_for(results), 1U) << "round " << round;
        // start and end begin at 1, so a call that left them unchanged could not pass as a
        // selection at 0,0.
        DWORD start = 1, end = 1;
        SendMessageW(results, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 0U);
        EXPECT_EQ(end, 0U);
    }
    EXPECT_EQ(test::rig::text_of(results), "Latest: 120\r\nfine");
}

// An answer put in the Results box while the focus is elsewhere in the main
// window stays the control to come back to until the user moves the focus
// themselves: from then on the window remembers where they went.
TEST_F(Built, TheUserMovingTheFocusEndsAnAnswersWait) {
    ASSERT_TRUE(app_);
    open(WindowId::main);
    HWND main = app_->window(WindowId::main);
    HWND latest = app_->control(WindowId::main, "&Latest reading");
    HWND results = app_->control(WindowId::main, "Re&sults");
    // Each case moves the focus as a user would and names the control it should end on.
    struct Case {
        std::string_view name;
        std::function<void()> move;
        HWND lands;
    };
    const Case cases[] = {
        {"Tab to the next button", [] { test::rig::press_key(VK_TAB); },
         app_->control(WindowId::main, "Toda&y's readings")},
        {"a click on the answer",
         [results] {
             // The clicks are posted rather than sent, so they come through the message queue like
             // a real mouse click; the pump then delivers them.
             PostMessageW(results, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
             PostMessageW(results, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
             test::rig::pump();
         },
         results},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        SetFocus(latest);
        test::rig::pump();
        // put_in_results_box leaves the focus where it is and marks Results as unheard. The answer
        // is then waiting to be heard.
        put_in_results_box(*app_, "Latest: 120");
        ASSERT_EQ(GetFocus(), latest);
        ASSERT_TRUE(gui::unheard(results));
        c.move();
        ASSERT_EQ(GetFocus(), c.lands);
        // Once the user moves the focus, Results is no longer unheard, whether the move went to
        // Results or elsewhere.
        EXPECT_FALSE(gui::unheard(results));
        // Left and come back, as with Alt+Tab.
        SendMessageW(main, WM_ACTIVATE, WA_INACTIVE, 0);
        EXPECT_EQ(last_focus_main(*app_), c.lands);
        SetFocus(main);
        test::rig::pump();
        EXPECT_EQ(GetFocus(), c.lands);
    }
}

// ---- The accessibility audit ----------------------------------------------------

// The accessible name a screen reader reads for the control; empty when
// oleacc gives none.
std::string accessible_name(HWND control) {
    // COM must already be initialized on this thread. In this file only the audit calls this
    // function, after Audit::SetUp has called CoInitialize.
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&accessible))) ||
        accessible == nullptr) {
        return {};
    }
    // CHILDID_SELF asks for the name of the control itself rather than one of its children.
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::string out;
    // A failed get_accName or a null BSTR leaves the name empty. The BSTR is freed after it is
    // converted to UTF-8, and the interface is released on every path that obtained it.
    if (SUCCEEDED(accessible->get_accName(self, &name)) && name != nullptr) {
        out = platform::win32::to_utf8(name);
        SysFreeString(name);
    }
    accessible->Release();
    return out;
}

// The tab stops a user meets, in manifest order, for the controls shown.
std::vector<HWND> expected_tab_stops(const App& app, const ui::Window& shape, int page = 0) {
    const WindowUi& built = app.windows[static_cast<size_t>(shape.id)];
    std::vector<HWND> stops;
    for (size_t i = 0; i < shape.controls.size(); ++i) {
        const ui::Control& control = shape.controls[i];
        // A negative page means the control is not on a Settings page and is always shown.
        if (control.page >= 0 && control.page != page) continue;  // one Settings page shows
        HWND handle = built.controls[i];
        if (control.kind == ControlKind::date_picker) {
            const DatePicker& picker = built.pickers.at(i);
            for (HWND list : {picker.month_list, picker.day_list, picker.year_list}) {
                if (IsWindowEnabled(list)) stops.push_back(list);
            }
            continue;
        }
        if (!IsWindowVisible(handle) || !IsWindowEnabled(handle)) continue;
        switch (control.kind) {
            case ControlKind::label:
            case ControlKind::group_box:
            case ControlKind::hidden_button:
                break;
            case ControlKind::radio:
                if (style_of(handle) & WS_TABSTOP) stops.push_back(handle);
                break;
            default:
                stops.push_back(handle);
        }
    }
    return stops;
}

// Names a control in findings, for example Button "&Save".
std::string describe(HWND control) {
    std::string text = test::rig::text_of(control);
    return class_of(control) + " \"" + text + "\"";
}

// WM_NEXTDLGCTL with wParam 0 and lParam FALSE moves to the next tab stop. With lParam TRUE,
// wParam is the control to focus. Both forms must work in every window but Settings, which needs
// at least two stops for the test.
TEST_F(Built, NextControlMessageMovesTheFocusInEveryWindow) {
    ASSERT_TRUE(app_);
    for (const ui::Window& shape : ui::manifest()) {
        if (shape.id == WindowId::settings) continue;  // its tab keyboard comes with the window
        open(shape.id);
        std::vector<HWND> stops = expected_tab_stops(*app_, shape);
        ASSERT_GE(stops.size(), 2U) << shape.title;
        SetFocus(stops[0]);
        SendMessageW(app_->window(shape.id), WM_NEXTDLGCTL, 0, FALSE);
        EXPECT_EQ(GetFocus(), stops[1]) << shape.title;
        SendMessageW(app_->window(shape.id), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(stops[0]),
                     TRUE);
        EXPECT_EQ(GetFocus(), stops[0]) << shape.title;
        ShowWindow(app_->window(shape.id), SW_HIDE);
        if (shape.owner) EnableWindow(app_->window(*shape.owner), TRUE);
    }
}

// A window coming back restores its remembered control, and the system
// announces it; what the program does next must not announce it again, yet an
// answer in a later step is heard as ever.
TEST_F(Built, FocusMovesAfterAWindowComesBackAreHeardOnce) {
    ASSERT_TRUE(app_);
    // The real handlers are installed here, unlike in the other Built tests, so that opening and
    // closing follow the program's own focus handling.
    install_handlers(*app_);
    open(WindowId::main);
    HWND results = app_->control(WindowId::main, "Re&sults");
    HWND import_results = app_->control(WindowId::import, "Re&sults");
    HWND latest = app_->control(WindowId::main, "&Latest reading");
    struct Case {
        std::string_view what;
        std::function<void()> act;
        HWND heard;
        std::string text;
    };
    // Each case does one thing and names the single control that must hear it, with the text it
    // must be heard with when a text is given.
    const Case cases[] = {
        {"opening a window",
         [&] { app_->slots.open[static_cast<size_t>(WindowId::compare)](*app_); },
         app_->control(WindowId::compare, "Last 7 days with the 7 days before"), ""},
        {"closing with a report",
         [&] {
             app_->slots.open[static_cast<size_t>(WindowId::food_lookup)](*app_);
             test::rig::pump();
             // Clears the recorder after the opening, so only the closing's focus events are
             // counted.
             events_->clear();
             app_->slots.close[static_cast<size_t>(WindowId::food_lookup)](*app_);
         },
         results, "Food lookup closed."},
        {"closing without one",
         [&] {
             SetFocus(latest);
             app_->slots.open[static_cast<size_t>(WindowId::compare)](*app_);
             test::rig::pump();
             events_->clear();
             app_->slots.close[static_cast<size_t>(WindowId::compare)](*app_);
         },
         latest, ""},
        {"a finished box",
         [&] {
             // Swaps in the real shell so that a real message box appears. The box driver answers
             // it with Enter, and then the fake shell is put back. seen confirms the box really
             // appeared.
             app_->slots.open[static_cast<size_t>(WindowId::import)](*app_);
             test::rig::pump();
             messages::show_in_results_box(import_results, last_focus_import(*app_), "Read.");
             shell::WindowsShell real;
             shell::set_services(&real);
             test::rig::BoxDriver driver(test::rig::BoxAction::enter, 0, events_);
             messages::message_box_finished(app_->window(WindowId::import), "Read file",
                                            "Results box", import_results);
             shell::set_services(&shell_);
             EXPECT_TRUE(driver.seen().seen);
         },
         import_results, "Read."},
        {"an answer after the main window came back",
         [&] {
             show_in_results_box(*app_, "Latest: 120");
             // Focusing the main window itself, as reactivation does, restores its remembered
             // control. The Ctrl+L that follows must still be heard once on Results.
             SetFocus(app_->window(WindowId::main));  // as when it is activated again
             test::rig::pump();
             events_->clear();
             test::rig::press_key('L', {.ctrl = true});
         },
         results, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what));
        test::rig::FocusEvents events;
        events_ = &events;
        c.act();
        test::rig::pump();
        events_ = nullptr;
        EXPECT_EQ(GetFocus(), c.heard) << describe(GetFocus());
        // Exactly one focus event on the expected control.
        EXPECT_EQ(events.count_for(c.heard), 1U);
        for (size_t i = 0; i < events.windows().size(); ++i) {
            HWND heard = events.windows()[i];
            if (heard == c.heard && !c.text.empty()) {
                EXPECT_EQ(events.texts()[i], c.text);
            }
            // Any event on another handle is allowed only on a top-level window, where GetAncestor
            // with GA_ROOT returns the handle itself.
            if (heard != c.heard) {
                EXPECT_EQ(GetAncestor(heard, GA_ROOT), heard) << describe(heard);
            }
        }
        // Between cases, every secondary window is hidden and the main window is enabled and
        // brought forward again, so each case starts from the main window.
        for (const ui::Window& shape : ui::manifest()) {
            if (shape.id != WindowId::main) ShowWindow(app_->window(shape.id), SW_HIDE);
        }
        EnableWindow(app_->window(WindowId::main), TRUE);
        test::rig::bring_forward(app_->window(WindowId::main));
    }
}

// ---- The audit's windows and flows -----------------------------------------------
// One test per window (each mode of the update window on its own) and one per
// flow of the table below, each on a freshly built program, so that a finding
// names its window or flow and one of them can be run alone.

// What a flow's steps work on.
struct Stage {
    App& app;
    test::ScopedWorkFolder& folder;
    test::FakeShell& shell;
};
using Step = std::function<void(Stage&)>;

// A flow of a window: its data, what the user types or picks, the button
// pressed, every box it shows answered as a user would, and where the focus
// lands (none: not checked).
struct Flow {
    // The window the flow opens. flow.press is looked up in this window unless press_in names
    // another.
    WindowId id;
    std::string_view what;
    Step prepare;  // before the window opens: its data
    Step choose;   // then what the user types or picks
    // The caption of the control pressed, looked up by that name.
    std::string_view press;
    // A file dialog's path is a file name in the work folder.
    std::vector<test::rig::BoxStep> boxes;
    // Gives the control the focus must end on, looked up in the running program; a null function
    // means the landing is not checked.
    std::function<HWND(Stage&)> lands;
    // Set when the pressed button belongs to another window, as when Save is pressed in the
    // finger-stick form opened from the list.
    std::optional<WindowId> press_in = std::nullopt;
};

// One window walked: the update window once in each of its modes.
struct WindowWalk {
    WindowId id;
    // Set only for the update window: one walk per mode.
    std::optional<update_flow::UpdateWindowMode> mode;
};

// In test names: the window's name, then the words of the flow or mode.
constexpr std::array<std::string_view, ui::window_count> window_names = {
    "Main",         "Settings",      "EstimatedA1C",   "SensorQuestion", "TrayNotice",
    "Update",       "Agreement",     "Import",         "AddLogEntry",    "AddFingerStick",
    "FingerSticks", "RestoreBackup", "SensorDaysLeft", "Compare",        "WeekHighsLows",
    "Patterns",     "Meals",         "FoodLookup",     "DoctorReport"};

// Builds a parameterized test name out of letters, digits and underscores. Each run of letters and
// digits after another character starts with '_', and apostrophes are dropped without ending the
// word. For example, AddLogEntry with "Save, then another" gives "AddLogEntry_Save_then_another",
// and Update with "what's new" gives "Update_whats_new". An empty text gives the window's name
// alone, as in "Main".
std::string test_name(WindowId id, std::string_view what) {
    std::string name(window_names[static_cast<size_t>(id)]);
    bool word = false;
    for (char c : what) {
        if (c == '\'') continue;  // "what's" is one word
        bool letter = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (letter && !word) name += '_';
        if (letter) name += c;
        word = letter;
    }
    return name;
}

std::string_view mode_name(update_flow::UpdateWindowMode mode) {
    using Mode = update_flow::UpdateWindowMode;
    switch (mode) {
        case Mode::offer_asked:
            return "offer asked";
        case Mode::offer_at_start:
            return "offer at start";
        case Mode::whats_new:
            return "what's new";
        case Mode::update_mode_question:
            return "mode question";
    }
    // Reached only for a value outside the four listed modes.
    return "";
}

// Lets gtest print a flow as its window and words in failure messages, instead of dumping its
// bytes.
void PrintTo(const Flow& flow, std::ostream* out) {
    *out << window_names[static_cast<size_t>(flow.id)] << ": " << flow.what;
}

void PrintTo(const WindowWalk& walk, std::ostream* out) {
    *out << window_names[static_cast<size_t>(walk.id)];
    if (walk.mode) *out << " (" << mode_name(*walk.mode) << ")";
}

// The flows are built once, statically, before any app exists, so they cannot hold handles. at,
// type and type_path look their controls up in the running program when the step runs.
std::function<HWND(Stage&)> at(WindowId id, std::string_view name) {
    return [id, name](Stage& stage) { return stage.app.control(id, name); };
}

// Sets the text directly with gui::set_text; no keystrokes are typed.
Step type(WindowId id, std::string_view name, std::string text) {
    return [id, name, text](Stage& stage) { gui::set_text(stage.app.control(id, name), text); };
}

// The whole path of a file in the work folder, typed.
Step type_path(WindowId id, std::string_view name, std::string file) {
    return [id, name, file](Stage& stage) {
        gui::set_text(stage.app.control(id, name),
                      platform::path_to_utf8(stage.folder.path() / file));
    };
}

// Runs first and then second on the same stage.
Step both(Step first, Step second) {
    return [first, second](Stage& stage) {
        first(stage);
        second(stage);
    };
}

// Turns the Settings tab strip to the page holding the named control, falling back to the page of
// the first control when no control has that name.
Step settings_page_of(std::string_view name) {
    return [name](Stage& stage) {
        const ui::Window& settings = ui::window_of(WindowId::settings);
        auto index = ui::find_control(settings, name);
        gui::select(stage.app.settings_tabs,
                    static_cast<size_t>(settings.controls.at(index.value_or(0)).page));
    };
}

void browser_fails(Stage& stage) {
    stage.shell.open_works = false;
}

Step readings(std::string text) {
    return [text](Stage& stage) { stage.folder.write("data/readings.csv", text); };
}

// Both sticks are on the same day, the 130 reading at 19:52, later than the 110 reading at 19:40.
const std::string readings_header = "Serial Number,Time,Glucose mg/dL,Kind\r\n";
const std::string stick_130 = "finger stick,2026-10-23 19:52,130,finger stick\r\n";
const std::string stick_110 = "finger stick,2026-10-23 19:40,110,finger stick\r\n";

void select_first_row(Stage& stage) {
    HWND list = stage.app.control(WindowId::finger_sticks, "&Readings, newest first");
    // Selecting with LB_SETCURSEL sends no LBN_SELCHANGE notification, so the notification is sent
    // to the window by hand to make it react as it would to a user's pick.
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    SendMessageW(stage.app.window(WindowId::finger_sticks), WM_COMMAND,
                 MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// The edit form over the list, the first reading typed over.
void edit_to_135(Stage& stage) {
    // The flows using this step press Save or Cancel in the finger-stick form, so they name that
    // window in press_in.
    select_first_row(stage);
    on_button_pressed(stage.app, stage.app.control(WindowId::finger_sticks, "&Edit"));
    test::rig::pump();
    gui::set_text(stage.app.control(WindowId::add_finger_stick, "&Reading:"), "135");
}

// A readings file with only its header, and two backups whose file names carry different times.
void backups(Stage& stage) {
    stage.folder.write("data/readings.csv", readings_header);
    stage.folder.write("data/Backups/readings 2026-10-23 19-52-07.csv", "older\n");
    stage.folder.write("data/Backups/readings 2026-10-20 08-00-00.csv", "oldest\n");
}

void no_log(Stage& stage) {
    // Removing a missing file returns false rather than throwing, so this works whether or not the
    // log existed.
    std::filesystem::remove(stage.folder.path() / "data" / "log.txt");
}

// Three readings a quarter of an hour apart.
void glucose_file(Stage& stage) {
    // The three readings fall on either side of midnight, at 11:58 PM, 12:13 AM and 12:28 AM.
    stage.folder.write(
        "glucose.csv",
        "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mg/dL,Scan Glucose "
        "mg/dL\nReader,AB12,03-15-2024 11:58 PM,0,104,\nReader,AB12,03-16-2024 12:13 AM,0,110,\n"
        "Reader,AB12,03-16-2024 12:28 AM,0,118,\n");
}

// Read file answered by the test's own boxes, so that Import has a plan.
void read_glucose(Stage& stage) {
    type_path(WindowId::import, "&File or folder to import:", "glucose.csv")(stage);
    // Real boxes are installed only after the choose step, so the Read file box here is answered
    // by the fake shell. Only the Import press meets the flow's scripted boxes.
    stage.shell.answer_boxes({shell::answer::ok});
    on_button_pressed(stage.app, stage.app.control(WindowId::import, "&Read file"));
    test::rig::pump();
}

// A finger stick an hour ago: in the doctor report's dates.
void recent_reading(Stage& stage) {
    stage.folder.write("data/readings.csv",
                       std::string(store::header_line) + "\r\n" +
                           store::reading_line(test::typed(timeutil::now().stamp - 60, 130)) +
                           "\r\n");
}

void no_meals_section(Stage& stage) {
    HWND meals = stage.app.control(WindowId::doctor_report, "Meals and medication section");
    // BM_CLICK toggles the box, so it is clicked only when checked and the section always ends
    // unchecked.
    if (SendMessageW(meals, BM_GETCHECK, 0, 0) == BST_CHECKED) SendMessageW(meals, BM_CLICK, 0, 0);
}

// Food lookup with an e-mail address only (and no food service answering).
void email_only(Stage&) {
    // Food lookup then has an e-mail address but the USDA service switched off.
    Settings settings = settings::load().settings;
    settings.food_email = "me@example.org";
    settings.usda = false;
    // save_settings is asserted to return false, so a truthy result fails the flow at once.
    ASSERT_FALSE(test::save_settings(settings));
}

// Every message, question and file dialog a window shows in its flows.
const std::vector<Flow>& audit_flows() {
    using W = WindowId;
    using test::rig::BoxAction;
    using test::rig::BoxStep;
    // Enter accepts a box's default button, press clicks the button with the given id, and Escape
    // cancels.
    const BoxStep ok{BoxAction::enter};
    const BoxStep yes{BoxAction::press, IDYES};
    const BoxStep no{BoxAction::press, IDNO};
    const BoxStep cancel{BoxAction::escape};
    constexpr std::string_view entry =
        "&Entry (what you ate, medicine, a sensor change, or anything else):";
    // Static so the table is built once and the reference stays valid for gtest's parameter
    // generator. A BoxStep carrying a file name answers a file dialog with that file in the work
    // folder.
    static const std::vector<Flow> flows = {
        {W::main, "About", nullptr, nullptr, "About", {ok}, at(W::main, "&Latest reading")},
        {W::main,
         "Helpful resources, no browser",
         nullptr,
         browser_fails,
         "Helpful resources",
         {ok},
         at(W::main, "&Latest reading")},
        {W::main,
         "Open my log in Notepad, none made",
         no_log,
         nullptr,
         "Open my log in Notepad",
         {no},
         at(W::main, "Re&sults")},
        {W::agreement,
         "Start, not ticked",
         nullptr,
         [](Stage& stage) {
             SendMessageW(stage.app.control(W::agreement, "&I have read this and understand it"),
                          BM_SETCHECK, BST_UNCHECKED, 0);
         },
         "&Start",
         {ok},
         at(W::agreement, "&I have read this and understand it")},
        {W::import,
         "Read file, nothing chosen",
         nullptr,
         type(W::import, "&File or folder to import:", ""),
         "&Read file",
         {ok},
         at(W::import, "Re&sults")},
        {W::import,
         "Import, nothing read",
         nullptr,
         nullptr,
         "&Import",
         {ok},
         at(W::import, "Re&sults")},
        {W::import,
         "Browse, cancelled",
         nullptr,
         nullptr,
         "&Browse...",
         {cancel},
         at(W::import, "&Browse...")},
        {W::import,
         "Browse, a file chosen",
         [](Stage& stage) { stage.folder.write("export.csv", "Alpha\n"); },
         nullptr,
         "&Browse...",
         {BoxStep{BoxAction::press, IDOK, "export.csv"}},
         at(W::import, "&File or folder to import:")},
        {W::import,
         "Read file, a table nobody reads, no layout report",
         [](Stage& stage) { stage.folder.write("table.csv", "Alpha,Beta,Gamma\n1,2,3\n4,5,6\n"); },
         type_path(W::import, "&File or folder to import:", "table.csv"),
         "&Read file",
         {no},
         at(W::import, "Re&sults")},
        {W::import,
         "Read file, a readable file",
         glucose_file,
         type_path(W::import, "&File or folder to import:", "glucose.csv"),
         "&Read file",
         {ok},
         at(W::import, "Re&sults")},
        {W::import,
         "Import, after Read file",
         glucose_file,
         read_glucose,
         "&Import",
         {ok},
         at(W::import, "Re&sults")},
        {W::import,
         "the report site, no browser",
         nullptr,
         browser_fails,
         "Open LibreView to &get my file",
         {ok},
         at(W::import, "Open LibreView to &get my file")},
        {W::doctor_report,
         "Read report summary",
         nullptr,
         nullptr,
         "Read report &summary",
         {},
         at(W::doctor_report, "Res&ults")},
        {W::doctor_report,
         "Save report, no word to look for",
         nullptr,
         [](Stage& stage) {
             // Both boxes are clicked only when unchecked, so each ends checked whatever its
             // start, leaving the word to look for empty.
             for (std::string_view choice :
                  {"Meals and medication section", "Only entries containing this word"}) {
                 HWND button = stage.app.control(W::doctor_report, choice);
                 if (SendMessageW(button, BM_GETCHECK, 0, 0) != BST_CHECKED) {
                     SendMessageW(button, BM_CLICK, 0, 0);
                 }
             }
         },
         "Sa&ve report",
         {ok},
         at(W::doctor_report, "Res&ults")},
        {W::doctor_report,
         "Save report, saved and not opened",
         recent_reading,
         no_meals_section,
         "Sa&ve report",
         {BoxStep{BoxAction::press, IDOK, "report.html"}, no},
         at(W::doctor_report, "Res&ults")},
        {W::doctor_report,
         "Save report, saved and opened",
         recent_reading,
         no_meals_section,
         "Sa&ve report",
         {BoxStep{BoxAction::press, IDOK, "opened.html"}, yes},
         at(W::doctor_report, "Res&ults")},
        {W::doctor_report,
         "Save report, the Save As dialog cancelled",
         nullptr,
         nullptr,
         "Sa&ve report",
         {cancel},
         at(W::doctor_report, "Res&ults")},
        {W::add_log_entry,
         "Save, nothing written",
         nullptr,
         type(W::add_log_entry, entry, ""),
         "&Save",
         {ok},
         at(W::add_log_entry, entry)},
        {W::add_log_entry,
         "Save, a time that is none",
         nullptr,
         both(type(W::add_log_entry, "&Time:", "25:99"), type(W::add_log_entry, entry, "Toast")),
         "&Save",
         {ok},
         at(W::add_log_entry, "&Time:")},
        {W::add_log_entry,
         "Save, then another",
         nullptr,
         type(W::add_log_entry, entry, "Tea"),
         "&Save",
         {yes},
         at(W::add_log_entry, entry)},
        {W::add_log_entry,
         "Save, then no other",
         nullptr,
         type(W::add_log_entry, entry, "Rice"),
         "&Save",
         {no},
         at(W::main, "Re&sults")},
        {W::add_log_entry,
         "Cancel, the text kept",
         nullptr,
         type(W::add_log_entry, entry, "Toast"),
         "&Cancel",
         {no},
         at(W::add_log_entry, entry)},
        {W::add_finger_stick,
         "Save, nothing typed",
         nullptr,
         nullptr,
         "&Save",
         {ok},
         at(W::add_finger_stick, "&Reading:")},
        {W::add_finger_stick,
         "Save, a time that is none",
         nullptr,
         both(type(W::add_finger_stick, "&Time:", "25:99"),
              type(W::add_finger_stick, "&Reading:", "120")),
         "&Save",
         {ok},
         at(W::add_finger_stick, "&Time:")},
        {W::add_finger_stick,
         "Save, then another",
         nullptr,
         type(W::add_finger_stick, "&Reading:", "121"),
         "&Save",
         {yes},
         at(W::add_finger_stick, "&Reading:")},
        {W::add_finger_stick,
         "Save, then no other",
         nullptr,
         type(W::add_finger_stick, "&Reading:", "122"),
         "&Save",
         {no},
         at(W::main, "Re&sults")},
        {W::add_finger_stick,
         "Cancel, the typing kept",
         nullptr,
         type(W::add_finger_stick, "&Reading:", "120"),
         "&Cancel",
         {no},
         at(W::add_finger_stick, "&Reading:")},
        {W::finger_sticks,
         "Remove, kept",
         readings(readings_header + stick_130 + stick_110),
         select_first_row,
         "Re&move",
         {no},
         at(W::finger_sticks, "&Readings, newest first")},
        {W::finger_sticks,
         "Remove one of two",
         readings(readings_header + stick_130 + stick_110),
         select_first_row,
         "Re&move",
         {yes, ok},
         at(W::finger_sticks, "&Readings, newest first")},
        {W::finger_sticks,
         "Remove the last",
         readings(readings_header + stick_130),
         select_first_row,
         "Re&move",
         {yes, ok},
         at(W::finger_sticks, "&Close")},
        {W::finger_sticks,
         "Edit",
         readings(readings_header + stick_130 + stick_110),
         select_first_row,
         "&Edit",
         {},
         at(W::add_finger_stick, "&Reading:")},
        {W::finger_sticks,
         "Edit, then Save a change",
         readings(readings_header + stick_130 + stick_110),
         edit_to_135,
         "&Save",
         {ok},
         at(W::finger_sticks, "&Readings, newest first"),
         W::add_finger_stick},
        {W::finger_sticks,
         "Edit, then Cancel",
         readings(readings_header + stick_130 + stick_110),
         edit_to_135,
         "&Cancel",
         {yes},
         at(W::finger_sticks, "&Readings, newest first"),
         W::add_finger_stick},
        {W::restore_backup,
         "Restore, kept",
         backups,
         nullptr,
         "&Restore",
         {no},
         at(W::restore_backup, "&Backups, newest first")},
        {W::restore_backup,
         "Restore, put back",
         backups,
         nullptr,
         "&Restore",
         {yes, ok},
         at(W::restore_backup, "&Backups, newest first")},
        {W::sensor_days_left,
         "Save, a time that is none",
         nullptr,
         type(W::sensor_days_left, "&Time put on:", "99:99"),
         "&Save",
         {ok},
         at(W::sensor_days_left, "&Time put on:")},
        {W::sensor_days_left,
         "Save",
         nullptr,
         // Midnight: the date is today's, and any later time is refused as
         // still to come when the walk runs early in the day.
         type(W::sensor_days_left, "&Time put on:", "12:00 AM"),
         "&Save",
         {ok},
         at(W::sensor_days_left, "&Days left")},
        {W::sensor_days_left,
         "Close, the change kept",
         nullptr,
         type(W::sensor_days_left, "&Time put on:", "8:00 AM"),
         "&Close",
         {no},
         [](Stage& stage) {
             // The landing is the month list of the "Date &put on" picker, which the picker lookup
             // returns.
             return stage.app.picker(W::sensor_days_left, "Date &put on")->month_list;
         }},
        {W::week_highs_lows,
         "Find, no number",
         nullptr,
         type(W::week_highs_lows, "&Number", ""),
         "&Find",
         {ok},
         at(W::week_highs_lows, "&Number")},
        {W::food_lookup,
         "Search, nothing typed",
         nullptr,
         nullptr,
         "&Search",
         {ok},
         at(W::food_lookup, "&Food to look up:")},
        {W::food_lookup,
         "Search, no address, Settings not opened",
         nullptr,
         type(W::food_lookup, "&Food to look up:", "apple"),
         "&Search",
         {no},
         at(W::food_lookup, "&Food to look up:")},
        {W::food_lookup,
         "Search, no address, Settings opened",
         nullptr,
         type(W::food_lookup, "&Food to look up:", "apple"),
         "&Search",
         {yes},
         [](Stage& stage) { return stage.app.settings_tabs.strip; }},
        {W::food_lookup,
         "Search, no food service answering",
         email_only,
         type(W::food_lookup, "&Food to look up:", "apple"),
         "&Search",
         {yes, ok},
         at(W::food_lookup, "&Details")},
        {W::food_lookup,
         "More details, nothing found yet",
         nullptr,
         nullptr,
         "&More details",
         {ok},
         at(W::food_lookup, "&Food to look up:")},
        {W::settings,
         "Read the agreement",
         nullptr,
         settings_page_of("Read the &agreement"),
         "Read the &agreement",
         {ok},
         at(W::settings, "Read the &agreement")},
        {W::settings,
         "Pick a folder, cancelled",
         nullptr,
         settings_page_of("&Pick a folder..."),
         "&Pick a folder...",
         {cancel},
         at(W::settings, "&Pick a folder...")},
        {W::settings,
         "Save, a range that is none",
         nullptr,
         type(W::settings, "Target range lo&w number:", "abc"),
         "&Save",
         {ok},
         at(W::settings, "Target range lo&w number:")},
        {W::settings,
         "Cancel, the change kept",
         nullptr,
         both(settings_page_of("Target range lo&w number:"),
              type(W::settings, "Target range lo&w number:", "75")),
         "&Cancel",
         {no},
         nullptr},
    };
    return flows;
}

// One walk for each manifest window, in manifest order. The update window is walked four times
// instead, once per mode, with the mode question first.
std::vector<WindowWalk> window_walks() {
    // The update window in each of its modes.
    using Mode = update_flow::UpdateWindowMode;
    std::vector<WindowWalk> walks;
    for (const ui::Window& shape : ui::manifest()) {
        if (shape.id != WindowId::update) {
            walks.push_back({shape.id, std::nullopt});
            continue;
        }
        for (Mode mode : {Mode::update_mode_question, Mode::offer_asked, Mode::offer_at_start,
                          Mode::whats_new}) {
            walks.push_back({shape.id, mode});
        }
    }
    return walks;
}

// The program built and its handlers installed, windows without a closer of
// their own given a stand-in; what the audit finds, each finding one
// sentence that names the window and the moment.
class Audit : public Built {
protected:
    // CoInitialize must come before any accessible_name call. own_closer_ is recorded after the
    // real handlers are installed and before the gaps are filled, so it tells which windows close
    // through their own code.
    void SetUp() override {
        ASSERT_TRUE(app_);
        // com_started_ is set only after CoInitialize succeeds, so TearDown balances exactly that
        // call. A failed assertion returns before the flag is set.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        com_started_ = true;
        install_handlers(*app_);
        for (const Slot& close : app_->slots.close) own_closer_.push_back(static_cast<bool>(close));
        stand_in_closers();
    }
    void TearDown() override {
        // Puts the fake shell back in case a test left real_boxes_ installed, so teardown and the
        // next test never use real boxes.
        shell::set_services(&shell_);
        if (com_started_) CoUninitialize();
    }

    Stage stage() { return {*app_, folder_, shell_}; }

    // Each finding is one line: the window's title, the update window's mode when one is set, and
    // what was found.
    void find(const ui::Window& shape, const std::string& what) {
        std::string mode = shape.id == WindowId::update && update_mode_
                               ? " (" + std::string(mode_name(*update_mode_)) + ")"
                               : "";
        findings_.push_back(std::string(shape.title) + mode + ": " + what);
    }

    // A focus move is heard once: one focus event, on the control that has the
    // focus and showing its text then, and none on another control (but for
    // the Close button a closing window's Escape presses).
    void heard_once(const ui::Window& shape, const test::rig::FocusEvents& events,
                    const std::string& when) {
        test::rig::pump();
        HWND focus = GetFocus();
        // The system-tray notice shows while the main window is hidden: closing
        // it leaves the focus nowhere.
        if (focus == nullptr && shape.id == WindowId::tray_notice) return;
        // Control descriptions are cut to 80 characters to keep findings on one short line.
        auto named = [](HWND control) { return describe(control).substr(0, 80); };
        size_t count = events.count_for(focus);
        // The focused control must have exactly one focus event; zero or two both count as
        // findings.
        if (count != 1) {
            find(shape, when + ": " + std::to_string(count) + " focus events on " + named(focus));
        }
        HWND closed = app_->window(shape.id);
        for (size_t i = 0; i < events.windows().size(); ++i) {
            HWND heard = events.windows()[i];
            HWND root = GetAncestor(heard, GA_ROOT);
            // An event on the focused control must carry its current text.
            if (heard == focus && events.texts()[i] != test::rig::text_of(focus)) {
                find(shape, when + ": " + named(focus) + " heard as \"" + events.texts()[i] + "\"");
            } else if (heard != focus && root != heard &&
                       (root != closed || root == GetAncestor(focus, GA_ROOT))) {
                find(shape, when + ": a focus event on " + named(heard) + " too");
                break;
            }
        }
    }

    // A flow's focus events in turn, as a screen reader hears them: each box
    // heard, none opened over a bare window, one control between boxes and
    // exactly the focused one after the last.
    void heard_in_turn(const ui::Window& shape, const test::rig::FocusEvents& events,
                       const std::vector<size_t>& marks, const std::string& what) {
        test::rig::pump();
        // The marks come from the box driver and split the events at each box. The findings come
        // from test::rig::hearing_findings.
        for (std::string& finding : test::rig::hearing_findings(events, marks, GetFocus(), what)) {
            find(shape, finding);
        }
    }

    void expect_nothing_found() const {
        // All findings are joined one per line into the failure message, so a single run shows all
        // of them.
        EXPECT_TRUE(findings_.empty()) << [&] {
            std::string all;
            for (const std::string& finding : findings_) all += finding + "\n";
            return all;
        }();
    }

    // Indexed by WindowId value: true where the window had its own close slot after
    // install_handlers.
    std::vector<bool> own_closer_;
    std::vector<std::string> findings_;
    test::ScopedHttps no_food_service_;
    // Built with shell_, which is declared earlier in Built and so already exists. The flows
    // install it as the shell services while their boxes are shown.
    test::RealBoxes real_boxes_{shell_};

private:
    bool com_started_ = false;
};

class AuditWindow : public Audit, public ::testing::WithParamInterface<WindowWalk> {};
class AuditFlow : public Audit, public ::testing::WithParamInterface<Flow> {};

TEST_P(AuditWindow, FindsNothing) {
    const WindowWalk& walk = GetParam();
    const ui::Window& shape = ui::window_of(walk.id);
    update_mode_ = walk.mode;
    // The mode question is left asked; every other mode of the walk first switches updates off in
    // the saved settings.
    if (walk.mode && walk.mode != update_flow::UpdateWindowMode::update_mode_question) {
        // Answered before: the what's-new closing would ask it again.
        Settings settings = settings::load().settings;
        settings.updates = UpdatesMode::off;
        ASSERT_FALSE(test::save_settings(settings));
    }
    // Opened over the main window, but for the two that show without it.
    if (walk.id != WindowId::agreement && walk.id != WindowId::tray_notice) {
        test::rig::bring_forward(app_->window(WindowId::main));
    }
    const WindowUi& built = app_->windows[static_cast<size_t>(shape.id)];
    test::rig::FocusEvents opening;
    opening_events_ = &opening;
    HWND opened = open(shape.id);
    opening_events_ = nullptr;
    // Opening is checked for single hearing only when the window has its own opener; a window
    // opened by hand is not judged on its events.
    if (app_->slots.open[static_cast<size_t>(shape.id)]) heard_once(shape, opening, "opening");
    // Focus after opening: on the manifest's control, in the window's cell.
    if (GetFocus() != opened) find(shape, "the opening focus is elsewhere");
    if (last_focus_of(shape.id)(*app_) != opened) find(shape, "the cell misses the focus");

    // Names: a caption, or the manifest label right before it.
    for (size_t i = 0; i < shape.controls.size(); ++i) {
        const ui::Control& control = shape.controls[i];
        HWND handle = built.controls[i];
        // Hidden controls are skipped, except date pickers, whose lists are checked below.
        if (!IsWindowVisible(handle) && control.kind != ControlKind::date_picker) continue;
        if (control.kind == ControlKind::tab_strip) continue;  // named by its tabs
        // A control that is not a field must name itself through its own text. Date pickers are
        // excused, since their lists carry the labels.
        if (!control.is_field()) {
            if (control.kind != ControlKind::date_picker && test::rig::text_of(handle).empty()) {
                find(shape, "unnamed " + describe(handle));
            }
            continue;
        }
        // Fields of the tray notice that have no label in the manifest are not checked.
        if (shape.id == WindowId::tray_notice && control.label.empty()) continue;
        // The label is the nearest Static sibling above the field in z-order, which for children
        // follows creation order. Controls in between that are not Static, such as a group box or
        // a button, are passed over.
        HWND before = GetWindow(handle, GW_HWNDPREV);
        while (before != nullptr && class_of(before) != "Static") {
            before = GetWindow(before, GW_HWNDPREV);
        }
        // The update window's label changes with its mode.
        std::string label = shape.id == WindowId::update && update_mode_
                                ? update_content(*update_mode_).label
                                : std::string(control.label);
        if (before == nullptr || test::rig::text_of(before) != label) {
            find(shape, "field named wrongly: " + std::string(control.label));
        }
        // What the screen reader reads for a box: its label, through oleacc.
        if (before != nullptr && class_of(handle) == "Edit") {
            // The oleacc name of an edit box must equal its label's text without the access-key
            // ampersands, for example "&Reading:" read as "Reading:".
            std::string want = ui::without_ampersands(test::rig::text_of(before));
            std::string got = accessible_name(handle);
            if (got != want) find(shape, "box read as \"" + got + "\", not \"" + want + "\"");
        }
    }
    for (const auto& [index, picker] : built.pickers) {
        for (auto [label, list] : {std::pair{picker.month_label, picker.month_list},
                                   std::pair{picker.day_label, picker.day_list},
                                   std::pair{picker.year_label, picker.year_list}}) {
            // Each of a picker's three lists must sit directly after its own label, and that label
            // must have text.
            if (GetWindow(list, GW_HWNDPREV) != label || test::rig::text_of(label).empty()) {
                find(shape, "date list without its label");
            }
        }
    }

    // Radio groups: one tab stop each.
    for (const auto& [window, group] : app_->radio_groups) {
        // A group is checked only while its last radio is visible, so groups on unshown Settings
        // pages are skipped.
        if (window != shape.id || !IsWindowVisible(group.back())) continue;
        int stops = 0;
        for (HWND radio : group) stops += (style_of(radio) & WS_TABSTOP) != 0;
        if (stops != 1) find(shape, "a radio group with " + std::to_string(stops) + " tab stops");
        if (!IsWindowEnabled(group.back())) continue;  // unusable until another choice
        // Down on the last radio must wrap to the first radio of the group.
        SetFocus(group.back());
        test::rig::press_key(VK_DOWN);
        if (GetFocus() != group.front()) find(shape, "Down on the last radio does not wrap");
        // Clears any check the Down press left on the first radio, so the tab stops for the checks
        // that follow are not changed by it.
        SendMessageW(group.front(), BM_SETCHECK, BST_UNCHECKED, 0);
    }

    // Tab order: the visible, enabled tab stops in manifest order, wrapping; in
    // Settings on each page, its tab keyboard taking Tab between the strip and the page.
    int pages = shape.id == WindowId::settings ? static_cast<int>(shape.pages.size()) : 1;
    for (int page = 0; page < pages; ++page) {
        if (shape.id == WindowId::settings) {
            gui::select(app_->settings_tabs, static_cast<size_t>(page));
        }
        std::string where = shape.id == WindowId::settings
                                ? " on " + std::string(shape.pages[static_cast<size_t>(page)])
                                : "";
        // A page with no stops is skipped. Otherwise Tab is pressed once per stop from the first,
        // and must meet each stop in turn and wrap back to the first.
        std::vector<HWND> stops = expected_tab_stops(*app_, shape, page);
        if (stops.empty()) continue;
        SetFocus(stops.front());
        for (size_t step = 1; step <= stops.size(); ++step) {
            test::rig::press_key(VK_TAB);
            // Only the first wrong step in each direction is reported, since every step after it
            // would be off as well.
            if (GetFocus() != stops[step % stops.size()]) {
                find(shape, "Tab reaches " + describe(GetFocus()) + " instead of " +
                                describe(stops[step % stops.size()]) + where);
                break;
            }
        }
        SetFocus(stops.front());
        for (size_t step = 1; step <= stops.size(); ++step) {
            test::rig::press_key(VK_TAB, {.shift = true});
            // The expected Shift+Tab stop counts back from the front. With 4 stops, steps 1 to 4
            // want index 3, 2, 1 and then 0, where (4 - 4 % 4) % 4 is 0.
            HWND want = stops[(stops.size() - step % stops.size()) % stops.size()];
            if (GetFocus() != want) {
                find(shape, "Shift+Tab reaches " + describe(GetFocus()) + where);
                break;
            }
        }
    }
    // Settings is turned back to its first page for the checks that follow.
    if (shape.id == WindowId::settings) gui::select(app_->settings_tabs, 0);

    // Access keys of labels reach the control they name.
    for (size_t i = 0; i + 1 < shape.controls.size(); ++i) {
        const ui::Control& control = shape.controls[i];
        // Only visible labels that are not on a Settings page are tried, and a label whose next
        // control is disabled is skipped.
        if (control.kind != ControlKind::label || control.page > 0 || !control.visible) continue;
        if (!IsWindowEnabled(built.controls[i + 1])) continue;
        auto key = ui::access_key(control.caption);
        if (!key) continue;
        SetFocus(opened);
        // Letter virtual-key codes are the uppercase ASCII letters, so the access key is raised to
        // uppercase before pressing it with Alt. It is pressed from the opening control and must
        // land on the control right after the label.
        test::rig::press_key(static_cast<UINT>(std::toupper(static_cast<int>(*key))),
                             {.alt = true});
        if (GetFocus() != built.controls[i + 1]) {
            find(shape, "Alt+" + std::string(1, static_cast<char>(*key)) + " of " +
                            std::string(control.caption) + " reaches " + describe(GetFocus()));
        }
    }

    // A group box's access key reaches the first tab stop inside it;
    // answer boxes are read-only multi-line tab stops.
    for (size_t i = 0; i < shape.controls.size(); ++i) {
        const ui::Control& control = shape.controls[i];
        HWND handle = built.controls[i];
        if (control.kind == ControlKind::read_only_box) {
            LONG style = style_of(handle);
            if ((style & ES_READONLY) == 0 || (style & ES_MULTILINE) == 0 ||
                (style & WS_TABSTOP) == 0) {
                find(shape, "answer box not a read-only multi-line tab stop: " +
                                std::string(control.label));
            }
        }
        if (control.kind != ControlKind::group_box || control.page > 0 ||
            !IsWindowVisible(handle)) {
            continue;
        }
        auto key = ui::access_key(control.caption);
        if (!key) continue;
        HWND target = nullptr;
        // The target is the first later control that is visible, enabled and a tab stop.
        for (size_t j = i + 1; j < shape.controls.size() && target == nullptr; ++j) {
            HWND next = built.controls[j];
            if (IsWindowVisible(next) && IsWindowEnabled(next) &&
                (style_of(next) & WS_TABSTOP) != 0) {
                target = next;
            }
        }
        if (target == nullptr) continue;  // a group disabled for now
        SetFocus(opened);
        test::rig::press_key(static_cast<UINT>(std::toupper(static_cast<int>(*key))),
                             {.alt = true});
        if (GetFocus() != target) {
            find(shape, "Alt+" + std::string(1, static_cast<char>(*key)) + " of " +
                            std::string(control.caption) + " reaches " + describe(GetFocus()));
        }
    }

    // Escape reaches the close path; the owner is enabled again.
    if (shape.id != WindowId::main && shape.id != WindowId::agreement &&
        shape.id != WindowId::settings) {
        open(shape.id);
        // Escape on these two windows answers through a slot rather than closing. The answer slots
        // are pointed at the close slot, so the answer also closes the window.
        if (shape.id == WindowId::update || shape.id == WindowId::sensor_question) {
            Slot close = app_->slots.close[static_cast<size_t>(shape.id)];
            app_->slots.update_window_button = [close](App& a, int) { close(a); };
            app_->slots.close_sensor_question = [close](App& a, bool) { close(a); };
        }
        // Where the focus goes back depends on the main window's remembered
        // control; the opening may have left one.
        last_focus_main(*app_) = nullptr;
        HWND results = app_->control(WindowId::main, "Re&sults");
        // Results is emptied first, so any text in it after the close means the closing reported
        // something.
        gui::set_text(results, "");
        test::rig::FocusEvents closing;
        test::rig::press_key(VK_ESCAPE);
        if (IsWindowVisible(app_->window(shape.id))) find(shape, "Escape leaves it open");
        WindowId owner = shape.owner.value_or(WindowId::main);
        if (!IsWindowEnabled(app_->window(owner))) find(shape, "the owner stays disabled");
        if (!shape.closing_focus.empty() &&
            GetFocus() != app_->control(owner, shape.closing_focus)) {
            find(shape, "the focus after closing is " + describe(GetFocus()));
        }
        // Single hearing is judged only for windows with their own closer.
        if (own_closer_[static_cast<size_t>(shape.id)]) {
            bool reported = !test::rig::text_of(results).empty();
            heard_once(shape, closing, reported ? "closing with a report" : "closing");
        }
    }
    // Every window that closes with a report, opened from the Results box as
    // after an earlier answer: what makes it report, then its closing.
    auto nothing = [](App&) {};
    auto close_slot = [id = shape.id](App& a) { a.slots.close[static_cast<size_t>(id)](a); };
    const std::map<WindowId, std::function<void(App&)>> reporting = {
        {WindowId::import, nothing},
        {WindowId::add_log_entry, nothing},
        {WindowId::add_finger_stick, nothing},
        {WindowId::food_lookup, nothing},
        {WindowId::doctor_report, nothing},
        {WindowId::settings, nothing},
        {WindowId::sensor_days_left,
         [](App& a) { a.sensor_saved_message = "Saved your sensor's start."; }},
        {WindowId::finger_sticks,
         [](App& a) { a.finger_stick_changes = {"Removed the reading of 9:00 AM."}; }},
    };
    auto change = reporting.find(shape.id);
    if (change != reporting.end() || shape.id == WindowId::estimated_a1c) {
        HWND results = app_->control(WindowId::main, "Re&sults");
        // An answer already sits in Results, so a report must replace that text and the focus must
        // land on Results.
        show_in_results_box(*app_, "An earlier answer.");
        test::rig::pump();
        open(shape.id);
        test::rig::FocusEvents closing;
        if (change != reporting.end()) {
            change->second(*app_);
            close_slot(*app_);
        } else {
            SendMessageW(app_->control(shape.id, "I &understand and agree"), BM_CLICK, 0, 0);
        }
        test::rig::pump();
        // Either the focus is elsewhere or the earlier answer's text is still there: both mean no
        // report was given.
        if (GetFocus() != results || test::rig::text_of(results) == "An earlier answer.") {
            find(shape, "closing with a report leaves the focus on " + describe(GetFocus()));
        }
        heard_once(shape, closing, "closing with a report");
    }
    expect_nothing_found();
}

TEST_P(AuditFlow, FindsNothing) {
    const Flow& flow = GetParam();
    const ui::Window& shape = ui::window_of(flow.id);
    Stage on = stage();
    std::string what(flow.what);
    test::rig::bring_forward(app_->window(WindowId::main));
    // prepare runs before the window opens, so the opener reads the data it wrote, and choose runs
    // after.
    if (flow.prepare) flow.prepare(on);
    open(shape.id);
    if (flow.choose) flow.choose(on);
    // Pressed as a user would, from the button (a menu item has none).
    HWND pressed = app_->control(flow.press_in.value_or(shape.id), flow.press);
    // A hidden button, such as one reached only from a menu, is pressed without being given the
    // focus first.
    if (IsWindowVisible(pressed)) SetFocus(pressed);
    test::rig::pump();
    std::vector<test::rig::BoxStep> boxes = flow.boxes;
    for (test::rig::BoxStep& box : boxes) {
        // A file dialog's file name becomes its full path in the work folder.
        if (!box.path.empty()) box.path = platform::path_to_utf8(folder_.path() / box.path);
    }
    shell::set_services(&real_boxes_);
    test::rig::FocusEvents heard;
    test::rig::UnusableFocus unusable;
    std::vector<size_t> marks;
    {
        // The driver is destroyed at the end of this block, before the fake shell is put back. Its
        // marks are copied out first, since they are needed afterwards.
        test::rig::BoxDriver driver(boxes, &heard);
        on_button_pressed(*app_, pressed);
        test::rig::pump();
        bool unscripted = false;
        for (const test::rig::SeenBox& box : driver.boxes()) unscripted |= box.unscripted;
        // An unscripted box, or a box count that differs from the script, is one finding that
        // quotes the first 60 characters of each box seen.
        if (unscripted || driver.boxes().size() != boxes.size()) {
            std::string seen;
            for (const test::rig::SeenBox& box : driver.boxes()) {
                seen += " \"" + box.text.substr(0, 60) + "\"";
            }
            find(shape, what + ": " + std::to_string(driver.boxes().size()) + " boxes, not the " +
                            std::to_string(boxes.size()) + " scripted:" + seen);
        }
        marks = driver.marks();
    }
    shell::set_services(&shell_);
    heard_in_turn(shape, heard, marks, what);
    // The landing is looked up again for the message, since the function only looks up a control
    // and has no other effect.
    if (flow.lands && GetFocus() != flow.lands(on)) {
        find(shape, what + ": the focus lands on " + describe(GetFocus()) + " instead of " +
                        describe(flow.lands(on)));
    }
    // Any control that held the focus while it was disabled or hidden during the flow is a
    // finding.
    for (HWND control : unusable.controls()) {
        find(shape,
             what + ": the focus sat on " + describe(control) + " while it was off or hidden");
    }
    expect_nothing_found();
}

// Named by test_name with the update mode's words, giving names such as "Update_offer_at_start",
// or the window's name alone for the other windows.
INSTANTIATE_TEST_SUITE_P(Accessibility, AuditWindow, ::testing::ValuesIn(window_walks()),
                         [](const ::testing::TestParamInfo<WindowWalk>& info) {
                             return test_name(info.param.id,
                                              info.param.mode ? mode_name(*info.param.mode) : "");
                         });
// Each flow is named after its window and its words.
INSTANTIATE_TEST_SUITE_P(Accessibility, AuditFlow, ::testing::ValuesIn(audit_flows()),
                         [](const ::testing::TestParamInfo<Flow>& info) {
                             return test_name(info.param.id, info.param.what);
                         });

}  // namespace
}  // namespace tavelin

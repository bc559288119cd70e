// The tray on the built main window: its private messages, the icon's menu,
// the system-tray notice and the Run value in the throw-away prefix.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built_app.h"
#include "foundation/problem_log.h"
#include "foundation/settings.h"
#include "handlers.h"
#include "messages_win32.h"
#include "platform/platform.h"
#include "platform/win32/wide_text.h"
#include "rig.h"
#include "shell_win32.h"
#include "test_support/fake_shell.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_log_level.h"
#include "test_support/scoped_work_folder.h"
#include "tray_win32.h"

namespace tavelin {
namespace {

constexpr LPARAM nin_select = 0x400;
constexpr LPARAM nin_keyselect = 0x401;
constexpr LPARAM nin_balloon_click = 0x405;
constexpr LPARAM context_menu = 0x7B;

LPARAM key_parameter(UINT key, bool up) {
    LPARAM value = 1 | (static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC) & 0xFF) << 16);
    if (up) value |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    return value;
}

// Keys waiting in the queue, read by the menu's own loop once it runs.
void queue_keys(HWND window, const std::vector<UINT>& keys) {
    for (UINT key : keys) {
        PostMessageW(window, WM_KEYDOWN, key, key_parameter(key, false));
        PostMessageW(window, WM_KEYUP, key, key_parameter(key, true));
    }
}

class TrayWindow : public ::testing::Test {
protected:
    TrayWindow() : app_(test::build_bound_app()) {
        if (!app_) return;
        install_handlers(*app_);
        taskbar_created_ = tray::register_taskbar_created();
        tray::bind_main_window_hook(
            app_, taskbar_created_,
            {[this] { done_.push_back("remove icon"); },
             [this](std::string_view line) { done_.push_back(std::string(line)); },
             [] { return 5u; }, [this] { done_.push_back("safety copies"); },
             [this](const std::string&) { done_.push_back("install"); }});
        main_ = app_->window(WindowId::main);
        notice_ = app_->window(WindowId::tray_notice);
    }
    ~TrayWindow() override {
        app_.reset();
        test::rig::pump();
    }

    // The state "--tray" or a hide leaves: icon shown, main window hidden.
    void in_the_tray() {
        ShowWindow(main_, SW_HIDE);
        app_->hidden_in_tray = true;
        app_->tray_icon_shown = true;
    }
    bool called(std::string_view what) const {
        for (const auto& call : shell_.calls()) {
            if (call.what == what) return true;
        }
        return false;
    }
    std::string log() const { return folder_.read("data/problem log.txt"); }

    test::ScopedWorkFolder folder_;
    test::ScopedLogLevel level_{problem_log::level_everything};
    test::FakeShell shell_;
    std::shared_ptr<App> app_;
    std::vector<std::string> done_;
    UINT taskbar_created_ = 0;
    HWND main_ = nullptr;
    HWND notice_ = nullptr;
};

TEST_F(TrayWindow, TheIconAndASecondCopyBringTheProgramBack) {
    ASSERT_TRUE(app_);
    struct Case {
        UINT message;
        LPARAM lparam;
    } cases[] = {
        {tray::show_message, 0},
        {tray::icon_message, nin_select},
        {tray::icon_message, nin_keyselect},
        {tray::icon_message, nin_balloon_click},
    };
    for (const Case& c : cases) {
        in_the_tray();
        ShowWindow(notice_, SW_SHOW);
        EXPECT_EQ(SendMessageW(main_, c.message, 0, c.lparam), 0);
        test::rig::pump();
        EXPECT_TRUE(IsWindowVisible(main_)) << c.message << " " << c.lparam;
        EXPECT_FALSE(IsWindowVisible(notice_));
        EXPECT_FALSE(app_->hidden_in_tray);
        EXPECT_FALSE(app_->tray_icon_shown);
        EXPECT_EQ(GetFocus(), app_->control(WindowId::main, "&Latest reading"));
    }
    // Anything else from the icon (a plain click, the balloon shown) does nothing.
    in_the_tray();
    SendMessageW(main_, tray::icon_message, 0, WM_LBUTTONDOWN);
    SendMessageW(main_, tray::icon_message, 0, 0x402);
    EXPECT_FALSE(IsWindowVisible(main_));
    EXPECT_TRUE(app_->hidden_in_tray);
}

TEST_F(TrayWindow, MenuOpensExitsOrWithEscapeDoesNothing) {
    ASSERT_TRUE(app_);
    struct Case {
        std::string_view what;
        std::vector<UINT> keys;
        bool restored;
        bool quits;
    } cases[] = {
        {"Escape chooses nothing", {VK_ESCAPE}, false, false},
        {"the first item opens", {VK_DOWN, VK_RETURN}, true, false},
        {"the second item exits", {VK_DOWN, VK_DOWN, VK_RETURN}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeShell fake;
        in_the_tray();
        queue_keys(main_, c.keys);
        // The anchor point comes in the first parameter.
        SendMessageW(main_, tray::icon_message, MAKEWPARAM(40, 30), context_menu);
        test::rig::pump();
        EXPECT_EQ(IsWindowVisible(main_) != FALSE, c.restored);
        EXPECT_EQ(app_->hidden_in_tray, !c.restored);
        EXPECT_EQ(fake.quit_code().has_value(), c.quits);
    }
    EXPECT_NE(log().find("Pressed: Exit (system tray)"), std::string::npos);
}

// Exit must not drop an open window's unsaved input unasked.
TEST_F(TrayWindow, ExitAsksTheOpenWindowWithUnsavedInput) {
    ASSERT_TRUE(app_);
    int asked = 0;
    bool answer = false;
    auto index = static_cast<size_t>(WindowId::add_log_entry);
    app_->slots.confirm_exit[index] = [&](App&) {
        ++asked;
        return answer;
    };
    struct Case {
        bool open;
        bool answer;
        int asked;
        bool quits;
    } cases[] = {{true, false, 1, false}, {true, true, 1, true}, {false, false, 0, true}};
    for (const Case& c : cases) {
        test::FakeShell fake;
        asked = 0;
        answer = c.answer;
        ShowWindow(app_->window(WindowId::add_log_entry), c.open ? SW_SHOW : SW_HIDE);
        in_the_tray();
        queue_keys(main_, {VK_DOWN, VK_DOWN, VK_RETURN});
        SendMessageW(main_, tray::icon_message, 0, context_menu);
        test::rig::pump();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(fake.quit_code().has_value(), c.quits);
    }
    ShowWindow(app_->window(WindowId::add_log_entry), SW_HIDE);
}

TEST_F(TrayWindow, MinimizeGoesToTheTrayOnlyWhenAsked) {
    ASSERT_TRUE(app_);
    test::rig::bring_forward(main_);
    folder_.write("data/settings.txt", "tray_minimize=on\n");
    // The low four bits of the command are the system's own: masked.
    EXPECT_EQ(SendMessageW(main_, WM_SYSCOMMAND, SC_MINIMIZE | 0x2, 0), 0);
    test::rig::pump();
    EXPECT_TRUE(app_->hidden_in_tray);
    EXPECT_TRUE(app_->tray_icon_shown);
    EXPECT_FALSE(IsWindowVisible(main_));
    EXPECT_FALSE(IsIconic(main_));
    EXPECT_TRUE(IsWindowVisible(notice_)) << "the notice unless it was turned off";
    EXPECT_EQ(GetFocus(), app_->control(WindowId::tray_notice, ""));

    SendMessageW(main_, tray::show_message, 0, 0);
    test::rig::pump();
    folder_.write("data/settings.txt", "");
    SendMessageW(main_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    test::rig::pump();
    EXPECT_FALSE(app_->hidden_in_tray);
    EXPECT_TRUE(IsIconic(main_)) << "an ordinary minimize";
    ShowWindow(main_, SW_RESTORE);
}

TEST_F(TrayWindow, FolderTimerFindsTheNewFile) {
    ASSERT_TRUE(app_);
    folder_.write("Downloads/export.csv",
                  "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mg/dL,Scan "
                  "Glucose mg/dL\nReader,AB12,03-15-2024 11:58 PM,0,104,\n");
    Settings values;
    values.agreed_version = 5;
    values.readings_folder = platform::path_to_utf8(folder_.path() / "Downloads");
    ASSERT_EQ(test::save_settings(values), std::nullopt);
    in_the_tray();

    // Another timer goes on to the window's own handling.
    SendMessageW(main_, WM_TIMER, 7, 0);
    EXPECT_FALSE(app_->pending_new_file);
    EXPECT_EQ(SendMessageW(main_, WM_TIMER, tray::folder_timer_id, 0), 0);
    ASSERT_TRUE(app_->pending_new_file);
    ASSERT_FALSE(shell_.calls().empty());
    EXPECT_EQ(shell_.calls().back().what, "change_tray_icon");
    EXPECT_EQ(shell_.calls().back().detail,
              "Tavelin: found a new readings file|Tavelin found a new readings file");
}

TEST_F(TrayWindow, ActivationPostsTheNoticeMessage) {
    ASSERT_TRUE(app_);
    struct Case {
        WPARAM state;
        bool posted;
    } cases[] = {{WA_ACTIVE, true}, {WA_CLICKACTIVE, true}, {WA_INACTIVE, false}};
    for (const Case& c : cases) {
        test::rig::pump();
        SendMessageW(main_, WM_ACTIVATE, c.state, 0);
        MSG message{};
        EXPECT_EQ(PeekMessageW(&message, main_, tray::notice_message, tray::notice_message,
                               PM_REMOVE) != FALSE,
                  c.posted)
            << c.state;
    }
}

TEST_F(TrayWindow, NoticeMessageAsksOnlyWithTheMainWindowInFront) {
    ASSERT_TRUE(app_);
    folder_.write("data/settings.txt", "agreed_version=5\n");
    NewFileNotice notice{folder_.path() / "a.csv", "Import a.csv?", "a.csv has 1 new reading.",
                         100};
    // Hidden: not asked, the notice waits.
    app_->pending_new_file = notice;
    in_the_tray();
    SendMessageW(main_, tray::notice_message, 0, 0);
    EXPECT_TRUE(shell_.boxes().empty());
    EXPECT_TRUE(app_->pending_new_file);

    // In front: the activation's own message asks, and No stores the time.
    app_->hidden_in_tray = false;
    shell_.answer_boxes({shell::answer::no});
    test::rig::bring_forward(main_);
    test::rig::pump();
    ASSERT_EQ(shell_.boxes().size(), 1u);
    EXPECT_EQ(shell_.boxes()[0].text, "Import a.csv?");
    EXPECT_FALSE(app_->pending_new_file);
    EXPECT_FALSE(app_->tray_icon_shown) << "the question takes the icon away";
    EXPECT_EQ(settings::load().settings.readings_file_declined, 100);
}

TEST_F(TrayWindow, TaskbarRestartAddsTheShownIconAgain) {
    ASSERT_TRUE(app_);
    ASSERT_NE(taskbar_created_, 0u);
    SendMessageW(main_, taskbar_created_, 0, 0);
    EXPECT_FALSE(called("show_tray_icon")) << "no icon was shown";
    app_->tray_icon_shown = true;
    SendMessageW(main_, taskbar_created_, 0, 0);
    EXPECT_TRUE(called("show_tray_icon"));
}

TEST_F(TrayWindow, SessionEndCopiesOnce) {
    ASSERT_TRUE(app_);
    app_->update_for_exit = "zip";
    SendMessageW(main_, WM_ENDSESSION, TRUE, 0);
    SendMessageW(main_, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(done_, (std::vector<std::string>{"The program closed.", "safety copies"}));
    EXPECT_TRUE(app_->update_for_exit) << "no install while Windows shuts down";
}

TEST_F(TrayWindow, NoticeWorkedByKeyboard) {
    ASSERT_TRUE(app_);
    HWND text = app_->control(WindowId::tray_notice, "");
    HWND box = app_->control(WindowId::tray_notice, "&Don't show this again");
    struct Case {
        bool tick;
        UINT close_key;
        bool turned_off;
    } cases[] = {{false, VK_ESCAPE, false}, {false, VK_RETURN, false}, {true, VK_RETURN, true}};
    for (const Case& c : cases) {
        folder_.write("data/settings.txt", "");
        SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);  // unticked by the opener
        app_->slots.open[static_cast<size_t>(WindowId::tray_notice)](*app_);
        test::rig::pump();
        EXPECT_TRUE(IsWindowVisible(notice_));
        EXPECT_EQ(GetFocus(), text);
        EXPECT_EQ(last_focus_tray_notice(*app_), text);
        EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        DWORD start = 1, end = 1;
        SendMessageW(text, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(end, 0u);

        test::rig::press_key(VK_TAB);
        EXPECT_EQ(GetFocus(), box);
        if (c.tick) test::rig::press_key(VK_SPACE);
        test::rig::press_key(VK_TAB);
        EXPECT_EQ(GetFocus(), app_->control(WindowId::tray_notice, "&OK"));
        test::rig::press_key(c.close_key);
        EXPECT_FALSE(IsWindowVisible(notice_));
        EXPECT_EQ(settings::load().settings.tray_note, c.turned_off);
    }
}

TEST_F(TrayWindow, HideShowsTheNoticeUntilTurnedOff) {
    ASSERT_TRUE(app_);
    test::rig::bring_forward(main_);
    struct Case {
        std::string settings;
        bool notice;
    } cases[] = {{"", true}, {"tray_note=off\n", false}};
    for (const Case& c : cases) {
        folder_.write("data/settings.txt", c.settings);
        app_->slots.hide_to_tray(*app_);
        test::rig::pump();
        EXPECT_FALSE(IsWindowVisible(main_));
        EXPECT_EQ(IsWindowVisible(notice_) != FALSE, c.notice);
        SendMessageW(main_, tray::show_message, 0, 0);
        test::rig::pump();
        EXPECT_TRUE(IsWindowVisible(main_));
    }
    // The shell refuses the icon: the message, and the window stays.
    shell_.tray_works = false;
    shell_.answer_boxes({shell::answer::ok});
    app_->slots.hide_to_tray(*app_);
    EXPECT_TRUE(IsWindowVisible(main_));
    ASSERT_FALSE(shell_.boxes().empty());
    EXPECT_EQ(shell_.boxes().back().text, tray::icon_refused);
    EXPECT_EQ(shell_.boxes().back().owner, messages::handle_of(main_));
}

TEST(TrayRunValue, WrittenReadBackAndDeleted) {
    shell::WindowsShell shell;
    shell::set_services(&shell);
    std::optional<std::string> command = tray::start_command();
    ASSERT_TRUE(command);
    EXPECT_EQ(tray::set_start_with_windows(true), std::nullopt);
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    const wchar_t* run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    ASSERT_EQ(
        RegGetValueW(HKEY_CURRENT_USER, run, L"Tavelin", RRF_RT_REG_SZ, nullptr, value, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(platform::win32::to_utf8(value), *command);
    EXPECT_EQ(size, (platform::win32::to_wide(*command).size() + 1) * sizeof(wchar_t))
        << "the ending zero included";
    EXPECT_EQ(tray::set_start_with_windows(false), std::nullopt);
    EXPECT_EQ(tray::set_start_with_windows(false), std::nullopt) << "already gone";
    size = sizeof value;
    EXPECT_EQ(
        RegGetValueW(HKEY_CURRENT_USER, run, L"Tavelin", RRF_RT_REG_SZ, nullptr, value, &size),
        ERROR_FILE_NOT_FOUND);
    shell::set_services(nullptr);
}

}  // namespace
}  // namespace tavelin

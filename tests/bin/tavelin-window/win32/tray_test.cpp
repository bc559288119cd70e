// The tray on the built main window: its private messages, the icon's menu,
// the system-tray notice and the Run value in the throw-away prefix.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "built_app.h"
#include "foundation/problem_log.h"
#include "foundation/settings.h"
#include "handlers.h"
#include "messages_win32.h"
#include "platform/platform.h"
#include "platform/win32/wide_text.h"
#include "real_boxes.h"
#include "rig.h"
#include "routing.h"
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
    // The user moved on from the control the window remembered: back from
    // the tray, the focus is where they left it.
    HWND moved_to = app_->control(WindowId::main, "Toda&y's readings");
    for (const Case& c : cases) {
        folder_.write("data/settings.txt", c.settings);
        last_focus_main(*app_) = app_->control(WindowId::main, "&Latest reading");
        SetFocus(moved_to);
        app_->slots.hide_to_tray(*app_);
        test::rig::pump();
        EXPECT_FALSE(IsWindowVisible(main_));
        EXPECT_EQ(IsWindowVisible(notice_) != FALSE, c.notice);
        SendMessageW(main_, tray::show_message, 0, 0);
        test::rig::pump();
        EXPECT_TRUE(IsWindowVisible(main_));
        EXPECT_EQ(GetFocus(), moved_to);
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

// Every core kept busy while it lives: the timing of a loaded machine.
class BusyCores {
public:
    BusyCores() {
        unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyCores() {
        stop_ = true;
        for (std::thread& thread : threads_) thread.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// A key through the system's input queue, as a keyboard types it: it goes to
// the focus of whichever program is in the foreground when it arrives.
void send_key(UINT key, bool ctrl = false) {
    std::vector<INPUT> inputs;
    auto add = [&inputs](UINT virtual_key, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = static_cast<WORD>(virtual_key);
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    if (ctrl) add(VK_CONTROL, false);
    add(key, false);
    add(key, true);
    if (ctrl) add(VK_CONTROL, true);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// A user typing at their own pace on another thread: a key does not wait
// for the program to be ready for it.
class Typist {
public:
    struct Key {
        DWORD after_ms;  // since the key before
        UINT key;
        bool ctrl = false;
    };
    // `before_last` runs on the typist's thread just before the last key.
    explicit Typist(std::vector<Key> keys, std::function<void()> before_last = {})
        : thread_([this, keys = std::move(keys), before_last = std::move(before_last)] {
              for (size_t i = 0; i < keys.size(); ++i) {
                  Sleep(keys[i].after_ms);
                  if (i + 1 == keys.size() && before_last) before_last();
                  send_key(keys[i].key, keys[i].ctrl);
              }
              done_ = true;
          }) {}
    ~Typist() { thread_.join(); }
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;
    bool done() const { return done_; }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Looks every millisecond, from another thread, whether the foreground is
// one of this program's windows: while it is not, keys go to another program.
class ForegroundWatch {
public:
    ForegroundWatch()
        : thread_([this] {
              while (!stop_) {
                  HWND front = GetForegroundWindow();
                  DWORD process = 0;
                  if (front != nullptr) GetWindowThreadProcessId(front, &process);
                  if (process != GetCurrentProcessId()) {
                      std::string name = front != nullptr
                                             ? "a " + messages::window_class_name(front) + " window"
                                             : "no window";
                      if (away_.find(name) == std::string::npos) {
                          away_ += (away_.empty() ? "" : ", then ") + name;
                      }
                      ++away_ms_;
                  }
                  Sleep(1);
              }
          }) {}
    ~ForegroundWatch() { stop(); }
    ForegroundWatch(const ForegroundWatch&) = delete;
    ForegroundWatch& operator=(const ForegroundWatch&) = delete;
    // Ends the watch and waits for its thread; never from two threads at once.
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // About how long the foreground was elsewhere, and where it was.
    int away_ms() const { return away_ms_; }
    const std::string& away() const { return away_; }

private:
    std::atomic<bool> stop_{false};
    int away_ms_ = 0;
    std::string away_;
    std::thread thread_;
};

// The keys this thread takes from its queue, who was in front and had the
// focus as each was about to be handled, and when the handling of Ctrl+H
// ended (the next message taken after its key).
class KeysTaken {
public:
    struct Key {
        UINT key;
        HWND front;
        HWND focus;
    };
    KeysTaken() {
        taking = this;
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, on_message, nullptr, GetCurrentThreadId());
    }
    ~KeysTaken() {
        if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
        taking = nullptr;
    }
    KeysTaken(const KeysTaken&) = delete;
    KeysTaken& operator=(const KeysTaken&) = delete;
    const std::vector<Key>& keys() const { return keys_; }
    std::optional<DWORD> ctrl_h_done() const { return ctrl_h_done_; }

private:
    static LRESULT CALLBACK on_message(int code, WPARAM wparam, LPARAM lparam) {
        const auto* message = reinterpret_cast<const MSG*>(lparam);
        if (code == HC_ACTION && wparam == PM_REMOVE && taking != nullptr) {
            if (!taking->keys_.empty() && taking->keys_.back().key == 'H' &&
                !taking->ctrl_h_done_) {
                taking->ctrl_h_done_ = GetTickCount();
            }
            if (message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN) {
                taking->keys_.push_back(
                    {static_cast<UINT>(message->wParam), GetForegroundWindow(), GetFocus()});
            }
        }
        return CallNextHookEx(nullptr, code, wparam, lparam);
    }
    static inline KeysTaken* taking = nullptr;
    HHOOK hook_ = nullptr;
    std::vector<Key> keys_;
    std::optional<DWORD> ctrl_h_done_;
};

// Pumps until the condition holds, for at most `limit_ms`.
bool pump_until(const std::function<bool()>& done, DWORD limit_ms = 5000) {
    DWORD start = GetTickCount();
    for (;;) {
        test::rig::pump();
        if (done()) return true;
        if (GetTickCount() - start > limit_ms) return false;
    }
}

// The walk a keyboard user makes: About and OK, Ctrl+H, Tab, Tab and Escape
// in the notice, then open the program again from the icon. The tray icon is
// the system's own, so under Wine its tray window, another program's, is
// there to take the activation as a desktop's would.
class TrayWalk : public TrayWindow {
protected:
    TrayWalk() {
        if (!app_) return;
        text_ = app_->control(WindowId::tray_notice, "");
        box_ = app_->control(WindowId::tray_notice, "&Don't show this again");
        ok_ = app_->control(WindowId::tray_notice, "&OK");
        shell::set_services(&real_boxes_);
    }
    ~TrayWalk() override {
        // A walk gone wrong may leave the icon, and with it the tray window
        // that would take part in the next tests' activations.
        if (app_) shell::WindowsShell().remove_tray_icon(messages::handle_of(main_));
        shell::set_services(&shell_);
    }

    // One walk; what went wrong, each finding one sentence. Without
    // `typed_ahead_ms` the user waits for the notice before typing on; with
    // it, Tab, Tab and Escape follow Ctrl+H that long after, while the
    // program may still be hiding. `hide_ms` gets how long the handling of
    // Ctrl+H took.
    std::vector<std::string> walk(std::optional<DWORD> typed_ahead_ms, DWORD& hide_ms) {
        std::vector<std::string> wrong;
        {
            test::rig::BoxDriver driver(test::rig::BoxAction::enter);
            on_button_pressed(*app_, app_->control(WindowId::main, "About"));
            test::rig::pump();
            if (!driver.seen().seen) wrong.push_back("About showed no box");
        }
        if (GetForegroundWindow() != main_) wrong.push_back("the main window is not in front");

        test::rig::FocusEvents heard;
        KeysTaken taken;
        auto closed = [this] { return !IsWindowVisible(notice_) && !IsWindowVisible(main_); };
        // From Ctrl+H until Escape closes the notice, the program stays in front.
        std::optional<ForegroundWatch> watch(std::in_place);
        DWORD pressed = GetTickCount();
        if (typed_ahead_ms) {
            Typist typist(
                {{0, 'H', true}, {*typed_ahead_ms, VK_TAB}, {15, VK_TAB}, {15, VK_ESCAPE}},
                [&watch] { watch->stop(); });
            pump_until([&] { return typist.done() && closed(); });
        } else {
            send_key('H', true);
            pump_until([&] { return IsWindowVisible(notice_) && !IsWindowVisible(main_); });
            Typist typist({{300, VK_TAB}, {300, VK_TAB}, {300, VK_ESCAPE}},
                          [&watch] { watch->stop(); });
            pump_until([&] { return typist.done() && closed(); });
        }
        if (taken.ctrl_h_done()) hide_ms = *taken.ctrl_h_done() - pressed;
        if (watch->away_ms() > 0) {
            wrong.push_back("the foreground went to " + watch->away() + " for about " +
                            std::to_string(watch->away_ms()) + " ms");
        }

        if (IsWindowVisible(main_)) wrong.push_back("Ctrl+H left the main window shown");
        if (IsWindowVisible(notice_)) wrong.push_back("Escape left the notice open");
        std::vector<UINT> keys;
        for (const KeysTaken::Key& key : taken.keys()) {
            if (key.key != VK_CONTROL && key.key != 'H') keys.push_back(key.key);
        }
        if (keys != std::vector<UINT>{VK_TAB, VK_TAB, VK_ESCAPE}) {
            wrong.push_back("the program got " + std::to_string(keys.size()) +
                            " of Tab, Tab and Escape");
        }
        for (const KeysTaken::Key& key : taken.keys()) {
            if (key.key != VK_TAB) continue;
            // The first key after Ctrl+H.
            if (key.front != notice_) wrong.push_back("the notice was not in front for the keys");
            if (key.focus != text_) wrong.push_back("the notice's text did not have the focus");
            break;
        }
        if (heard.windows() != std::vector<HWND>{text_, box_, ok_}) {
            std::string got;
            for (HWND window : heard.windows()) {
                got += " " + messages::window_class_name(window) + " \"" +
                       test::rig::text_of(window).substr(0, 30) + "\"";
            }
            wrong.push_back("heard" + got + ", not the text, the box and OK");
        }
        DWORD start = 1, end = 1;
        SendMessageW(text_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        if (start != 0 || end != 0) wrong.push_back("the caret was not at the start");

        ShowWindow(notice_, SW_HIDE);  // a walk gone wrong leaves it open
        PostMessageW(main_, tray::icon_message, 0, nin_keyselect);
        if (!pump_until([&] { return IsWindowVisible(main_) && GetForegroundWindow() == main_; })) {
            wrong.push_back("opening again did not bring the main window back in front");
        }
        if (GetFocus() != start_) wrong.push_back("the focus did not come back where it was");
        return wrong;
    }

    // `walks` walks with every core busy: the first waits for the notice,
    // the others type ahead, the keys arriving in the last moments of the
    // hiding (as long as the one before took), where the foreground was
    // elsewhere.
    void walk_under_load(int walks) {
        ASSERT_TRUE(app_);
        folder_.write("data/settings.txt", "");
        test::rig::bring_forward(main_);
        start_ = app_->control(WindowId::main, "Toda&y's readings");
        last_focus_main(*app_) = start_;
        SetFocus(start_);
        BusyCores busy;
        DWORD hide_ms = 0;
        int failed = 0;
        int lost_keys = 0;
        int lost_front = 0;
        std::string first_failure;
        for (int i = 0; i < walks; ++i) {
            std::optional<DWORD> ahead;
            if (i > 0) {
                // From 50 ms before the end to 10 ms after, in steps of 10 ms.
                int early = 50 - (i - 1) % 7 * 10;
                ahead = static_cast<DWORD>(std::max(0, static_cast<int>(hide_ms) - early));
            }
            std::vector<std::string> wrong = walk(ahead, hide_ms);
            if (wrong.empty()) continue;
            ++failed;
            auto found = [&wrong](std::string_view start) {
                return std::any_of(wrong.begin(), wrong.end(), [start](const std::string& each) {
                    return each.starts_with(start);
                });
            };
            lost_keys += found("the program got");
            lost_front += found("the foreground went");
            if (!first_failure.empty()) continue;
            first_failure =
                "walk " + std::to_string(i + 1) +
                (ahead ? ", typed " + std::to_string(*ahead) + " ms after Ctrl+H" : "") + ":";
            for (const std::string& each : wrong) first_failure += " " + each + ";";
        }
        std::cout << "tray walks: " << walks << " run, " << failed << " failed (" << lost_keys
                  << " lost keys, " << lost_front << " lost the foreground; Ctrl+H took " << hide_ms
                  << " ms)\n";
        EXPECT_EQ(failed, 0) << first_failure;
    }

    test::RealBoxes real_boxes_{shell_, true};
    HWND text_ = nullptr;
    HWND box_ = nullptr;
    HWND ok_ = nullptr;
    HWND start_ = nullptr;  // where the focus is at Ctrl+H
};

TEST_F(TrayWalk, NoticeTakesTheKeysInEveryWalkUnderLoad) {
    walk_under_load(3);
}

// The long run, outside CI: --gtest_also_run_disabled_tests, with the number
// of walks in TAVELIN_TRAY_WALKS (100 without it).
TEST_F(TrayWalk, DISABLED_NoticeTakesTheKeysInEveryWalkUnderLoadLong) {
    const char* walks = std::getenv("TAVELIN_TRAY_WALKS");
    walk_under_load(walks != nullptr ? std::atoi(walks) : 100);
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

// The Settings and Restore from a backup windows, built and driven by keys
// and clicks on a throw-away data folder.
#include "settings_window.h"

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bin/tavelin-window/logic/restore_form.h"
#include "built_app.h"
#include "foundation/problem_log.h"
#include "foundation/text_format.h"
#include "handlers.h"
#include "platform/platform.h"
#include "platform/win32/wide_text.h"
#include "restore_window.h"
#include "rig.h"
#include "routing.h"
#include "shell_win32.h"
#include "test_support/fake_shell.h"
#include "test_support/report_fixture.h"
#include "test_support/scoped_log_level.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"
#include "unusable_focus.h"

namespace tavelin {
namespace {

using settings_form::Page;

using namespace settings_controls;

// Builds the bound app and its handlers for each test. Members are built in declaration order, so
// the work folder, log level, credentials and fake shell all exist before `app_` is built.
class SettingsWindow : public ::testing::Test {
protected:
    // A failed build leaves `app_` null, and every test stops at its `ASSERT_TRUE(app_)`.
    SettingsWindow() : app_(test::build_bound_app()) {
        if (app_) install_handlers(*app_);
    }
    // The app goes first and the pump runs while the rig and fake shell still exist, so messages
    // from destroying the windows are handled. Clearing the typed words means the redaction words
    // one test registered cannot change what `redact` does in the next.
    ~SettingsWindow() override {
        app_.reset();
        test::rig::pump();
        problem_log::clear_typed_words();
    }

    // Read fresh on each call. With the log level set to everything, presses and focus moves show
    // up here as "Pressed:" and "Moved to:" lines.
    std::string log() const { return folder_.read("data/problem log.txt"); }
    HWND control(std::string_view name) const { return app_->control(WindowId::settings, name); }
    HWND window() const { return app_->window(WindowId::settings); }
    // The selected tab index. The tests show general as 0, readings as 1, food lookup as 2 and
    // backups and help as 4.
    size_t page() const {
        return static_cast<size_t>(SendMessageW(app_->settings_tabs.strip, TCM_GETCURSEL, 0, 0));
    }
    // `pages` is indexed by the Page value, so a Page's number is also its tab index.
    bool page_shown(Page wanted) const {
        return IsWindowVisible(app_->settings_tabs.pages[static_cast<size_t>(wanted)]) != FALSE;
    }
    // The main window is made active first, so the focus moves the Settings window makes on
    // opening take effect. The pump lets the messages posted while opening finish.
    void open() {
        test::rig::bring_forward(app_->window(WindowId::main));
        app_->slots.open[static_cast<size_t>(WindowId::settings)](*app_);
        test::rig::pump();
    }
    // Leaves the focus on the tab strip, where a user stands after choosing a tab. The Alt-letter
    // and Ctrl+Tab cases start from there.
    void to_page(Page wanted) {
        gui::select(app_->settings_tabs, static_cast<size_t>(wanted));
        SetFocus(app_->settings_tabs.strip);
        test::rig::pump();
    }
    // Sets the text directly instead of typing it key by key. The pump delivers the change
    // notifications the program reacts to.
    void type(std::string_view name, std::string_view text) {
        gui::set_text(control(name), text);
        test::rig::pump();
    }
    // BM_CLICK goes through the same command path as a mouse click, and the pump lets any box or
    // window it raises run.
    void click(std::string_view name) {
        SendMessageW(control(name), BM_CLICK, 0, 0);
        test::rig::pump();
    }
    bool ticked(HWND box) const { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
    // Radio buttons are found by their caption, the same as any other control.
    HWND radio(std::string_view caption) const { return control(caption); }

    test::ScopedWorkFolder folder_;
    test::ScopedReportMirrors mirrors_;  // Save puts its values in force
    test::ScopedLogLevel level_{problem_log::level_everything};
    // Credentials stay in memory. SaveWritesTheFileTheRunValueAndTheKey switches to the real store
    // for a moment.
    test::ScopedMemoryCredentials credentials_;
    test::FakeShell shell_;
    std::shared_ptr<App> app_;
};

// The file stores mg/dL, but the unit is mmol/L, so 70 and 181 show as 3.9 and 10.1 (divided by
// about 18, one decimal). Only the ticked radio of a group keeps WS_TABSTOP.
TEST_F(SettingsWindow, OpensFromTheFileOnTheFirstPageWithTheStripFocused) {
    ASSERT_TRUE(app_);
    folder_.write("data/settings.txt",
                  "glucose_unit=mmol/L\r\nrange_low=70\r\nrange_high=181\r\nsensor=dexcom_g7\r\n"
                  "usda=on\r\nreadings_check=15\r\n");
    open();
    EXPECT_TRUE(IsWindowVisible(window()));
    EXPECT_FALSE(IsWindowEnabled(app_->window(WindowId::main)));
    EXPECT_EQ(GetFocus(), app_->settings_tabs.strip);
    EXPECT_EQ(last_focus_settings(*app_), app_->settings_tabs.strip);
    EXPECT_EQ(page(), 0U);
    EXPECT_EQ(test::rig::text_of(control(low_box)), "3.9");
    EXPECT_EQ(test::rig::text_of(control(high_box)), "10.1");
    EXPECT_EQ(test::rig::text_of(control(folder_box)), settings_form::no_folder_text);
    EXPECT_TRUE(ticked(radio("10 days (Dexcom G7)")));
    EXPECT_TRUE(GetWindowLongW(radio("10 days (Dexcom G7)"), GWL_STYLE) & WS_TABSTOP);
    EXPECT_FALSE(GetWindowLongW(radio("14 days (FreeStyle Libre 2 or 3)"), GWL_STYLE) & WS_TABSTOP);
    EXPECT_TRUE(ticked(radio("Every 15 minutes")));
    EXPECT_TRUE(ticked(radio("Don't check"))) << "updates never answered";
    EXPECT_TRUE(GetWindowLongW(control(key_box), GWL_STYLE) & WS_VISIBLE);

    // Unchanged, Cancel closes at once.
    click("&Cancel");
    // No box is asked when nothing changed. Closing writes closed_text into Results and puts the
    // focus there.
    EXPECT_TRUE(shell_.boxes().empty());
    EXPECT_FALSE(IsWindowVisible(window()));
    EXPECT_TRUE(IsWindowEnabled(app_->window(WindowId::main)));
    HWND results = app_->control(WindowId::main, "Re&sults");
    EXPECT_EQ(test::rig::text_of(results), settings_form::closed_text);
    EXPECT_EQ(GetFocus(), results);
}

// One tick makes the form changed. Escape then asks close_question with the second button as
// default, so Enter alone does not throw the change away.
TEST_F(SettingsWindow, AChangeMakesEscapeAndTrayExitAsk) {
    ASSERT_TRUE(app_);
    open();
    click("Close to the system tray (Alt+F4 and the X button)");
    shell_.answer_boxes({shell::answer::no});
    test::rig::press_key(VK_ESCAPE);
    ASSERT_EQ(shell_.boxes().size(), 1U);
    EXPECT_EQ(shell_.boxes()[0].text, settings_form::close_question);
    EXPECT_TRUE(shell_.boxes()[0].flags & shell::box::default_button2);
    EXPECT_TRUE(IsWindowVisible(window()));
    EXPECT_TRUE(ticked(control("Close to the system tray (Alt+F4 and the X button)")));

    // The per-window exit check, indexed by WindowId. It returns false to keep the window and true
    // to let the exit go on.
    auto& exit = app_->slots.confirm_exit[static_cast<size_t>(WindowId::settings)];
    ASSERT_TRUE(exit);
    shell_.answer_boxes({shell::answer::no});
    EXPECT_FALSE(exit(*app_));
    EXPECT_TRUE(IsWindowVisible(window()));
    shell_.answer_boxes({shell::answer::yes});
    EXPECT_TRUE(exit(*app_));
    // One box for Escape and two for the exit check. Yes discards the change, so no settings file
    // is written.
    EXPECT_EQ(shell_.boxes().size(), 3U);
    EXPECT_FALSE(folder_.exists("data/settings.txt"));
}

// From the last page, Ctrl+Tab wraps to page 0. Ctrl+Shift+Tab from page 0 wraps back to 4. Both
// leave the focus on the strip.
TEST_F(SettingsWindow, CtrlTabWrapsAroundThePages) {
    ASSERT_TRUE(app_);
    open();
    to_page(Page::backups_and_help);
    SetFocus(control("Read the &agreement"));
    // Uses designated initializers of rig::Modifiers; unnamed modifiers stay false.
    test::rig::press_key(VK_TAB, {.ctrl = true});
    EXPECT_EQ(page(), 0U);
    EXPECT_TRUE(page_shown(Page::general));
    EXPECT_FALSE(page_shown(Page::backups_and_help));
    EXPECT_EQ(GetFocus(), app_->settings_tabs.strip);
    test::rig::press_key(VK_TAB, {.ctrl = true, .shift = true});
    EXPECT_EQ(page(), 4U);
    EXPECT_TRUE(page_shown(Page::backups_and_help));
    // Tab from the strip goes into the page shown.
    test::rig::press_key(VK_TAB);
    EXPECT_EQ(GetFocus(), control("Make a &backup before each import"));
    test::rig::press_key(VK_TAB, {.shift = true});
    EXPECT_EQ(GetFocus(), app_->settings_tabs.strip);
}

// Alt+letter from the general page shows the page holding that mnemonic and focuses its control.
// For buttons and radios the control is also pressed, which logs "Pressed:". Edit boxes are only
// focused.
TEST_F(SettingsWindow, AltLettersReachTheOtherPages) {
    ASSERT_TRUE(app_);
    open();
    struct Case {
        UINT key;
        Page page;
        std::string focus;
        bool pressed;
    } cases[] = {
        {'P', Page::readings, std::string(folder_box), true},
        {'N', Page::readings, "15 days (FreeStyle Libre 2 Plus or 3 Plus)", true},
        {'W', Page::readings, std::string(low_box), false},
        {'E', Page::food_lookup, std::string(email_box), false},
        {'A', Page::backups_and_help, "Read the &agreement", true},
    };
    // Alt+P's folder button uses the one dialog answer, so the folder box ends up showing that
    // path. Alt+A opens the agreement, whose box is answered with OK.
    shell_.answer_dialogs({std::string("C:\\Users\\Ana\\Downloads")});
    shell_.answer_boxes({shell::answer::ok});  // the agreement
    for (const Case& c : cases) {
        to_page(Page::general);
        // Searching the log from the old length finds only what this key press added.
        std::string before = log();
        test::rig::press_key(c.key, {.alt = true});
        EXPECT_EQ(page(), static_cast<size_t>(c.page)) << c.focus;
        EXPECT_TRUE(page_shown(c.page)) << c.focus;
        EXPECT_FALSE(page_shown(Page::general)) << c.focus;
        EXPECT_EQ(GetFocus(), control(c.focus)) << c.focus;
        EXPECT_EQ(last_focus_settings(*app_), control(c.focus)) << c.focus;
        bool pressed = log().find("Pressed: ", before.size()) != std::string::npos;
        EXPECT_EQ(pressed, c.pressed) << c.focus;
    }
    EXPECT_EQ(test::rig::text_of(control(folder_box)), "C:\\Users\\Ana\\Downloads");
    ASSERT_FALSE(shell_.calls().empty());
    EXPECT_EQ(shell_.calls()[0].what, "choose_folder");
    EXPECT_EQ(shell_.calls()[0].detail, settings_form::folder_dialog_title);
    EXPECT_TRUE(ticked(control("15 days (FreeStyle Libre 2 Plus or 3 Plus)")));

    // The key controls are hidden: Alt+K finds nothing from another page.
    to_page(Page::general);
    test::rig::press_key('K', {.alt = true});
    EXPECT_EQ(page(), 0U);
    EXPECT_EQ(GetFocus(), app_->settings_tabs.strip);
    // Ticked, they come with the check box, and Alt+K reaches the key box.
    to_page(Page::food_lookup);
    // Ticking the USDA box shows the key controls, so Alt+K can now reach the key box on page 2.
    click(usda_box);
    to_page(Page::general);
    test::rig::press_key('K', {.alt = true});
    EXPECT_EQ(page(), 2U);
    EXPECT_EQ(GetFocus(), control(key_box));
}

// Equal limits (120 and 120) fail the low-below-high rule. Save refuses and shows the readings
// page with the low box focused.
TEST_F(SettingsWindow, ASaveFailureShowsItsPageAndControl) {
    ASSERT_TRUE(app_);
    open();
    type(low_box, "120");
    type(high_box, "120");
    shell_.answer_boxes({shell::answer::ok});
    click("&Save");
    ASSERT_EQ(shell_.boxes().size(), 1U);
    EXPECT_EQ(shell_.boxes()[0].text,
              "The target range low number must be smaller than the high number. Nothing was "
              "saved.");
    EXPECT_EQ(page(), 1U);
    EXPECT_TRUE(page_shown(Page::readings));
    EXPECT_EQ(GetFocus(), control(low_box));
    EXPECT_TRUE(IsWindowVisible(window()));
    EXPECT_FALSE(folder_.exists("data/settings.txt"));
    // The shell is called only for the Run value, so no calls means Start with Windows was not
    // touched.
    EXPECT_TRUE(shell_.calls().empty()) << "no Run value";
}

// The file is not UTF-8, so Save refuses. The file's bytes stay exactly as written.
TEST_F(SettingsWindow, AnUnreadableFileIsRefusedWithTheFocusWhereItWas) {
    ASSERT_TRUE(app_);
    const std::string utf16("\xFF\xFEu\0s\0", 6);
    folder_.write("data/settings.txt", utf16);
    open();
    to_page(Page::general);
    click("Start with Windows, in the system tray");
    SetFocus(control("Start with Windows, in the system tray"));
    shell_.answer_boxes({shell::answer::ok});
    // Pressed without taking the focus, as Alt+S does.
    on_button_pressed(*app_, control("&Save"));
    test::rig::pump();
    ASSERT_EQ(shell_.boxes().size(), 1U);
    EXPECT_EQ(shell_.boxes()[0].text, text::format("{} Your choices are still on the screen.",
                                                   settings::not_utf8_save_message));
    EXPECT_EQ(page(), 0U);
    EXPECT_EQ(GetFocus(), control("Start with Windows, in the system tray"));
    EXPECT_EQ(folder_.read("data/settings.txt"), utf16);
    EXPECT_TRUE(shell_.calls().empty());
}

// Another copy saves while the window is open, and the user changes only
// the clock: what the controls left alone show (an unanswered update mode
// as "Don't check", a key kept with blanks, the switch) is no change.
TEST_F(SettingsWindow, ControlsLeftAloneKeepWhatAnotherCopySaved) {
    // After the window has read the file, change_one stores another copy's values. Save must
    // merge: controls the user never touched keep those values instead of writing back what they
    // showed.
    ASSERT_TRUE(app_);
    folder_.write("data/settings.txt", "agreed_version=5\r\nusda=on\r\n");
    // The stored key has blanks around it. The key box trims them when showing it, and that
    // trimmed text must not count as a change.
    ASSERT_FALSE(platform::credential_write(settings::credential_target, settings::credential_user,
                                            " old-key "));
    open();
    EXPECT_TRUE(ticked(radio("Don't check")));
    ASSERT_FALSE(settings::change_one([](Settings& s) {
        s.updates = UpdatesMode::automatic;
        s.usda_key = "their-key";
        s.start_with_windows = true;
    }));
    click("24-hour, like 14:48");
    click("&Save");
    EXPECT_FALSE(IsWindowVisible(window()));
    const Settings saved = settings::load().settings;
    EXPECT_TRUE(saved.time_format);
    EXPECT_EQ(saved.updates, UpdatesMode::automatic);
    EXPECT_EQ(saved.usda_key, "their-key");
    EXPECT_TRUE(saved.start_with_windows);
    // Start with Windows was changed only by the other copy, so Save neither sets nor removes the
    // Run value.
    for (const auto& call : shell_.calls()) {
        EXPECT_NE(call.what, "set_run_value");
        EXPECT_NE(call.what, "remove_run_value");
    }
}

// The real Run value and credential store of the throw-away prefix.
TEST_F(SettingsWindow, SaveWritesTheFileTheRunValueAndTheKey) {
    // The starting file is in mg/dL, and its name, skip_beta and agreement must come through Save
    // unchanged.
    ASSERT_TRUE(app_);
    folder_.write("data/settings.txt",
                  "agreed_version=5\r\nreport_name=Ana Lima\r\nrange_low=70\r\nrange_high=181\r\n"
                  "skip_beta=44\r\n");
    open();
    // Real credential store and WindowsShell, so the key and the Run value really get written.
    // Both are put back right after Save, before any assertion, so a failed check cannot leave
    // them in place.
    platform::overrides().in_memory_credentials = false;
    shell::WindowsShell windows_shell;
    shell::set_services(&windows_shell);
    click("mmol/L (used in many other countries)");
    // Switching the unit converts the boxes. The saved range below is still 70 and 181, so the
    // stored values stay in mg/dL.
    EXPECT_EQ(test::rig::text_of(control(low_box)), "3.9");
    EXPECT_EQ(test::rig::text_of(control(high_box)), "10.1");
    click("Start with Windows, in the system tray");
    to_page(Page::food_lookup);
    click(usda_box);
    // Typed with blanks around it; the store gets it trimmed.
    type(key_box, " KEY-abc_123 ");
    type(email_box, "ana@example.org");
    click("&Save");
    shell::set_services(&shell_);
    std::string stored = settings::load_usda_key();
    (void)settings::store_usda_key("");
    platform::overrides().in_memory_credentials = true;

    EXPECT_FALSE(IsWindowVisible(window()));
    EXPECT_TRUE(IsWindowEnabled(app_->window(WindowId::main)));
    HWND results = app_->control(WindowId::main, "Re&sults");
    // "Settings saved." is 15 characters plus CR LF, giving 17.
    EXPECT_EQ(test::rig::text_of(results).substr(0, 17), "Settings saved.\r\n");
    EXPECT_EQ(GetFocus(), results);
    Settings saved = settings::load().settings;
    EXPECT_TRUE(saved.glucose_unit);
    EXPECT_EQ(saved.range_low, 70);
    EXPECT_EQ(saved.range_high, 181);
    EXPECT_TRUE(saved.start_with_windows);
    EXPECT_TRUE(saved.usda);
    EXPECT_EQ(saved.food_email, "ana@example.org");
    EXPECT_EQ(saved.report_name, "Ana Lima");
    EXPECT_EQ(saved.skip_beta, 44U);
    EXPECT_EQ(saved.agreed_version, 5U);
    // The key goes to the credential store, never into the settings file.
    EXPECT_EQ(folder_.read("data/settings.txt").find("KEY-abc_123"), std::string::npos);
    EXPECT_EQ(stored, "KEY-abc_123");

    // RegGetValueW takes the size in bytes: 1024 wide characters is 2048. RRF_RT_REG_SZ accepts
    // only a string value.
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    LSTATUS found =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                     L"Tavelin", RRF_RT_REG_SZ, nullptr, value, &size);
    // The value is deleted before the ASSERT, so a failing test still leaves no Run entry behind.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                       L"Tavelin");
    ASSERT_EQ(found, ERROR_SUCCESS);
    std::optional<std::filesystem::path> program = platform::program_file_path();
    ASSERT_TRUE(program);
    EXPECT_EQ(std::wstring(value), L"\"" + program->wstring() + L"\" --tray");
}

// Each focus move and refused Save below logs a "Moved to:" line. The log must name the key and
// email labels, never the typed words.
TEST_F(SettingsWindow, TypedKeyAndAddressNeverReachTheLog) {
    ASSERT_TRUE(app_);
    open();
    constexpr std::string_view typed_key = "TYPEDkey-9";
    constexpr std::string_view typed_email = "typed.person@example.net";
    to_page(Page::food_lookup);
    click(usda_box);
    type(key_box, typed_key);
    type(email_box, typed_email);
    // Every way the program focuses the two boxes.
    to_page(Page::general);
    test::rig::press_key('E', {.alt = true});
    EXPECT_EQ(GetFocus(), control(email_box));
    to_page(Page::general);
    test::rig::press_key('K', {.alt = true});
    EXPECT_EQ(GetFocus(), control(key_box));
    to_page(Page::food_lookup);
    test::rig::press_key(VK_TAB);
    EXPECT_EQ(GetFocus(), control(email_box));
    // An address ending at "@" is refused, and the refusal puts the focus back in the email box.
    // Likewise, a key containing a space puts it back in the key box.
    type(email_box, "typed.person@");  // refused by Save
    shell_.answer_boxes({shell::answer::ok});
    click("&Save");
    EXPECT_EQ(GetFocus(), control(email_box));
    type(email_box, typed_email);
    type(key_box, "TYPED key");  // a space: refused
    shell_.answer_boxes({shell::answer::ok});
    click("&Save");
    EXPECT_EQ(GetFocus(), control(key_box));
    type(key_box, typed_key);

    std::string written = log();
    EXPECT_EQ(written.find("TYPED"), std::string::npos) << written;
    EXPECT_EQ(written.find("typed.person"), std::string::npos) << written;
    EXPECT_NE(written.find(text::format("Moved to: {}", problem_log::key_label)),
              std::string::npos);
    EXPECT_NE(written.find(text::format("Moved to: {}", problem_log::email_label)),
              std::string::npos);
    // While the window is open, redact replaces the typed key with its label.
    EXPECT_EQ(problem_log::redact(typed_key), problem_log::key_label) << "followed while open";

    // Cancel with changes asks first; Yes closes. After that, redact no longer knows the typed
    // key.
    shell_.answer_boxes({shell::answer::yes});
    click("&Cancel");
    EXPECT_FALSE(IsWindowVisible(window()));
    EXPECT_EQ(problem_log::redact(typed_key), typed_key) << "forgotten after closing";
}

// With open_works false the browser launch fails. The box names the page, and the window remembers
// the button as its last focus.
TEST_F(SettingsWindow, PageButtonsOpenTheirPagesAndNotepad) {
    ASSERT_TRUE(app_);
    open();
    to_page(Page::food_lookup);
    click(usda_box);
    shell_.open_works = false;
    shell_.answer_boxes({shell::answer::ok, shell::answer::ok, shell::answer::ok});
    click("Get a &free USDA key");
    ASSERT_EQ(shell_.calls().size(), 1U);
    EXPECT_EQ(shell_.calls()[0].what, "open");
    EXPECT_EQ(shell_.calls()[0].detail, settings_form::usda_signup_page());
    ASSERT_EQ(shell_.boxes().size(), 1U);
    EXPECT_EQ(shell_.boxes()[0].text,
              settings_form::browser_failed_text(settings_form::usda_signup_page()));
    EXPECT_EQ(last_focus_settings(*app_), control("Get a &free USDA key"));

    to_page(Page::backups_and_help);
    // An empty log is written, so there is a file to hand to Notepad.
    folder_.write("data/problem log.txt", "");
    click("&View the problem log in Notepad");
    ASSERT_EQ(shell_.calls().size(), 2U);
    std::string path = platform::path_to_utf8(folder_.path()) + "\\data\\problem log.txt";
    EXPECT_EQ(shell_.calls()[1].detail, "notepad.exe \"" + path + "\"");
    // A process error makes the Notepad launch fail, which raises a second box naming the path.
    shell_.process_error = "2";
    click("&View the problem log in Notepad");
    ASSERT_EQ(shell_.boxes().size(), 2U);
    EXPECT_EQ(shell_.boxes()[1].text, settings_form::notepad_failed_text(path));
}

// ---- Restore from a backup ----

class RestoreWindow : public SettingsWindow {
protected:
    RestoreWindow() {
        folder_.write("data/readings.csv", "current\n");
        folder_.write("data/Backups/readings 2026-10-23 19-52-07.csv", "older\n");
        folder_.write("data/Backups/readings 2026-10-20 08-00-00.csv", "oldest\n");
    }
    HWND list() const { return app_->control(WindowId::restore_backup, "&Backups, newest first"); }
    // Reads each row into a 512-wide-character buffer and returns them as UTF-8.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        auto count = SendMessageW(list(), LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[512] = {};
            SendMessageW(list(), LB_GETTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(text));
            out.push_back(platform::win32::to_utf8(text));
        }
        return out;
    }
    // The selected row index, or LB_ERR when no row is selected.
    LRESULT selected() const { return SendMessageW(list(), LB_GETCURSEL, 0, 0); }

    // Built after the base fixture, so the app already exists when the clock is fixed.
    test::ScopedClock clock_{platform::LocalTime{2026, 11, 2, 9, 30, 15}};
};

TEST_F(RestoreWindow, PuttingBackKeepsTheRowNumberAndTheSettingsForm) {
    ASSERT_TRUE(app_);
    open();
    type(email_box, "ana@example.org");
    // Taken before the restore, so the check after Escape shows the restore window left the
    // Settings form alone.
    std::string snapshot = settings_form_snapshot(*app_);
    to_page(Page::backups_and_help);
    click("&Restore from a backup");
    HWND restore = app_->window(WindowId::restore_backup);
    EXPECT_TRUE(IsWindowVisible(restore));
    EXPECT_FALSE(IsWindowEnabled(window())) << "Settings is the owner";
    EXPECT_FALSE(IsWindowEnabled(app_->window(WindowId::main)));
    // Rows come newest first, named from the time in each file name.
    EXPECT_EQ(rows(), (std::vector<std::string>{"Readings, October 23rd, 2026 at 7:52 PM",
                                                "Readings, October 20th, 2026 at 8:00 AM"}));
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(GetFocus(), list());

    // No changes nothing.
    SendMessageW(list(), LB_SETCURSEL, 1, 0);
    shell_.answer_boxes({shell::answer::no});
    SendMessageW(app_->control(WindowId::restore_backup, "&Restore"), BM_CLICK, 0, 0);
    test::rig::pump();
    EXPECT_EQ(folder_.read("data/readings.csv"), "current\n");
    EXPECT_EQ(GetFocus(), list());

    // Yes to the question, then OK to the result. That makes three boxes with the earlier No, and
    // the question is box 1.
    shell_.answer_boxes({shell::answer::yes, shell::answer::ok});
    SendMessageW(app_->control(WindowId::restore_backup, "&Restore"), BM_CLICK, 0, 0);
    test::rig::pump();
    ASSERT_EQ(shell_.boxes().size(), 3U);
    EXPECT_EQ(shell_.boxes()[1].text.find(
                  "Put back this backup: Readings, October 20th, 2026 at 8:00 AM?\n\n"),
              0U);
    EXPECT_EQ(folder_.read("data/readings.csv"), "oldest\n");
    // Restoring first backs up the current file under the clock's time, which becomes the new top
    // row. Index 1 now holds the October 23rd backup.
    EXPECT_EQ(rows().size(), 3U);
    EXPECT_EQ(rows()[0], "Readings, November 2nd, 2026 at 9:30 AM");
    EXPECT_EQ(selected(), 1) << "the same row number";
    EXPECT_EQ(GetFocus(), list());

    // Escape returns to Settings, which owns the restore window. The main window stays disabled
    // because Settings is still open.
    test::rig::press_key(VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(restore));
    EXPECT_TRUE(IsWindowEnabled(window()));
    EXPECT_FALSE(IsWindowEnabled(app_->window(WindowId::main)));
    EXPECT_EQ(GetFocus(), control("&Restore from a backup"));
    EXPECT_EQ(last_focus_settings(*app_), control("&Restore from a backup"));
    EXPECT_EQ(settings_form_snapshot(*app_), snapshot);
    EXPECT_EQ(test::rig::text_of(app_->control(WindowId::main, "Re&sults")), "");
}

// With the Backups folder gone, the list holds only the placeholder row. Restore is disabled, so
// the focus starts on Close, and Enter presses it.
TEST_F(RestoreWindow, NoBackupsLeaveOnlyClose) {
    ASSERT_TRUE(app_);
    std::filesystem::remove_all(folder_.path() / "data" / "Backups");
    open();
    to_page(Page::backups_and_help);
    click("&Restore from a backup");
    EXPECT_EQ(rows(), std::vector<std::string>{std::string(restore_form::no_backups_row)});
    EXPECT_FALSE(IsWindowEnabled(app_->control(WindowId::restore_backup, "&Restore")));
    EXPECT_EQ(GetFocus(), app_->control(WindowId::restore_backup, "&Close"));
    test::rig::press_key(VK_RETURN);
    EXPECT_FALSE(IsWindowVisible(app_->window(WindowId::restore_backup)));
    EXPECT_EQ(GetFocus(), control("&Restore from a backup"));
}

TEST_F(RestoreWindow, BackupsGoneByTheNextVisitTakeTheFocusOffRestoreFirst) {
    ASSERT_TRUE(app_);
    // Taken before opening, since the restore window's controls already exist and keep their
    // handles across visits.
    HWND restore = app_->control(WindowId::restore_backup, "&Restore");
    open();
    to_page(Page::backups_and_help);
    click("&Restore from a backup");
    // Leaves the focus on Restore as the window closes, so the next visit starts with the focus on
    // a control that will be disabled.
    SetFocus(restore);
    test::rig::pump();
    SendMessageW(app_->window(WindowId::restore_backup), WM_CLOSE, 0, 0);  // the close box
    test::rig::pump();
    EXPECT_FALSE(IsWindowVisible(app_->window(WindowId::restore_backup)));

    std::filesystem::remove_all(folder_.path() / "data" / "Backups");
    // Created just before the second visit, so only that visit is recorded. Its list must stay
    // empty: the focus leaves Restore before Restore is disabled.
    test::rig::UnusableFocus unusable;
    click("&Restore from a backup");
    EXPECT_FALSE(IsWindowEnabled(restore));
    EXPECT_EQ(GetFocus(), app_->control(WindowId::restore_backup, "&Close"));
    EXPECT_TRUE(unusable.controls().empty());
}

}  // namespace
}  // namespace tavelin

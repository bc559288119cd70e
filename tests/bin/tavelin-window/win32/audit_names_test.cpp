// The accessibility audit's reading of names as a screen reader gets them
// (through oleacc), the group boxes' access keys and the answer boxes' form,
// over every window as its opener leaves it.
#include <windows.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <cctype>
#include <string>
#include <vector>

#include "app.h"
#include "built_app.h"
#include "foundation/problem_log.h"
#include "handlers.h"
#include "messages_win32.h"
#include "platform/win32/wide_text.h"
#include "rig.h"
#include "test_support/fake_shell.h"
#include "test_support/scoped_log_level.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin {
namespace {

using ui::ControlKind;
using ui::WindowId;

// The accessible name a screen reader reads for the control; empty when
// oleacc gives none.
std::string accessible_name(HWND control) {
    // Asks oleacc for the control's client-area object; a failed call or a null pointer returns an
    // empty string, so a control with no accessible object reads the same as one with an empty
    // name.
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&accessible))) ||
        accessible == nullptr) {
        return {};
    }
    // A VT_I4 variant holding CHILDID_SELF asks for the name of the control itself rather than of
    // one of its child elements.
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::string out;
    // get_accName can succeed and still leave the BSTR null, so both are checked; the caller owns
    // the returned BSTR and frees it once it has been converted to UTF-8.
    if (SUCCEEDED(accessible->get_accName(self, &name)) && name != nullptr) {
        out = platform::win32::to_utf8(name);
        SysFreeString(name);
    }
    // Release runs whether or not a name came back, and balances the reference
    // AccessibleObjectFromWindow handed out.
    accessible->Release();
    return out;
}

class Audit : public ::testing::Test {
protected:
    // build_bound_app returns null and records a failure when a window cannot be built, so
    // handlers are installed only on a built app; the test itself asserts app_ before using it.
    Audit() : app_(test::build_bound_app()) {
        if (app_) install_handlers(*app_);
    }
    ~Audit() override {
        app_.reset();
        test::rig::pump();
    }

    // The window's own opener, else what an opener does.
    HWND open(WindowId id) {
        // Slots are indexed by window id, and an empty slot is false, so windows without an opener
        // take the fallback below; after a real opener the focus it set is returned.
        if (const Slot& opener = app_->slots.open[static_cast<size_t>(id)]) {
            opener(*app_);
            test::rig::pump();
            return GetFocus();
        }
        // The fallback imitates an opener: it disables the owner, sets the tab stop of each radio
        // group in this window, brings the window forward, focuses the opening control and records
        // it as the window's remembered focus.
        const ui::Window& shape = ui::window_of(id);
        if (shape.owner) EnableWindow(app_->window(*shape.owner), FALSE);
        for (const auto& [window, group] : app_->radio_groups) {
            if (window == id) set_radio_group_tab_stop(group);
        }
        test::rig::bring_forward(app_->window(id));
        // An empty opening_focus means the first built control gets the focus.
        HWND focus = shape.opening_focus.empty()
                         ? app_->windows[static_cast<size_t>(id)].controls.front()
                         : app_->control(id, shape.opening_focus);
        last_focus_of(id)(*app_) = focus;
        SetFocus(focus);
        test::rig::pump();
        return focus;
    }
    // Hides rather than destroys, so the same window can be opened again; the owner disabled by
    // open is enabled again here.
    void close(WindowId id) {
        ShowWindow(app_->window(id), SW_HIDE);
        if (const auto& owner = ui::window_of(id).owner) EnableWindow(app_->window(*owner), TRUE);
        test::rig::pump();
    }

    // Members are built in declaration order, so the work folder, log level and fake shell exist
    // before build_bound_app runs in the initializer list.
    test::ScopedWorkFolder folder_;
    test::ScopedLogLevel level_{problem_log::level_everything};
    test::FakeShell shell_;
    std::shared_ptr<App> app_;
};

TEST_F(Audit, NamesKeysAndAnswerBoxesAsAScreenReaderMeetsThem) {
    ASSERT_TRUE(app_);
    // COM must be initialized on this thread before any oleacc call; CoUninitialize after the loop
    // pairs with it.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // Problems are gathered rather than failed at once, so one run reports every window's problems
    // together.
    std::vector<std::string> findings;
    auto find = [&](const ui::Window& shape, const std::string& what) {
        findings.push_back(std::string(shape.title) + ": " + what);
    };
    int answer_boxes = 0;
    // Each window is opened, checked and closed before the next, so at most one owner is disabled
    // at a time.
    for (const ui::Window& shape : ui::manifest()) {
        const WindowUi& built = app_->windows[static_cast<size_t>(shape.id)];
        HWND opened = open(shape.id);
        // The manifest's controls and the built handles share one order: manifest control i is
        // built.controls[i].
        for (size_t i = 0; i < shape.controls.size(); ++i) {
            const ui::Control& control = shape.controls[i];
            HWND handle = built.controls[i];
            // Answer boxes are counted and checked before the page and visibility skip, so hidden
            // ones and those on later pages count too.
            if (control.kind == ControlKind::read_only_box) {
                ++answer_boxes;
                LONG style = GetWindowLongW(handle, GWL_STYLE);
                if ((style & ES_READONLY) == 0 || (style & ES_MULTILINE) == 0 ||
                    (style & WS_TABSTOP) == 0) {
                    find(shape, "answer box not a read-only multi-line tab stop: " +
                                    std::string(control.label));
                }
            }
            // Controls on a later page or not visible are skipped for the name and key checks.
            if (control.page > 0 || !IsWindowVisible(handle)) continue;
            // Edit boxes: the name the screen reader reads is the nearest
            // label's before it (the update window words its label by mode).
            if (control.is_field() && !control.label.empty() &&
                messages::window_class_name(handle) == "Edit") {
                // Walks back through earlier siblings until one of class Static, the label a
                // screen reader pairs with the box.
                HWND label = GetWindow(handle, GW_HWNDPREV);
                while (label != nullptr && messages::window_class_name(label) != "Static") {
                    label = GetWindow(label, GW_HWNDPREV);
                }
                // The label's ampersands are stripped because the access-key marker is not part of
                // the spoken name: a label "&Reading:" is expected to read as "Reading:".
                std::string want = ui::without_ampersands(messages::window_text(label));
                std::string got = accessible_name(handle);
                if (got != want) find(shape, "box read as \"" + got + "\", not \"" + want + "\"");
            }
            // A group box's access key reaches the first tab stop inside it.
            if (control.kind == ControlKind::group_box) {
                // A caption without an access key skips the key check.
                auto key = ui::access_key(control.caption);
                if (!key) continue;
                HWND target = nullptr;
                // The target is the first later control in manifest order that is visible, enabled
                // and a tab stop; if there is none the target stays null and any focus counts as a
                // miss.
                for (size_t j = i + 1; j < shape.controls.size() && target == nullptr; ++j) {
                    HWND next = built.controls[j];
                    if (IsWindowVisible(next) && IsWindowEnabled(next) &&
                        (GetWindowLongW(next, GWL_STYLE) & WS_TABSTOP) != 0) {
                        target = next;
                    }
                }
                // The focus goes back to the opened control before each press, so the previous
                // group's jump does not shape this one.
                SetFocus(opened);
                // Letter virtual-key codes are the uppercase letters, hence the toupper on the
                // caption's key.
                test::rig::press_key(static_cast<UINT>(std::toupper(static_cast<int>(*key))),
                                     {.alt = true});
                if (GetFocus() != target) {
                    find(shape, "Alt+" + std::string(1, static_cast<char>(*key)) + " of " +
                                    std::string(control.caption) + " misses its group");
                }
            }
        }
        close(shape.id);
    }
    CoUninitialize();
    // The count covers every read-only box in every window, hidden or on a later page, so adding
    // or dropping one changes it.
    EXPECT_EQ(answer_boxes, 15);
    // The immediately invoked lambda joins the findings, one per line, into the failure message.
    EXPECT_TRUE(findings.empty()) << [&] {
        std::string all;
        for (const std::string& finding : findings) all += finding + "\n";
        return all;
    }();
}

}  // namespace
}  // namespace tavelin

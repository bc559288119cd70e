// The date picker's lists on a real (Wine) desktop.
#include "date_picker.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "rig.h"

namespace tavelin {
namespace {

// Builds a bare window with a button and two pickers; its handler passes each combo selection
// change to on_date_combo_changed with both pickers, which finds the picker owning the changed
// list.
class Picker : public ::testing::Test {
protected:
    Picker() {
        EXPECT_TRUE(gui::start(GetModuleHandleW(nullptr)));
        gui::Made made = gui::create_window(
            {.title = "Picker",
             .width = 500,
             .height = 300,
             .handler = [this](HWND, UINT message, WPARAM wparam,
                               LPARAM lparam) -> std::optional<LRESULT> {
                 // For CBN_SELCHANGE the combo's handle arrives in lparam; returning 0 marks the
                 // message handled, and nullopt leaves every other message to default handling.
                 if (message == WM_COMMAND && HIWORD(wparam) == CBN_SELCHANGE) {
                     const DatePicker* pickers[] = {&from_, &to_};
                     on_date_combo_changed(pickers, reinterpret_cast<HWND>(lparam));
                     return 0;
                 }
                 return std::nullopt;
             }});
        EXPECT_TRUE(made.ok()) << made.error;
        window_ = made.handle;
        // The button gives the access-key test a focus outside both pickers.
        button_ =
            gui::create_button({.parent = window_, .caption = "&Show", .place = gui::Place{0, 0}})
                .handle;
        // build returns a variant; std::get throws if it holds the error instead of a picker,
        // which ends the test with an exception.
        from_ = std::get<DatePicker>(
            DatePicker::build({.parent = window_, .label = "&From", .place = gui::Place{0, 1}}));
        to_ = std::get<DatePicker>(
            DatePicker::build({.parent = window_, .label = "T&o", .place = gui::Place{0, 3}}));
        test::rig::bring_forward(window_);
    }
    ~Picker() override {
        DestroyWindow(window_);
        test::rig::pump();
    }

    // CB_GETCOUNT gives the number of entries in a combo list.
    static LRESULT count(HWND list) { return SendMessageW(list, CB_GETCOUNT, 0, 0); }

    HWND window_ = nullptr;
    HWND button_ = nullptr;
    DatePicker from_;
    DatePicker to_;
};

// Each list must directly follow its label in sibling order, since the label before a list is what
// names it and what carries its access key.
TEST_F(Picker, EachLabelRightBeforeItsList) {
    EXPECT_EQ(test::rig::text_of(from_.month_label), "&From month:");
    EXPECT_EQ(test::rig::text_of(from_.day_label), "From day:");
    EXPECT_EQ(test::rig::text_of(from_.year_label), "From year:");
    EXPECT_EQ(GetWindow(from_.month_label, GW_HWNDNEXT), from_.month_list);
    EXPECT_EQ(GetWindow(from_.month_list, GW_HWNDNEXT), from_.day_label);
    EXPECT_EQ(GetWindow(from_.day_label, GW_HWNDNEXT), from_.day_list);
    EXPECT_EQ(GetWindow(from_.day_list, GW_HWNDNEXT), from_.year_label);
    EXPECT_EQ(GetWindow(from_.year_label, GW_HWNDNEXT), from_.year_list);

    EXPECT_EQ(count(from_.month_list), 12);
    EXPECT_EQ(count(from_.day_list), 31);
    EXPECT_EQ(count(from_.year_list), 91);
    EXPECT_EQ(from_.model(), (date_picker::DatePickerModel{0, 0, 0, 31}));

    // The day and year labels show no access key: their "&" was dropped.
    EXPECT_TRUE(GetWindowLongW(from_.day_label, GWL_STYLE) & SS_NOPREFIX);
    // Only the month label keeps the picker's access key, so Alt plus that key lands on the month
    // list.
    EXPECT_FALSE(GetWindowLongW(from_.month_label, GWL_STYLE) & SS_NOPREFIX);
    for (HWND control : {from_.month_list, from_.day_list, from_.year_list}) {
        // IDOK is 1 and IDCANCEL is 2, so control ids start above them.
        EXPECT_GT(GetDlgCtrlID(control), 2) << "never IDOK or IDCANCEL";
    }
}

TEST_F(Picker, ArrowKeyChangesTheMonthAndTheDayListFollows) {
    // The 31st of the first month, moved down one month, lands on a 28-day month; the day list
    // shrinks to 28 and the day is clamped to its last entry, index 27.
    set_date_entry(from_, timeutil::days_from_civil(2023, 1, 31));
    SetFocus(from_.month_list);
    test::rig::press_key(VK_DOWN);
    EXPECT_EQ(SendMessageW(from_.month_list, CB_GETCURSEL, 0, 0), 1) << "February";
    EXPECT_EQ(count(from_.day_list), 28);
    EXPECT_EQ(SendMessageW(from_.day_list, CB_GETCURSEL, 0, 0), 27);
    EXPECT_EQ(count(to_.day_list), 31) << "the other picker is left alone";

    // With only the from picker set, reading the range gives a message instead of a range.
    auto range = read_date_range(from_, to_);
    ASSERT_TRUE(std::holds_alternative<std::string>(range));
    // Once the to picker is set, the range runs from the clamped day to the to date.
    set_date_entry(to_, timeutil::days_from_civil(2024, 2, 29));
    EXPECT_EQ(std::get<date_picker::DayRange>(read_date_range(from_, to_)),
              (date_picker::DayRange{timeutil::days_from_civil(2023, 2, 28),
                                     timeutil::days_from_civil(2024, 2, 29)}));
}

// The same access keys work from a control outside the pickers, each reaching its own picker's
// month list.
TEST_F(Picker, AccessKeyReachesTheMonthList) {
    SetFocus(button_);
    test::rig::press_key('F', {.alt = true});
    EXPECT_EQ(GetFocus(), from_.month_list);
    SetFocus(button_);
    test::rig::press_key('O', {.alt = true});
    EXPECT_EQ(GetFocus(), to_.month_list);
}

}  // namespace
}  // namespace tavelin

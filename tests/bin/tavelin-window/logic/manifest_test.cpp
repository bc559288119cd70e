/*
 * Checks the static description of the program's windows, menus and keyboard tables against fixed
 * expectations, then tests the helpers that read it. The first tests cover control counts per
 * kind, window ids that match their order, hook identifiers that form one unbroken range, and
 * control names used by Enter, Escape, focus, menu, shortcut and box-hook tables that resolve in
 * the right window. The later tests cover how captions become access keys, which button Enter
 * presses, how Ctrl shortcuts map to buttons and which keys a multiline box keeps. The last test
 * lays out the main window's grid places on a client sized to whole cells.
 */
#include "bin/tavelin-window/logic/manifest.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace tavelin::ui {
namespace {

using K = ControlKind;

TEST(Manifest, CountsOfEveryKindAcrossTheProgram) {
    // std::map's operator[] makes a kind with no controls read as 0 instead of failing, so a kind
    // that disappears shows up as a wrong count.
    std::map<K, int> counts;
    int read_only_lines = 0;
    int read_only_boxes = 0;
    for (const Window& window : manifest()) {
        for (const Control& control : window.controls) {
            ++counts[control.kind];
            if (control.kind == K::read_only_line) ++read_only_lines;
            if (control.kind == K::read_only_box) ++read_only_boxes;
        }
    }
    // Buttons are counted together with their hidden copies: 67 in all, of which 15 are hidden, so
    // 52 are visible.
    EXPECT_EQ(counts[K::button] + counts[K::hidden_button], 67);
    EXPECT_EQ(counts[K::hidden_button], 15);
    EXPECT_EQ(counts[K::group_box], 18);
    EXPECT_EQ(counts[K::radio], 58);
    EXPECT_EQ(counts[K::check_box], 17);
    EXPECT_EQ(counts[K::label], 35);
    // The same split holds for boxes and lines: 17 boxes with 15 read-only leaves 2 editable, and
    // 16 lines with 2 read-only leaves 14.
    EXPECT_EQ(counts[K::box] + counts[K::read_only_box], 17);
    EXPECT_EQ(read_only_boxes, 15);
    EXPECT_EQ(counts[K::line] + counts[K::read_only_line], 16);
    EXPECT_EQ(read_only_lines, 2);
    EXPECT_EQ(counts[K::list], 3);
    EXPECT_EQ(counts[K::date_picker], 11);
    EXPECT_EQ(counts[K::tab_strip], 1);

    size_t items = 0;
    // Items are summed over every menu, so the 21 below is a program-wide total across the 5
    // menus.
    for (const Menu& menu : menus()) items += menu.items.size();
    EXPECT_EQ(menus().size(), 5U);
    EXPECT_EQ(items, 21U);
}

TEST(Manifest, WindowsInBuildingOrderWithUniqueHookIdentifiers) {
    // One set gathers every hook id from the windows, the box hooks and the single named hooks, so
    // a false from insert flags an id that is used twice anywhere, not just within one table.
    std::set<uintptr_t> ids;
    for (size_t i = 0; i < window_count; ++i) {
        const Window& window = manifest()[i];
        // A window's id must equal its index in manifest(), so the manifest order is also the
        // building order.
        EXPECT_EQ(static_cast<size_t>(window.id), i);
        EXPECT_TRUE(window.title.starts_with("Tavelin")) << window.title;
        EXPECT_TRUE(ids.insert(window.dialog_keys_id).second) << window.title;
    }
    for (const BoxHook& box : read_only_box_hooks()) {
        EXPECT_TRUE(ids.insert(box.id).second) << box.box;
    }
    for (const BoxHook& box : multiline_box_hooks()) {
        EXPECT_TRUE(ids.insert(box.id).second) << box.box;
    }
    for (uintptr_t id :
         {group_box_paint_id, shortcut_keys_id, settings_keys_id, sensor_question_escape_id,
          update_window_escape_id, update_result_id, main_window_hook_id}) {
        EXPECT_TRUE(ids.insert(id).second) << id;
    }
    // 0x10001 to 0x1002B, each once.
    EXPECT_EQ(ids.size(), 0x2BU);
    // 0x1002B − 0x10001 + 1 = 0x2B (43), so 43 distinct ids with these two ends leave no value in
    // between unused.
    EXPECT_EQ(*ids.begin(), 0x10001U);
    EXPECT_EQ(*ids.rbegin(), 0x1002BU);
}

TEST(Manifest, EscapeHooksComeAfterTheirWindowsDialogKeys) {
    const auto& order = window_hook_order();
    // Returns the index of the first binding that matches both hook and window; a missing binding
    // records a failure and returns 0, so the comparisons below still run.
    auto position = [&](std::string_view hook, WindowId window) {
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i].hook == hook && order[i].window == window) return i;
        }
        ADD_FAILURE() << hook;
        return size_t{0};
    };
    EXPECT_LT(position("dialog_keys_hook", WindowId::update),
              position("update_window_escape_hook", WindowId::update));
    EXPECT_LT(position("dialog_keys_hook", WindowId::sensor_question),
              position("sensor_question_escape_hook", WindowId::sensor_question));
    size_t dialog_keys = 0;
    // The bool comparison adds 1 per dialog_keys_hook binding, so the total must equal the number
    // of windows.
    for (const HookBinding& binding : order) dialog_keys += binding.hook == "dialog_keys_hook";
    EXPECT_EQ(dialog_keys, window_count);
}

TEST(Manifest, EveryNameThatKeysAndRoutesUseExists) {
    for (const Window& window : manifest()) {
        for (std::string_view name : window.enter_buttons) {
            EXPECT_TRUE(find_control(window, name)) << window.title << ": " << name;
        }
        // Each pair names a field and the button Enter presses from it; ASSERT stops here because
        // the index is dereferenced on the next line.
        for (const auto& [field, button] : window.enter_pairs) {
            auto field_index = find_control(window, field);
            ASSERT_TRUE(field_index) << window.title << ": " << field;
            EXPECT_TRUE(window.controls[*field_index].is_field());
            EXPECT_TRUE(find_control(window, button)) << window.title << ": " << button;
        }
        if (!window.escape.empty()) {
            EXPECT_TRUE(find_control(window, window.escape)) << window.title;
        }
        if (!window.opening_focus.empty()) {
            EXPECT_TRUE(find_control(window, window.opening_focus)) << window.title;
        }
        if (!window.closing_focus.empty()) {
            // A closing focus names a control in the owner window, and a window with no owner is
            // checked against the main window.
            const Window& owner = window_of(window.owner.value_or(WindowId::main));
            EXPECT_TRUE(find_control(owner, window.closing_focus)) << window.title;
        }
    }
    const Window& main = window_of(WindowId::main);
    for (const Menu& menu : menus()) {
        for (const MenuItem& item : menu.items) {
            // The close-program item is skipped; every other item must name a main-window control
            // that is not a label.
            if (item.text == close_program_item) continue;
            auto button = find_control(main, item.button);
            ASSERT_TRUE(button) << item.text;
            EXPECT_NE(main.controls[*button].kind, K::label);
        }
    }
    for (const Shortcut& shortcut : shortcuts()) {
        EXPECT_TRUE(find_control(main, shortcut.button)) << shortcut.button;
    }
    for (const BoxHook& box : read_only_box_hooks()) {
        const Window& window = window_of(box.window);
        if (box.box.empty()) continue;  // the tray notice's unlabelled text
        auto index = find_control(window, box.box);
        ASSERT_TRUE(index) << box.box;
        // A box hook that names a box must point at a read-only box, not an editable one.
        EXPECT_EQ(window.controls[*index].kind, K::read_only_box);
    }
}

TEST(Manifest, EachMenuItemPressesADifferentButton) {
    std::set<std::string_view> pressed;
    for (const Menu& menu : menus()) {
        for (const MenuItem& item : menu.items) {
            // With 21 items in all and 20 distinct buttons pressed, exactly one item has an empty
            // button and no two items share one.
            if (item.button.empty()) continue;
            EXPECT_TRUE(pressed.insert(item.button).second) << item.text;
        }
    }
    EXPECT_EQ(pressed.size(), 20U);
}

TEST(Manifest, FieldsAreNamedByTheLabelMadeRightBeforeThem) {
    for (const Window& window : manifest()) {
        for (size_t i = 0; i < window.controls.size(); ++i) {
            const Control& control = window.controls[i];
            // Only fields that carry a label name are checked; the others have nothing to match.
            if (!control.is_field() || control.label.empty()) continue;
            // The nearest label before it on the same parent.
            std::string_view nearest;
            // j runs from i−1 down to 0; the `j-- > 0` test stops before the unsigned index wraps.
            for (size_t j = i; j-- > 0;) {
                const Control& before = window.controls[j];
                // Controls on another page are passed over, so a label on a different tab never
                // names this field.
                if (before.page != control.page) continue;
                if (before.kind == K::label) {
                    nearest = before.caption;
                    break;
                }
            }
            // A field with no label before it on its page leaves nearest empty and fails here.
            EXPECT_EQ(nearest, control.label) << window.title;
        }
    }
}

TEST(Manifest, AccessKeysUniquePerWindowAndMenu) {
    for (const Window& window : manifest()) {
        // Each clash is reported with its first and last caption, which is enough to find both
        // controls.
        for (const Clash& clash : access_key_clashes(access_key_captions(window))) {
            ADD_FAILURE() << window.title << ": " << clash.captions.front() << " and "
                          << clash.captions.back();
        }
    }
    for (const Menu& menu : menus()) {
        std::vector<std::string_view> items;
        // Items are checked per menu, so the same key in two different menus is allowed.
        for (const MenuItem& item : menu.items) items.push_back(item.text);
        EXPECT_TRUE(access_key_clashes(items).empty()) << menu.caption;
    }
}

TEST(Keys, AccessKeyAndShownCaption) {
    struct Case {
        std::string_view caption;
        std::optional<char32_t> key;
        std::string shown;
    };
    // The cases show that the key is lowercased, that "&&" gives no key and both ampersands vanish
    // from the shown text, that text after a tab is dropped, and that a trailing "&" gives no key
    // but is still removed.
    for (const Case& c :
         {Case{"Toda&y's readings", U'y', "Today's readings"},
          Case{"&Latest reading\tCtrl+L", U'l', "Latest reading"},
          Case{"Fish && chips", std::nullopt, "Fish  chips"}, Case{"A && B &Now", U'n', "A  B Now"},
          Case{"Trailing &", std::nullopt, "Trailing "},
          Case{"Meals and responses", std::nullopt, "Meals and responses"}}) {
        EXPECT_EQ(access_key(c.caption), c.key) << c.caption;
        EXPECT_EQ(without_ampersands(c.caption), c.shown) << c.caption;
    }
    // "&Save" and "&Show" share the key s while "&Close" does not, so there is exactly one clash.
    EXPECT_EQ(access_key_clashes({"&Save", "&Show", "&Close"}).size(), 1U);
}

TEST(Keys, EnterPressesFocusedButtonOrTheFieldsButton) {
    const Window& food = window_of(WindowId::food_lookup);
    EnterRules rules = enter_rules(food);
    auto index = [&](std::string_view name) { return find_control(food, name).value(); };
    // A focused button presses itself, a field presses its paired button, the Matches control
    // presses More details, the Details control presses nothing, and having no focus presses
    // nothing.
    EXPECT_EQ(enter_target(rules, index("&Search")), index("&Search"));
    EXPECT_EQ(enter_target(rules, index("&Close")), index("&Close"));
    EXPECT_EQ(enter_target(rules, index("&Food to look up:")), index("&Search"));
    EXPECT_EQ(enter_target(rules, index("Ma&tches")), index("&More details"));
    EXPECT_EQ(enter_target(rules, index("&Details")), std::nullopt);
    EXPECT_EQ(enter_target(rules, std::nullopt), std::nullopt);

    const Window& main = window_of(WindowId::main);
    EnterRules main_rules = enter_rules(main);
    // The main window has 20 Enter buttons, yet its Results control leads Enter to no button.
    EXPECT_EQ(main_rules.buttons.size(), 20U);
    EXPECT_EQ(enter_target(main_rules, find_control(main, "Re&sults")), std::nullopt);
}

TEST(Keys, ShortcutsOnlyWithCtrlAloneAndNoRepeat) {
    struct Case {
        unsigned key;
        bool ctrl, shift, alt, repeat;
        std::optional<std::string_view> button;
    };
    // Only Ctrl with neither Shift nor Alt, on a first press, maps to a button; Q is unbound, and
    // vk_oem_comma opens Settings.
    for (const Case& c : {
             Case{'L', true, false, false, false, "&Latest reading"},
             Case{vk_oem_comma, true, false, false, false, "Settings"},
             Case{'W', true, false, false, false, "Week highs and lows"},
             Case{'L', true, true, false, false, std::nullopt},
             Case{'L', true, false, true, false, std::nullopt},
             Case{'L', true, false, false, true, std::nullopt},
             Case{'L', false, false, false, false, std::nullopt},
             Case{'Q', true, false, false, false, std::nullopt},
         }) {
        EXPECT_EQ(shortcut_button(c.key, c.ctrl, c.shift, c.alt, c.repeat), c.button) << c.key;
    }
    EXPECT_EQ(shortcuts().size(), 11U);
}

TEST(Keys, MultilineBoxKeepsEnterButLetsTabAndEscapeGo) {
    constexpr unsigned keydown = 0x0100;
    constexpr unsigned character = 0x0102;
    // Two keydown values get read_only_box_code, which lets those keys leave the box; the third
    // keydown value, a character message carrying a value returned by keydown, and an empty
    // message all want every key.
    EXPECT_EQ(multiline_box_code(keydown, 0x09), read_only_box_code);
    EXPECT_EQ(multiline_box_code(keydown, 0x1B), read_only_box_code);
    EXPECT_EQ(multiline_box_code(keydown, 0x0D), want_all_keys_code);
    EXPECT_EQ(multiline_box_code(character, 0x09), want_all_keys_code);
    EXPECT_EQ(multiline_box_code(0, 0), want_all_keys_code);
}

TEST(Manifest, GridPlacesOfTheMainWindow) {
    const Window& main = window_of(WindowId::main);
    std::vector<grid::Place> places;
    for (const Control& control : main.controls) {
        if (control.place) places.push_back(*control.place);
    }
    // Exactly seven of the main window's controls carry a grid place.
    ASSERT_EQ(places.size(), 7U);
    // 720 x 620 less the frame is not needed: a 3 x 13 grid on a round client.
    auto rects =
        grid::lay_out(main.grid, 3 * 100 + 2 * 8 + 2 * 12, 13 * 20 + 12 * 8 + 2 * 12, places);
    EXPECT_EQ(rects[0], (grid::Rect{12, 12, 100, 20}));
    // The third column starts at 12 + 2 × (100 + 8) = 228.
    EXPECT_EQ(rects[2], (grid::Rect{12 + 2 * 108, 12, 100, 20}));
    // The seventh place starts on the fourth row (12 + 3 × 28 = 96), spans three columns (3 × 100
    // + 2 × 8 = 316) and spans ten rows (10 × 20 + 9 × 8 = 272).
    EXPECT_EQ(rects[6], (grid::Rect{12, 12 + 3 * 28, 316, 10 * 20 + 9 * 8}));
}

}  // namespace
}  // namespace tavelin::ui

/*
 * Wraps Win32 for the program's windows. Every window and tab page made here uses one registered
 * class, whose procedure lays out child controls on a grid, sends tab-page messages on to the top
 * window and calls the window's own handler. Each of these windows owns a heap WindowData in
 * GWLP_USERDATA from WM_NCCREATE until WM_NCDESTROY deletes it, and create_child records each
 * placed control's grid place there. Fonts are made once per DPI and shared, and control and menu
 * IDs come from one counter. The rest keeps per-thread focus state: DeferredReturn scopes hold
 * back focus restores until settle_focus runs them after each message in process_message, while an
 * unheard mark tracks a control the user has not reached yet.
 */
#include "gui.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide_text.h"

namespace tavelin::gui {

namespace {

using platform::win32::to_utf8;
using platform::win32::to_wide;

constexpr wchar_t window_class[] = L"TavelinWindow";
// The window property under which create_edit stores a Secret value and from which secret_of reads
// it.
constexpr wchar_t secret_property[] = L"TavelinSecret";
// Height of a drop-down list's open part; the grid gives only the closed part.
constexpr int drop_down_list_height = 240;

// Set by start and used for every window created afterwards.
HINSTANCE program_instance = nullptr;
// Compared by is_ours to tell this class's windows from all others.
ATOM class_atom = 0;
// Empty means no font is applied, so controls keep their class default.
std::wstring font_family;
// One font per screen density, kept until the program ends: a window moved
// to another screen gets its own without taking one away from the others.
std::map<UINT, platform::win32::Font> fonts;
// IDs 1 and 2 are IDOK and IDCANCEL: a control with one of them would be
// "pressed" by Enter or Escape anywhere in its window.
UINT next_id = 100;

// A tab control and its page windows; pages[i] belongs to tab i.
struct TabPages {
    HWND strip = nullptr;
    std::vector<HWND> pages;
};

// What a window or tab page made here keeps: its handler and its grid.
struct WindowData {
    Handler handler;
    grid::Shape shape;
    std::vector<std::pair<HWND, Place>> cells;
    // Tab strips made with this window as parent, placed again after every layout.
    std::vector<TabPages> strips;
    // Marks a tab page, whose control messages are sent up to its top-level window.
    bool is_page = false;
};

std::string last_error_text() {
    DWORD code = GetLastError();
    // Some refusals leave no code; the sentence must still say something.
    if (code == 0) code = ERROR_CANNOT_MAKE;
    return platform::os_error_text(code);
}

// After 0xFFF0 the counter starts again at 100, so an ID can repeat once that many have been
// handed out.
UINT take_id() {
    if (next_id > 0xFFF0) next_id = 100;
    return next_id++;
}

// Checks the class atom, so user data is read as WindowData only from this class's windows.
bool is_ours(HWND window) {
    return window != nullptr && static_cast<ATOM>(GetClassLongPtrW(window, GCW_ATOM)) == class_atom;
}

WindowData* data_of(HWND window) {
    if (!is_ours(window)) return nullptr;
    return reinterpret_cast<WindowData*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// A null window, or one whose DPI reads as 0, falls back to the system DPI.
UINT dpi_of(HWND window) {
    UINT dpi = window != nullptr ? GetDpiForWindow(window) : 0;
    return dpi != 0 ? dpi : GetDpiForSystem();
}

// The user's message-font size (their chosen text size), in the family set.
HFONT make_font(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // The fallback is 9 points turned into pixels; a negative height asks for character height, so
    // at 96 DPI MulDiv(9, 96, 72) gives -12.
    LONG height = -MulDiv(9, static_cast<int>(dpi), 72);
    // The user's message font height replaces the fallback when it can be read and is not zero.
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) &&
        metrics.lfMessageFont.lfHeight != 0) {
        height = metrics.lfMessageFont.lfHeight;
    }
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, font_family.c_str());
}

// A font that fails to be created is not cached, so the next call tries again.
HFONT font_for(HWND window) {
    if (font_family.empty()) return nullptr;
    UINT dpi = dpi_of(window);
    auto found = fonts.find(dpi);
    if (found != fonts.end()) return found->second.get();
    platform::win32::Font font(make_font(dpi));
    if (!font.valid()) return nullptr;
    return fonts.emplace(dpi, std::move(font)).first->second.get();
}

void delete_fonts() {
    fonts.clear();
}

void apply_font(HWND control) {
    // Uses the DPI of the root window, since the font cache is kept per window DPI.
    HFONT font = font_for(GetAncestor(control, GA_ROOT));
    if (font != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

BOOL CALLBACK apply_font_to_child(HWND child, LPARAM) {
    apply_font(child);
    return TRUE;
}

// Centres in the work area of the nearest monitor and clamps to its top-left, so a window wider
// than a work area of 0 to 1920 with width 2000 gets x = -40, which becomes 0, and its title bar
// stays on screen.
void centre_on_nearest_monitor(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    RECT frame{};
    GetWindowRect(window, &frame);
    const RECT& work = monitor.rcWork;
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    int x = work.left + ((work.right - work.left) - width) / 2;
    int y = work.top + ((work.bottom - work.top) - height) / 2;
    SetWindowPos(window, nullptr, std::max<int>(x, work.left), std::max<int>(y, work.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void show_selected_page(const TabPages& tabs) {
    // With no tab selected TCM_GETCURSEL gives -1, which as size_t matches no index, so every page
    // is hidden.
    auto selected = static_cast<size_t>(SendMessageW(tabs.strip, TCM_GETCURSEL, 0, 0));
    for (size_t i = 0; i < tabs.pages.size(); ++i) {
        ShowWindow(tabs.pages[i], i == selected ? SW_SHOW : SW_HIDE);
    }
}

void place_pages(const TabPages& tabs) {
    RECT area{};
    GetWindowRect(tabs.strip, &area);
    // The strip's screen rectangle becomes its parent's client coordinates; TCM_ADJUSTRECT with
    // FALSE then shrinks it to the display area below the tabs.
    MapWindowPoints(nullptr, GetParent(tabs.strip), reinterpret_cast<POINT*>(&area), 2);
    SendMessageW(tabs.strip, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    for (HWND page : tabs.pages) {
        MoveWindow(page, area.left, area.top, std::max<int>(0, area.right - area.left),
                   std::max<int>(0, area.bottom - area.top), TRUE);
    }
}

// Margin and spacing are scaled to the window's DPI before layout. places is built in cells order,
// so rects[i] belongs to cells[i].first.
void lay_out(HWND window, WindowData& data) {
    if (data.cells.empty()) return;
    RECT client{};
    GetClientRect(window, &client);
    grid::Shape shape = data.shape;
    shape.margin = scaled(window, shape.margin);
    shape.spacing = scaled(window, shape.spacing);
    std::vector<Place> places;
    places.reserve(data.cells.size());
    for (const auto& cell : data.cells) places.push_back(cell.second);
    std::vector<grid::Rect> rects = grid::lay_out(shape, client.right, client.bottom, places);
    wchar_t kind[32];
    for (size_t i = 0; i < rects.size(); ++i) {
        HWND control = data.cells[i].first;
        int height = rects[i].height;
        // For a drop-down list the height covers its open list too, at least the scaled
        // drop_down_list_height.
        if (GetClassNameW(control, kind, 32) > 0 && lstrcmpiW(kind, WC_COMBOBOXW) == 0) {
            height = std::max(height, scaled(window, drop_down_list_height));
        }
        MoveWindow(control, rects[i].x, rects[i].y, rects[i].width, height, TRUE);
    }
    // Pages are placed after the loop because their area comes from the strip's new position.
    for (const TabPages& tabs : data.strips) place_pages(tabs);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The WindowData passed as the create parameter by create_window or create_tab_strip is stored
    // before it is read below.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* data = reinterpret_cast<WindowData*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The window takes Windows' suggested rectangle, then every child gets the font for the new
    // DPI from font_for.
    if (message == WM_DPICHANGED) {
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        EnumChildWindows(window, apply_font_to_child, 0);
    }
    if (message == WM_SIZE && data != nullptr) lay_out(window, *data);
    if (message == WM_NOTIFY && data != nullptr) {
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        for (const TabPages& tabs : data->strips) {
            if (header->hwndFrom == tabs.strip && header->code == TCN_SELCHANGE) {
                show_selected_page(tabs);
            }
        }
    }
    if (data != nullptr && data->is_page &&
        (message == WM_COMMAND || message == WM_NOTIFY || message == WM_CTLCOLORSTATIC ||
         message == WM_CTLCOLORBTN)) {
        // A page is only a container: its window handles its children.
        HWND root = GetAncestor(window, GA_ROOT);
        if (root != nullptr && root != window) return SendMessageW(root, message, wparam, lparam);
    }

    std::optional<LRESULT> result;
    // The handler sees each message, WM_NCDESTROY included, before the data is deleted.
    if (data != nullptr && data->handler) result = data->handler(window, message, wparam, lparam);
    // After this the user data is 0, so any later message finds no data.
    if (message == WM_NCDESTROY && data != nullptr) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete data;
    }
    if (result) return *result;
    // Only reached when the handler gave no result.
    if (message == WM_NEXTDLGCTL) {
        // The dialog manager sends this for a label's or group box's access
        // key; a plain window would ignore it and the key would do nothing.
        HWND target = LOWORD(lparam) != 0
                          ? reinterpret_cast<HWND>(wparam)
                          : GetNextDlgTabItem(window, GetFocus(), wparam != 0 ? TRUE : FALSE);
        if (target != nullptr) SetFocus(target);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

struct ChildSpec {
    HWND parent = nullptr;
    const wchar_t* control_class = nullptr;
    std::string_view text;
    DWORD style = 0;
    DWORD extended_style = 0;
    // With no place, the control is made but not added to the parent's grid.
    std::optional<Place> place;
};

Made create_child(const ChildSpec& shape) {
    std::wstring caption = to_wide(shape.text);
    // Cleared first so that last_error_text reports this call's failure and no earlier error.
    SetLastError(0);
    HWND control = CreateWindowExW(shape.extended_style, shape.control_class, caption.c_str(),
                                   WS_CHILD | shape.style, 0, 0, 0, 0, shape.parent,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(take_id())),
                                   program_instance, nullptr);
    if (control == nullptr) return Made{nullptr, last_error_text()};
    apply_font(control);
    if (shape.place) {
        // Only a parent of this class has a grid; for other parents the control is left where it
        // was created.
        if (WindowData* data = data_of(shape.parent)) {
            data->cells.emplace_back(control, *shape.place);
        }
    }
    return Made{control, {}};
}

Labelled with_label(HWND parent, std::string_view label, const std::optional<Place>& place,
                    bool access_key) {
    Labelled result;
    // An empty label makes no label and is not an error.
    if (label.empty()) return result;
    Made made = create_label(LabelArgs{parent, label, place, access_key});
    if (!made.ok()) {
        result.error = made.error;
        return result;
    }
    result.label = made.handle;
    return result;
}

Labelled labelled_field(HWND parent, std::string_view label,
                        const std::optional<Place>& label_place, bool access_key,
                        const ChildSpec& field) {
    Labelled result = with_label(parent, label, label_place, access_key);
    if (!result.error.empty()) return result;
    Made made = create_child(field);
    if (!made.ok()) {
        // When the field fails, the label made for it is destroyed and the field's error is
        // returned.
        if (result.label != nullptr) DestroyWindow(result.label);
        return Labelled{nullptr, nullptr, made.error};
    }
    result.field = made.handle;
    return result;
}

// The bound hooks by control and identifier, for unbinding (MinGW's import
// library has no GetWindowSubclass).
std::map<std::pair<HWND, UINT_PTR>, Hook*> bound_hooks;

// On WM_NCDESTROY the hook is not called. The subclass is removed and the map entry erased before
// the hook is freed, so nothing points at it afterwards.
LRESULT CALLBACK subclass_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                    UINT_PTR id, DWORD_PTR reference) {
    auto* hook = reinterpret_cast<Hook*>(reference);
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, subclass_procedure, id);
        bound_hooks.erase({window, id});
        delete hook;
        return DefSubclassProc(window, message, wparam, lparam);
    }
    if (std::optional<LRESULT> result = (*hook)(window, message, wparam, lparam)) return *result;
    return DefSubclassProc(window, message, wparam, lparam);
}

}  // namespace

// Fails if the common controls cannot be started, or if class registration fails for any reason
// other than the class already existing.
bool start(HINSTANCE instance) {
    program_instance = instance;
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_TAB_CLASSES;
    if (!InitCommonControlsEx(&controls)) return false;

    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    info.lpfnWndProc = window_procedure;
    info.hInstance = instance;
    info.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    info.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    info.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    info.lpszClassName = window_class;
    ATOM atom = RegisterClassExW(&info);
    if (atom != 0) {
        class_atom = atom;
        return true;
    }
    if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // Registered by an earlier start in this process (the tests start often);
    // GetClassInfoExW gives the class's atom.
    class_atom = static_cast<ATOM>(GetClassInfoExW(instance, window_class, &info));
    return class_atom != 0;
}

bool set_font_family(std::string_view family) {
    // Cached fonts of the old family are dropped. The result tells whether a font can be made at
    // the system DPI.
    delete_fonts();
    font_family = to_wide(family);
    return font_for(nullptr) != nullptr;
}

Made create_window(WindowArgs args) {
    std::wstring caption = to_wide(args.title);
    // Owned by the window once it is created; if creation fails it is freed here.
    auto* data = new WindowData{std::move(args.handler), args.grid, {}, {}, false};
    DWORD style = args.main_style ? WS_OVERLAPPEDWINDOW : (WS_CAPTION | WS_SYSMENU);
    SetLastError(0);
    HWND window = CreateWindowExW(0, window_class, caption.c_str(), style, 300, 300, args.width,
                                  args.height, args.owner, nullptr, program_instance, data);
    if (window == nullptr) {
        std::string error = last_error_text();
        delete data;
        return Made{nullptr, error};
    }
    // The window is made first at the given size because its DPI is known only then; 400 by 300 at
    // 144 DPI becomes 600 by 450, and then it is centred.
    SetWindowPos(window, nullptr, 0, 0, scaled(window, args.width), scaled(window, args.height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    centre_on_nearest_monitor(window);
    return Made{window, {}};
}

Made create_button(const ButtonArgs& args) {
    DWORD style = BS_PUSHBUTTON | WS_TABSTOP | (args.visible ? WS_VISIBLE : 0);
    return create_child({args.parent, WC_BUTTONW, args.caption, style, 0, args.place});
}

Made create_check_box(const CheckBoxArgs& args) {
    return create_child({args.parent, WC_BUTTONW, args.caption,
                         BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, args.place});
}

Made create_radio(const RadioArgs& args) {
    // Radios get no WS_TABSTOP here. WS_GROUP on the first one starts a new group for arrow keys.
    DWORD style = BS_AUTORADIOBUTTON | WS_VISIBLE | (args.first_of_group ? WS_GROUP : 0);
    return create_child({args.parent, WC_BUTTONW, args.caption, style, 0, args.place});
}

Made create_group_box(const GroupBoxArgs& args) {
    // WS_GROUP ends the group of the controls before the box.
    return create_child({args.parent, WC_BUTTONW, args.caption, BS_GROUPBOX | WS_GROUP | WS_VISIBLE,
                         0, args.place});
}

Made create_label(const LabelArgs& args) {
    Made made = create_child(
        {args.parent, WC_STATICW, args.caption, SS_LEFT | SS_NOPREFIX | WS_VISIBLE, 0, args.place});
    if (made.ok() && args.access_key) enable_label_mnemonic(made.handle);
    return made;
}

Labelled create_edit(const EditArgs& args) {
    DWORD style = WS_VISIBLE | WS_TABSTOP;
    switch (args.kind) {
        case EditKind::line:
        case EditKind::read_only_line:
            style |= ES_AUTOHSCROLL;
            break;
        case EditKind::box:
        case EditKind::read_only_box:
            style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
            if (args.vertical_scroll) style |= WS_VSCROLL;
            break;
    }
    if (args.kind == EditKind::read_only_line || args.kind == EditKind::read_only_box) {
        style |= ES_READONLY;
    }
    Labelled made =
        labelled_field(args.parent, args.label, args.label_place, true,
                       {args.parent, WC_EDITW, "", style, WS_EX_CLIENTEDGE, args.place});
    if (!made.ok()) return made;
    // A limit of 0 leaves the edit control's default limit in place.
    if (args.limit > 0) SendMessageW(made.field, EM_SETLIMITTEXT, args.limit, 0);
    // The Secret value is stored as a number in the window property, and secret_of maps it back.
    if (args.secret != Secret::none) {
        SetPropW(made.field, secret_property,
                 reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(args.secret)));
    }
    return made;
}

Labelled create_list(const ListArgs& args) {
    // LBS_NOTIFY makes selection changes reach the parent; LBS_NOINTEGRALHEIGHT lets the grid give
    // any height.
    DWORD style = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    return labelled_field(args.parent, args.label, args.label_place, true,
                          {args.parent, WC_LISTBOXW, "", style, WS_EX_CLIENTEDGE, args.place});
}

Labelled create_drop_down(const DropDownArgs& args) {
    DWORD style = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    Labelled made = labelled_field(args.parent, args.label, args.label_place, args.label_access_key,
                                   {args.parent, WC_COMBOBOXW, "", style, 0, args.place});
    if (!made.ok()) return made;
    for (const std::string& item : args.items) {
        SendMessageW(made.field, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(to_wide(item).c_str()));
    }
    // The first item starts selected when there are any items.
    if (!args.items.empty()) SendMessageW(made.field, CB_SETCURSEL, 0, 0);
    return made;
}

TabStrip create_tab_strip(const TabStripArgs& args) {
    TabStrip result;
    Made strip = create_child({args.parent, WC_TABCONTROLW, "",
                               WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, args.place});
    if (!strip.ok()) {
        result.error = strip.error;
        return result;
    }
    TabPages tabs{strip.handle, {}};
    for (size_t i = 0; i < args.pages.size(); ++i) {
        std::wstring name = to_wide(args.pages[i]);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = name.data();
        SendMessageW(strip.handle, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
        // Each page is a window of this class, marked as a page and laid out with page_grid. Its
        // parent is args.parent, not the strip, and only the first page starts visible.
        auto* data = new WindowData{nullptr, args.page_grid, {}, {}, true};
        SetLastError(0);
        // WS_EX_CONTROLPARENT lets Tab and access keys reach the controls on the page.
        HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, window_class, name.c_str(),
                                    WS_CHILD | (i == 0 ? WS_VISIBLE : 0), 0, 0, 0, 0, args.parent,
                                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(take_id())),
                                    program_instance, data);
        if (page == nullptr) {
            result.error = last_error_text();
            delete data;
            // On failure the pages made so far and the strip are destroyed, and the strip's grid
            // cell is removed from the parent.
            for (HWND made : tabs.pages) DestroyWindow(made);
            DestroyWindow(strip.handle);
            if (WindowData* parent = data_of(args.parent)) {
                std::erase_if(parent->cells,
                              [&](const auto& cell) { return cell.first == strip.handle; });
            }
            return result;
        }
        tabs.pages.push_back(page);
    }
    // Recorded on the parent so that lay_out places the pages and WM_NOTIFY switches them.
    if (WindowData* parent = data_of(args.parent)) parent->strips.push_back(tabs);
    result.strip = tabs.strip;
    result.pages = tabs.pages;
    return result;
}

void select(const TabStrip& strip, size_t page) {
    SendMessageW(strip.strip, TCM_SETCURSEL, page, 0);
    show_selected_page(TabPages{strip.strip, strip.pages});
}

// Item IDs come from the same counter as control IDs, and item_ids[m][i] is the ID of item i in
// menu m.
MenuBar create_menu_bar(HWND window, const std::vector<MenuArgs>& menus) {
    MenuBar result;
    HMENU bar = CreateMenu();
    if (bar == nullptr) {
        result.error = last_error_text();
        return result;
    }
    for (const MenuArgs& menu : menus) {
        HMENU popup = CreatePopupMenu();
        if (popup == nullptr ||
            !AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup),
                         to_wide(menu.caption).c_str())) {
            result.error = last_error_text();
            // A popup not yet attached is destroyed on its own; DestroyMenu on the bar also
            // destroys the popups already attached to it.
            if (popup != nullptr) DestroyMenu(popup);
            DestroyMenu(bar);
            return MenuBar{nullptr, {}, {}, result.error};
        }
        std::vector<UINT> ids;
        for (const std::string& item : menu.items) {
            UINT id = take_id();
            if (!AppendMenuW(popup, MF_STRING, id, to_wide(item).c_str())) {
                result.error = last_error_text();
                DestroyMenu(bar);
                return MenuBar{nullptr, {}, {}, result.error};
            }
            ids.push_back(id);
        }
        result.menus.push_back(popup);
        result.item_ids.push_back(std::move(ids));
    }
    if (!SetMenu(window, bar)) {
        result.error = last_error_text();
        DestroyMenu(bar);
        return MenuBar{nullptr, {}, {}, result.error};
    }
    result.bar = bar;
    return result;
}

void enable_label_mnemonic(HWND label) {
    LONG style = GetWindowLongW(label, GWL_STYLE);
    SetWindowLongW(label, GWL_STYLE, style & ~static_cast<LONG>(SS_NOPREFIX));
    InvalidateRect(label, nullptr, TRUE);
}

void add_window_style(HWND control, LONG bits) {
    SetWindowLongW(control, GWL_STYLE, GetWindowLongW(control, GWL_STYLE) | bits);
}

// A missing property, or any value other than the two known secrets, gives Secret::none.
Secret secret_of(HWND control) {
    auto value = reinterpret_cast<UINT_PTR>(GetPropW(control, secret_property));
    switch (value) {
        case static_cast<UINT_PTR>(Secret::usda_key):
            return Secret::usda_key;
        case static_cast<UINT_PTR>(Secret::email):
            return Secret::email;
        default:
            return Secret::none;
    }
}

namespace {
// The control that restore_focus last focused during the current message; cleared before each
// message and by set_text on that control.
thread_local HWND restored_focus = nullptr;

// The control noted as holding an answer the user has not reached yet.
thread_local HWND unheard_control = nullptr;
// Counts the notes, so that the loop can tell a mark made by the message it
// handled from an older one.
thread_local unsigned unheard_notes = 0;

struct DeferredRestore {
    HWND window;
    // Called only when the restore happens, so it gives the control remembered at that moment.
    std::function<HWND()> remembered;
};
// Root windows whose focus restore is held back, one entry for each live DeferredReturn.
thread_local std::vector<HWND> deferring_windows;
thread_local std::vector<DeferredRestore> deferred_restores;

HWND root_of(HWND window) {
    HWND root = window != nullptr ? GetAncestor(window, GA_ROOT) : nullptr;
    return root != nullptr ? root : window;
}

// A key or a mouse button: what a user moves the focus with.
bool is_user_input(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && message != WM_MOUSEMOVE);
}
}  // namespace

// Keyed by the root window, so a control or page in the window defers the whole window.
DeferredReturn::DeferredReturn(HWND window) : window_(root_of(window)) {
    deferring_windows.push_back(window_);
}

DeferredReturn::~DeferredReturn() {
    // Only the last matching entry is removed, so nested scopes on the same window each take back
    // their own entry.
    auto found = std::find(deferring_windows.rbegin(), deferring_windows.rend(), window_);
    if (found != deferring_windows.rend()) deferring_windows.erase(std::next(found).base());
}

bool return_deferred(HWND window) {
    return window != nullptr && std::find(deferring_windows.begin(), deferring_windows.end(),
                                          root_of(window)) != deferring_windows.end();
}

// Only one restore per window is kept; a newer one replaces the older.
void defer_restore(HWND window, std::function<HWND()> remembered) {
    std::erase_if(deferred_restores,
                  [window](const DeferredRestore& each) { return each.window == window; });
    deferred_restores.push_back({window, std::move(remembered)});
}

void settle_focus() {
    if (deferred_restores.empty()) return;
    std::vector<DeferredRestore> ready;
    // Restores for windows still deferred stay in the list; the rest are taken out before any of
    // them run.
    std::erase_if(deferred_restores, [&ready](DeferredRestore& each) {
        if (return_deferred(each.window)) return false;
        ready.push_back(std::move(each));
        return true;
    });
    for (DeferredRestore& each : ready) {
        // Moved on meanwhile (another control, another window): nothing to do.
        if (GetFocus() == each.window && IsWindowVisible(each.window)) {
            restore_focus(each.remembered());
        }
    }
}

void settle_focus_before_box(HWND window) {
    HWND root = root_of(window);
    // Acts only when the window itself has the focus and no control in it does.
    if (root == nullptr || GetFocus() != root) return;
    auto deferred =
        std::find_if(deferred_restores.begin(), deferred_restores.end(),
                     [root](const DeferredRestore& each) { return each.window == root; });
    if (deferred != deferred_restores.end()) {
        HWND remembered = deferred->remembered();
        deferred_restores.erase(deferred);
        // An answer not heard yet is heard after the box, not cut off by it.
        if (!unheard(remembered)) restore_focus(remembered);
    }
    // No remembered control to give, or only an answer not heard yet: the
    // first control the keyboard reaches.
    if (GetFocus() == root) {
        if (HWND first = GetNextDlgTabItem(root, nullptr, FALSE)) SetFocus(first);
    }
}

void note_unheard(HWND control) {
    unheard_control = control;
    ++unheard_notes;
}

// A null control never counts as unheard.
bool unheard(HWND control) {
    return control != nullptr && control == unheard_control;
}

void forget_unheard(HWND control) {
    if (control == unheard_control) unheard_control = nullptr;
}

void set_text(HWND control, std::string_view utf8) {
    // New text clears the restored mark for that control, so take_focus_restored no longer reports
    // it.
    if (control == restored_focus) restored_focus = nullptr;
    SetWindowTextW(control, to_wide(utf8).c_str());
}

void restore_focus(HWND control) {
    if (control == nullptr || !IsWindow(control)) return;
    SetFocus(control);
    // The mark is set only if SetFocus actually landed there.
    if (GetFocus() != control) return;
    restored_focus = control;
    forget_unheard(control);
}

// Answers true once for the control restore_focus focused during this message, then clears the
// mark.
bool take_focus_restored(HWND control) {
    if (control == nullptr || control != restored_focus) return false;
    restored_focus = nullptr;
    return true;
}

int scaled(HWND window, int length) {
    // Lengths are given at 96 DPI, so 8 at 144 DPI becomes 12.
    return MulDiv(length, static_cast<int>(dpi_of(window)), USER_DEFAULT_SCREEN_DPI);
}

void apply_grid(HWND window) {
    if (WindowData* data = data_of(window)) lay_out(window, *data);
}

bool bind_hook(HWND control, UINT_PTR id, Hook hook) {
    auto* stored = new Hook(std::move(hook));
    // Binding the same identifier again replaces the hook in place.
    if (!SetWindowSubclass(control, subclass_procedure, id, reinterpret_cast<DWORD_PTR>(stored))) {
        delete stored;
        return false;
    }
    // The map's old hook for this control and id is freed after the subclass points at the new
    // one.
    Hook*& slot = bound_hooks[{control, id}];
    delete slot;
    slot = stored;
    return true;
}

void unbind_hook(HWND control, UINT_PTR id) {
    auto found = bound_hooks.find({control, id});
    if (found == bound_hooks.end()) return;
    RemoveWindowSubclass(control, subclass_procedure, id);
    delete found->second;
    bound_hooks.erase(found);
}

// Records the pair only when binding succeeds, so unbind_all touches only hooks that were bound.
bool HookBindings::bind(HWND control, UINT_PTR id, Hook hook) {
    if (!bind_hook(control, id, std::move(hook))) return false;
    bound_.emplace_back(control, id);
    return true;
}

void HookBindings::unbind_all() {
    for (const auto& [control, id] : bound_) {
        // Windows already destroyed are skipped; their hooks were freed at WM_NCDESTROY.
        if (IsWindow(control)) unbind_hook(control, id);
    }
    bound_.clear();
}

void process_message(const MSG& message) {
    restored_focus = nullptr;
    HWND focus_before = GetFocus();
    unsigned notes_before = unheard_notes;
    HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    // IsDialogMessageW takes a non-const MSG, so a copy is passed.
    MSG copy = message;
    // The root window gets Tab, Enter, Escape and access keys first; other messages are translated
    // and dispatched.
    if (root == nullptr || !IsDialogMessageW(root, &copy)) {
        TranslateMessage(&copy);
        DispatchMessageW(&copy);
    }
    // The user moved the focus in the window of an answer not heard yet
    // (one put there before this message): they reached it, or chose to go
    // elsewhere, and the window remembers where they are.
    if (unheard_control != nullptr && unheard_notes == notes_before &&
        is_user_input(message.message)) {
        HWND focus = GetFocus();
        if (focus != focus_before && focus != nullptr && IsChild(root_of(unheard_control), focus)) {
            unheard_control = nullptr;
        }
    }
    // Deferred restores run after each message, once the DeferredReturn scopes it opened have
    // closed.
    settle_focus();
}

int run_message_loop() {
    MSG message{};
    for (;;) {
        // Start-up's flows run before the first message.
        settle_focus();
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // GetMessageW gives 0 for WM_QUIT, whose wParam is the exit code, and -1 on failure, which
        // becomes 1.
        if (got == 0) return static_cast<int>(message.wParam);
        if (got == -1) return 1;
        process_message(message);
    }
}

void stop() {
    // Frees the cached fonts.
    delete_fonts();
}

}  // namespace tavelin::gui

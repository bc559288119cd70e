// Owners for Windows handles: each closes its handle once, when it goes out
// of scope, so no path through the code can forget one or close one twice.
#pragma once

#include <windows.h>

#include <utility>

namespace tavelin::platform::win32 {

// Kind says what "no handle" is and how one is closed.
template <typename Kind>
class Owner {
public:
    using Raw = typename Kind::Raw;

    Owner() = default;
    explicit Owner(Raw raw) : raw_(raw) {}
    ~Owner() { reset(); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    Owner(Owner&& other) noexcept : raw_(other.release()) {}
    Owner& operator=(Owner&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    bool valid() const { return Kind::valid(raw_); }
    Raw get() const { return raw_; }

    // Hands the handle over; the owner then holds none.
    Raw release() { return std::exchange(raw_, Kind::none()); }

    // Closes the handle held (if any) and takes `raw` instead.
    void reset(Raw raw = Kind::none()) {
        Raw old = std::exchange(raw_, raw);
        if (Kind::valid(old)) (void)Kind::close(old);  // nothing to tell in a destructor
    }

    // Closes now, so that a failing close can be reported; true when there
    // was nothing to close.
    [[nodiscard]] bool close() {
        Raw old = release();
        return !Kind::valid(old) || Kind::close(old);
    }

private:
    Raw raw_ = Kind::none();
};

struct KernelKind {
    using Raw = HANDLE;
    static Raw none() { return nullptr; }
    // Some calls fail with null, others with INVALID_HANDLE_VALUE.
    static bool valid(Raw raw) { return raw != nullptr && raw != INVALID_HANDLE_VALUE; }
    static bool close(Raw raw) { return CloseHandle(raw) != 0; }
};

struct FindKind {
    using Raw = HANDLE;
    static Raw none() { return INVALID_HANDLE_VALUE; }
    static bool valid(Raw raw) { return raw != nullptr && raw != INVALID_HANDLE_VALUE; }
    static bool close(Raw raw) { return FindClose(raw) != 0; }
};

template <typename Object>
struct GdiKind {
    using Raw = Object;
    static Raw none() { return nullptr; }
    static bool valid(Raw raw) { return raw != nullptr; }
    static bool close(Raw raw) { return DeleteObject(raw) != 0; }
};

// Only for icons the program made or copied; shared icons (LoadIcon) are
// never destroyed.
struct IconKind {
    using Raw = HICON;
    static Raw none() { return nullptr; }
    static bool valid(Raw raw) { return raw != nullptr; }
    static bool close(Raw raw) { return DestroyIcon(raw) != 0; }
};

// A menu given to a window is destroyed with it; release() it then.
struct MenuKind {
    using Raw = HMENU;
    static Raw none() { return nullptr; }
    static bool valid(Raw raw) { return raw != nullptr; }
    static bool close(Raw raw) { return DestroyMenu(raw) != 0; }
};

// Files, processes, events, mutexes: CloseHandle.
using Handle = Owner<KernelKind>;
// FindFirstFileW's search handle: FindClose.
using FindHandle = Owner<FindKind>;
// Fonts, brushes, pens, bitmaps: DeleteObject.
using Font = Owner<GdiKind<HFONT>>;
using GdiObject = Owner<GdiKind<HGDIOBJ>>;
using Icon = Owner<IconKind>;
using Menu = Owner<MenuKind>;

}  // namespace tavelin::platform::win32

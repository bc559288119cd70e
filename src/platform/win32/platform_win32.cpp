// The Windows system layer: the real calls the program makes.
// wincred.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/native.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide_text.h"

namespace tavelin::platform {

namespace {

using win32::FindHandle;
using win32::Handle;

OsError last_error() {
    return make_os_error(last_os_error());
}

// Data files may be open in another program (an editor, a backup tool);
// sharing everything lets both go on.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

constexpr DWORD chunk_size = 1u << 20;

}  // namespace

namespace native {

LocalTime local_time() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

namespace {

// FILETIME counts 100-nanosecond steps from 1601-01-01 UTC.
constexpr int64_t filetime_1970 = 116444736000000000;
constexpr int64_t filetime_per_second = 10000000;

int64_t seconds_since_1970(FILETIME time) {
    const auto ticks = static_cast<int64_t>(
        (static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime) & INT64_MAX);
    const int64_t since = ticks - filetime_1970;
    // Rounded down, also before 1970.
    return since >= 0 ? since / filetime_per_second
                      : -((-since + filetime_per_second - 1) / filetime_per_second);
}

// What the path leads to, links followed; false when it cannot be opened.
bool followed_information(const std::filesystem::path& path, BY_HANDLE_FILE_INFORMATION& info) {
    if (path.empty()) return false;
    // No access is asked for, so a file another program holds still answers;
    // backup semantics let a folder be opened.
    Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.valid() && GetFileInformationByHandle(file.get(), &info) != 0;
}

}  // namespace

int64_t utc_seconds() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return seconds_since_1970(now);
}

std::optional<ZoneRule> zone_rule_for_year(int year) {
    if (year < 0 || year > 0xFFFF) return std::nullopt;
    TIME_ZONE_INFORMATION zone{};
    if (!GetTimeZoneInformationForYear(static_cast<USHORT>(year), nullptr, &zone))
        return std::nullopt;
    const SYSTEMTIME& start = zone.DaylightDate;
    ZoneRule rule;
    rule.daylight_date = RuleTime{start.wYear, start.wMonth, start.wDayOfWeek,
                                  start.wDay,  start.wHour,  start.wMinute};
    rule.standard_bias = zone.StandardBias;
    rule.daylight_bias = zone.DaylightBias;
    return rule;
}

std::optional<std::string> environment_variable(std::string_view name) {
    std::wstring wide_name = win32::to_wide(name);
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                            static_cast<DWORD>(value.size()));
        if (got == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (got < value.size()) {
            value.resize(got);
            return win32::to_utf8(value);
        }
        value.resize(got);  // too small: `got` is the size needed with the zero
    }
}

std::string os_message(uint32_t code) {
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) return "Unknown error";
    std::wstring message(buffer, length);
    LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L' ' || message.back() == L'\t')) {
        message.pop_back();
    }
    return win32::to_utf8(message);
}

// ---- Credential store ------------------------------------------------------
// A generic credential for this machine's user. The blob holds the secret's
// UTF-8 bytes as given, with no terminating zero; the reader hands them back
// unchanged.

bool has_credential_store() {
    return true;
}

CredentialRead credential_read(std::string_view target) {
    std::wstring wide_target = win32::to_wide(target);
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(wide_target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        DWORD code = GetLastError();
        if (code == ERROR_NOT_FOUND) return {};
        return CredentialRead{std::nullopt, make_os_error(code)};
    }
    std::string secret(reinterpret_cast<const char*>(credential->CredentialBlob),
                       credential->CredentialBlobSize);
    CredFree(credential);
    return CredentialRead{std::move(secret), std::nullopt};
}

std::optional<OsError> credential_write(std::string_view target, std::string_view user_name,
                                        std::string_view secret) {
    std::wstring wide_target = win32::to_wide(target);
    std::wstring wide_user = win32::to_wide(user_name);
    std::string blob(secret);
    CREDENTIALW credential{};
    credential.Flags = 0;
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = wide_target.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = blob.empty() ? nullptr : reinterpret_cast<BYTE*>(blob.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    credential.UserName = wide_user.data();
    bool written = CredWriteW(&credential, 0) != 0;
    DWORD code = GetLastError();
    SecureZeroMemory(blob.data(), blob.size());
    if (!written) return make_os_error(code);
    return std::nullopt;
}

std::optional<OsError> credential_delete(std::string_view target) {
    std::wstring wide_target = win32::to_wide(target);
    if (CredDeleteW(wide_target.c_str(), CRED_TYPE_GENERIC, 0)) return std::nullopt;
    DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return std::nullopt;
    return make_os_error(code);
}

}  // namespace native

uint32_t process_id() {
    return GetCurrentProcessId();
}

uint32_t last_os_error() {
    return GetLastError();
}

bool is_not_found(uint32_t code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool is_already_there(uint32_t code) {
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

// ---- Files -----------------------------------------------------------------

std::optional<OsError> read_file(const std::filesystem::path& path, std::string& out) {
    out.clear();
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return last_error();
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
        out.reserve(static_cast<size_t>(size.QuadPart));
    }
    std::string chunk(chunk_size, '\0');
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), chunk.data(), chunk_size, &got, nullptr)) {
            out.clear();
            return last_error();
        }
        if (got == 0) return std::nullopt;
        out.append(chunk.data(), got);
    }
}

namespace {

// Cuts a file back to `size` through a handle of its own: an append handle
// may only add at the end.
std::optional<OsError> cut_to(const std::filesystem::path& path, uint64_t size) {
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return last_error();
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get()) ||
        !FlushFileBuffers(file.get())) {
        return last_error();
    }
    return std::nullopt;
}

}  // namespace

namespace native {

std::optional<OsError> write_file(const std::filesystem::path& path, std::string_view bytes,
                                  WriteMode mode, bool flush) {
    DWORD disposition = CREATE_ALWAYS;
    // FILE_APPEND_DATA without FILE_WRITE_DATA makes the system put every
    // write at the end of the file, even while another process appends too;
    // a seek to the end first would let the two overwrite each other.
    // (FILE_READ_DATA is there for the lock below.)
    DWORD access = GENERIC_WRITE;
    if (mode == WriteMode::append) {
        disposition = OPEN_ALWAYS;
        access = FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    } else if (mode == WriteMode::create_new) {
        disposition = CREATE_NEW;
    }
    Handle file(CreateFileW(path.c_str(), access, share_all, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return last_error();
    // Appenders also take turns, holding a lock on one byte far past any
    // data (so readers are never held up): a failed append's take-back then
    // cannot cut off another's, and systems that place appends at the end
    // only by looking up the size first cannot interleave them.
    OVERLAPPED far_byte{};
    far_byte.Offset = 0xFFFFFFFEu;
    far_byte.OffsetHigh = 0x7FFFFFFFu;
    const bool locked = mode == WriteMode::append &&
                        LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &far_byte);
    LARGE_INTEGER original_size{};
    if (mode == WriteMode::append) {
        if (auto code = failing_step(WriteStep::size)) return make_os_error(*code);
        if (!GetFileSizeEx(file.get(), &original_size)) return last_error();
    }
    auto unlock = [&] {
        if (locked) UnlockFileEx(file.get(), 0, 1, 0, &far_byte);
    };
    // A write that fails part-way is taken back, so an append is all or nothing.
    auto fail = [&](OsError error) {
        if (mode == WriteMode::append) {
            (void)cut_to(path, static_cast<uint64_t>(original_size.QuadPart));
        }
        unlock();
        (void)file.close();  // the write's failure is the one to report
        if (mode == WriteMode::create_new) DeleteFileW(path.c_str());
        return error;
    };
    if (auto code = failing_step(WriteStep::write)) return fail(make_os_error(*code));
    // One write for the whole block where it fits, so that another process's
    // append cannot land in the middle of it.
    constexpr size_t largest_write = 0xFFFF0000u;
    while (!bytes.empty()) {
        DWORD wanted = static_cast<DWORD>(std::min(bytes.size(), largest_write));
        DWORD wrote = 0;
        if (!WriteFile(file.get(), bytes.data(), wanted, &wrote, nullptr)) {
            return fail(last_error());
        }
        bytes.remove_prefix(wrote);
    }
    if (flush) {
        if (!FlushFileBuffers(file.get())) return fail(last_error());
        if (auto code = failing_step(WriteStep::flush)) return fail(make_os_error(*code));
    }
    unlock();
    const bool closed = file.close();
    return close_outcome(closed, closed ? 0 : last_os_error(), flush);
}

}  // namespace native

std::optional<OsError> file_size(const std::filesystem::path& path, uint64_t& size) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return last_error();
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return std::nullopt;
}

std::optional<OsError> cut_file(const std::filesystem::path& path, uint64_t size) {
    return cut_to(path, size);
}

// ---- Held files --------------------------------------------------------------
// Opened without sharing, so that nobody else can open the file until it is
// let go; removal marks the open file for deletion.

void HeldFile::release() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

std::optional<OsError> HeldFile::read(std::string& out) const {
    out.clear();
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(file, zero, nullptr, FILE_BEGIN)) return last_error();
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            out.clear();
            return last_error();
        }
        if (got == 0) return std::nullopt;
        out.append(buffer, got);
    }
}

std::optional<OsError> HeldFile::replace(std::string_view bytes) const {
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
        return last_error();
    }
    while (!bytes.empty()) {
        DWORD wrote = 0;
        DWORD wanted = static_cast<DWORD>(std::min<size_t>(bytes.size(), chunk_size));
        if (!WriteFile(file, bytes.data(), wanted, &wrote, nullptr)) return last_error();
        bytes.remove_prefix(wrote);
    }
    if (!FlushFileBuffers(file)) return last_error();
    return std::nullopt;
}

std::optional<OsError> HeldFile::remove() {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    std::optional<OsError> error;
    if (!SetFileInformationByHandle(reinterpret_cast<HANDLE>(handle_), FileDispositionInfo,
                                    &disposition, sizeof disposition)) {
        error = last_error();
    }
    release();
    return error;
}

namespace {

// What makes an entry something other than a plain file of its own: a link
// (or another name surrogate), a folder, or a file that cannot be written.
constexpr DWORD not_plain_attributes =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;

}  // namespace

std::optional<OsError> hold_file(const std::filesystem::path& path, bool create, HeldFile& held,
                                 int longest_wait_ms) {
    held = HeldFile();
    native::HoldWait wait(longest_wait_ms);
    for (;;) {
        // A link is opened itself, never what it leads to.
        Handle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                create ? OPEN_ALWAYS : OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (file.valid()) {
            BY_HANDLE_FILE_INFORMATION info{};
            if (!GetFileInformationByHandle(file.get(), &info)) return last_error();
            // A second name would make emptying this file empty another.
            if (info.nNumberOfLinks != 1 ||
                (info.dwFileAttributes &
                 (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
                return make_os_error(not_a_plain_file);
            }
            held.handle_ = reinterpret_cast<intptr_t>(file.release());
            held.path_ = path;
            return std::nullopt;
        }
        DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(path.c_str());
        const bool there = attributes != INVALID_FILE_ATTRIBUTES;
        if (there && (attributes & not_plain_attributes)) return make_os_error(not_a_plain_file);
        // Held elsewhere, or removed by its holder and not yet gone.
        bool busy = code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED;
        if (!busy) {
            if (there && !is_not_found(code)) return make_os_error(not_a_plain_file);
            return make_os_error(code);
        }
        if (!wait.pause_before_next_try()) {
            return make_os_error(held_by_another_copy);
        }
    }
}

std::optional<OsError> rename_replace(const std::filesystem::path& from,
                                      const std::filesystem::path& to) {
    // While another process reads the target (another copy loading its
    // settings, say) the system may refuse to replace it; the read is over
    // in a moment, so the rename is tried again for a while. A target that
    // can never be replaced (a folder, a read-only file) is refused at once.
    // The while is real time: a Sleep lasts to the timer's next tick, and no
    // test stands in for this one.
    constexpr DWORD pause_ms = 20;
    constexpr auto longest_wait = std::chrono::milliseconds(2000);
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return std::nullopt;
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(to.c_str());
        const bool in_use = (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) &&
                            attributes != INVALID_FILE_ATTRIBUTES &&
                            !(attributes & not_plain_attributes);
        if (!in_use || std::chrono::steady_clock::now() - started >= longest_wait) {
            return make_os_error(code);
        }
        Sleep(pause_ms);
    }
}

std::optional<OsError> remove_file(const std::filesystem::path& path) {
    if (!DeleteFileW(path.c_str())) return last_error();
    return std::nullopt;
}

// ---- Program file and folders ----------------------------------------------

std::optional<std::filesystem::path> program_file_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD got = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0) return std::nullopt;
        if (got < buffer.size()) {
            buffer.resize(got);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= 32768) return std::nullopt;  // longer than any path can be
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<OsError> set_current_folder(const std::filesystem::path& folder) {
    if (!SetCurrentDirectoryW(folder.c_str())) return last_error();
    return std::nullopt;
}

EntryKind entry_kind(const std::filesystem::path& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Name surrogates (symbolic links, junctions and their kin) lead
        // elsewhere; other reparse points (cloud placeholders, deduplicated
        // files) are ordinary entries.
        WIN32_FIND_DATAW found{};
        FindHandle search(FindFirstFileW(path.c_str(), &found));
        if (search.valid() && IsReparseTagNameSurrogate(found.dwReserved0)) {
            return EntryKind::link;
        }
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::folder : EntryKind::file;
}

std::optional<OsError> create_folder(const std::filesystem::path& path) {
    if (!CreateDirectoryW(path.c_str(), nullptr)) return last_error();
    return std::nullopt;
}

std::optional<OsError> list_folder(const std::filesystem::path& folder,
                                   std::vector<std::filesystem::path>& names) {
    names.clear();
    WIN32_FIND_DATAW found{};
    FindHandle search(FindFirstFileW((folder / L"*").c_str(), &found));
    if (!search.valid()) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return std::nullopt;  // an empty drive root
        return make_os_error(code);
    }
    do {
        std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") names.emplace_back(name);
    } while (FindNextFileW(search.get(), &found));
    DWORD code = GetLastError();
    search.reset();
    if (code != ERROR_NO_MORE_FILES) {
        names.clear();
        return make_os_error(code);
    }
    return std::nullopt;
}

bool is_regular_file_followed(const std::filesystem::path& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    return native::followed_information(path, info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<int64_t> modified_seconds(const std::filesystem::path& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!native::followed_information(path, info)) return std::nullopt;
    return native::seconds_since_1970(info.ftLastWriteTime);
}

std::optional<EntryDetails> entry_details(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt;
    // The entry itself, a link too; no access is asked for, so a file another
    // program holds still answers.
    Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    EntryDetails details;
    // Every reparse point counts as not plain: a cloud placeholder is no
    // file this program wrote either.
    details.plain_file =
        (info.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
    details.names = info.nNumberOfLinks;
    details.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    details.modified = native::seconds_since_1970(info.ftLastWriteTime);
    return details;
}

std::optional<OsError> rename_path(const std::filesystem::path& from,
                                   const std::filesystem::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), 0)) return last_error();
    return std::nullopt;
}

std::optional<OsError> remove_folder(const std::filesystem::path& path) {
    // A link to a file is removed as a file; a folder or a link to a folder
    // (junction or symbolic link) by RemoveDirectoryW, which leaves the
    // target alone.
    DWORD attributes = GetFileAttributesW(path.c_str());
    bool file_link = attributes != INVALID_FILE_ATTRIBUTES &&
                     (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                     !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    BOOL removed = file_link ? DeleteFileW(path.c_str()) : RemoveDirectoryW(path.c_str());
    if (!removed) return last_error();
    return std::nullopt;
}

// ---- Single instance -------------------------------------------------------

MutexClaim claim_named_mutex(std::string_view name) {
    std::wstring wide_name = win32::to_wide(name);
    Handle mutex(CreateMutexW(nullptr, FALSE, wide_name.c_str()));
    if (!mutex.valid()) return MutexClaim::failed;
    if (GetLastError() == ERROR_ALREADY_EXISTS) return MutexClaim::held_elsewhere;
    (void)mutex.release();  // the handle stays open for the process's life
    return MutexClaim::claimed;
}

std::optional<std::filesystem::path> resolved_path(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt;
    // Backup semantics let a folder be opened; no access is asked for, so a
    // file held by another program still resolves.
    Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return std::nullopt;
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length =
            GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(length);
    }
}

bool is_folder(const std::filesystem::path& path) {
    if (path.empty()) return false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    // A link: what it leads to decides.
    Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return false;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool has_file_information(const std::filesystem::path& path) {
    if (path.empty()) return false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
}

}  // namespace tavelin::platform

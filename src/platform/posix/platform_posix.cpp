// The native build's system layer: what the tests on Linux run against.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/native.h"

namespace tavelin::platform {

namespace native {

LocalTime local_time() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                     parts.tm_hour,        parts.tm_min,     parts.tm_sec > 59 ? 59 : parts.tm_sec};
}

int64_t utc_seconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec);
}

// The C library knows the zone's offsets but not its rule as a weekday
// count; the native build has no rule to give.
std::optional<ZoneRule> zone_rule_for_year(int) {
    return std::nullopt;
}

std::optional<std::string> environment_variable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string os_message(uint32_t code) {
    char buffer[256];
    // GNU strerror_r may return a static text instead of filling the buffer.
    return strerror_r(static_cast<int>(code), buffer, sizeof buffer);
}

bool has_credential_store() {
    return false;
}
CredentialRead credential_read(std::string_view) {
    return {};
}
std::optional<OsError> credential_write(std::string_view, std::string_view, std::string_view) {
    return std::nullopt;
}
std::optional<OsError> credential_delete(std::string_view) {
    return std::nullopt;
}

// There is no HTTPS client here: without the test seam every request fails
// as if no connection could be made.
std::optional<HttpsError> https_get(const HttpsRequest&, uint32_t&, const HttpsPieces&) {
    return HttpsError{HttpsPhase::connect, https_cannot_connect};
}

}  // namespace native

uint32_t process_id() {
    return static_cast<uint32_t>(::getpid());
}

uint32_t last_os_error() {
    return static_cast<uint32_t>(errno);
}

bool is_not_found(uint32_t code) {
    return code == ENOENT;
}

bool is_already_there(uint32_t code) {
    return code == EEXIST;
}

std::optional<OsError> read_file(const std::filesystem::path& path, std::string& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return make_os_error(last_os_error());
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return make_os_error(EISDIR);
    }
    if (info.st_size > 0) out.reserve(static_cast<size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            auto error = make_os_error(last_os_error());
            ::close(fd);
            out.clear();
            return error;
        }
        if (got == 0) break;
        out.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return std::nullopt;
}

namespace native {

std::optional<OsError> write_file(const std::filesystem::path& path, std::string_view bytes,
                                  WriteMode mode, bool flush) {
    int flags = O_WRONLY | O_CLOEXEC | O_CREAT;
    if (mode == WriteMode::truncate) flags |= O_TRUNC;
    if (mode == WriteMode::append) flags |= O_APPEND;
    if (mode == WriteMode::create_new) flags |= O_EXCL;
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return make_os_error(last_os_error());
    // The size before an append, when it can be read: without it a failed
    // append cannot be taken back, and cutting the file to a guess would
    // lose what was there.
    std::optional<off_t> original_size;
    if (mode == WriteMode::append && !failing_step(WriteStep::size)) {
        struct stat info {};
        if (::fstat(fd, &info) == 0) original_size = info.st_size;
    }
    // A write that fails part-way is taken back, so an append is all or nothing.
    auto fail = [&](uint32_t code) {
        if (original_size && ::ftruncate(fd, *original_size) == 0) ::fsync(fd);
        ::close(fd);
        if (mode == WriteMode::create_new) ::unlink(path.c_str());
        return make_os_error(code);
    };
    if (auto code = failing_step(WriteStep::write)) return fail(*code);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return fail(last_os_error());
        }
        done += static_cast<size_t>(wrote);
    }
    if (flush) {
        bool flushed = ::fsync(fd) == 0;
        if (!flushed) return fail(last_os_error());
        if (auto code = failing_step(WriteStep::flush)) return fail(*code);
    }
    const bool closed = ::close(fd) == 0;
    return close_outcome(closed, closed ? 0 : last_os_error(), flush);
}

}  // namespace native

std::optional<OsError> file_size(const std::filesystem::path& path, uint64_t& size) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return make_os_error(last_os_error());
    size = static_cast<uint64_t>(info.st_size);
    return std::nullopt;
}

std::optional<OsError> cut_file(const std::filesystem::path& path, uint64_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return make_os_error(last_os_error());
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || ::fsync(fd) != 0) {
        auto error = make_os_error(last_os_error());
        ::close(fd);
        return error;
    }
    ::close(fd);
    return std::nullopt;
}

// ---- Held files --------------------------------------------------------------
// flock() belongs to the open file, so two holders in one process exclude
// each other as two processes do.

void HeldFile::release() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

std::optional<OsError> HeldFile::read(std::string& out) const {
    out.clear();
    char buffer[4096];
    for (off_t at = 0;;) {
        ssize_t got = ::pread(static_cast<int>(handle_), buffer, sizeof buffer, at);
        if (got < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return make_os_error(last_os_error());
        }
        if (got == 0) return std::nullopt;
        out.append(buffer, static_cast<size_t>(got));
        at += got;
    }
}

std::optional<OsError> HeldFile::replace(std::string_view bytes) const {
    const int fd = static_cast<int>(handle_);
    if (::ftruncate(fd, 0) != 0) return make_os_error(last_os_error());
    for (size_t done = 0; done < bytes.size();) {
        ssize_t wrote =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return make_os_error(last_os_error());
        }
        done += static_cast<size_t>(wrote);
    }
    if (::fsync(fd) != 0) return make_os_error(last_os_error());
    return std::nullopt;
}

std::optional<OsError> HeldFile::remove() {
    std::optional<OsError> error;
    if (::unlink(path_.c_str()) != 0) error = make_os_error(last_os_error());
    release();
    return error;
}

namespace {

// A plain file with no other name; anything else may stand for another file
// that emptying this one would empty. One with no name left was removed by
// its holder meanwhile, which the check of the name below tells.
bool plain_file_of_its_own(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink <= 1;
}

// Whether the file at the name is still the one open (the holder before may
// have removed it while this one waited; then the name stands for another
// file, or for none).
bool name_still_leads_to(int fd, const std::filesystem::path& path) {
    if (overrides().held_name_moved && overrides().held_name_moved()) return false;
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

std::optional<OsError> hold_file(const std::filesystem::path& path, bool create, HeldFile& held,
                                 int longest_wait_ms) {
    held = HeldFile();
    // Links are never followed, so nothing but the file itself is opened.
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    native::HoldWait wait(longest_wait_ms);
    for (;;) {
        int fd = ::open(path.c_str(), flags, 0644);
        if (fd < 0) {
            uint32_t code = last_os_error();
            struct stat info {};
            if (!is_not_found(code) && ::lstat(path.c_str(), &info) == 0) {
                return make_os_error(not_a_plain_file);
            }
            return make_os_error(code);
        }
        if (!plain_file_of_its_own(fd)) {
            ::close(fd);
            return make_os_error(not_a_plain_file);
        }
        uint32_t code = EWOULDBLOCK;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (name_still_leads_to(fd, path)) {
                held.handle_ = fd;
                held.path_ = path;
                return std::nullopt;
            }
        } else {
            code = last_os_error();
        }
        ::close(fd);
        if (code != EWOULDBLOCK) return make_os_error(code);
        if (!wait.pause_before_next_try()) {
            return make_os_error(held_by_another_copy);
        }
    }
}

std::optional<OsError> rename_replace(const std::filesystem::path& from,
                                      const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return make_os_error(last_os_error());
    return std::nullopt;
}

std::optional<OsError> remove_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) return make_os_error(last_os_error());
    return std::nullopt;
}

MutexClaim claim_named_mutex(std::string_view name) {
    // One named lock file per user in the temporary folder, held open and
    // locked for the process's life.
    std::string file = "/tmp/";
    for (char c : name) file += (c == '/' || c == '\\') ? '_' : c;
    file += ".lock";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return MutexClaim::failed;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        ::close(fd);
        return MutexClaim::held_elsewhere;
    }
    return MutexClaim::claimed;  // fd stays open on purpose
}

// ---- Program file and folders ---------------------------------------------

std::optional<std::filesystem::path> program_file_path() {
    std::string buffer(4096, '\0');
    ssize_t got = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (got <= 0 || static_cast<size_t>(got) >= buffer.size()) return std::nullopt;
    buffer.resize(static_cast<size_t>(got));
    return std::filesystem::path(buffer);
}

std::optional<OsError> set_current_folder(const std::filesystem::path& folder) {
    if (::chdir(folder.c_str()) != 0) return make_os_error(last_os_error());
    return std::nullopt;
}

EntryKind entry_kind(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return EntryKind::missing;
    if (S_ISLNK(info.st_mode)) return EntryKind::link;
    if (S_ISDIR(info.st_mode)) return EntryKind::folder;
    return EntryKind::file;
}

std::optional<OsError> create_folder(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0755) != 0) return make_os_error(last_os_error());
    return std::nullopt;
}

std::optional<OsError> list_folder(const std::filesystem::path& folder,
                                   std::vector<std::filesystem::path>& names) {
    names.clear();
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return make_os_error(last_os_error());
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) break;
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.emplace_back(std::string(name));
    }
    int error = errno;
    ::closedir(listing);
    if (error != 0) {
        names.clear();
        return make_os_error(static_cast<uint32_t>(error));
    }
    return std::nullopt;
}

bool is_regular_file_followed(const std::filesystem::path& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<int64_t> modified_seconds(const std::filesystem::path& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    // tv_sec is already rounded down: the nanoseconds are never negative.
    return static_cast<int64_t>(info.st_mtim.tv_sec);
}

std::optional<EntryDetails> entry_details(const std::filesystem::path& path) {
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) return std::nullopt;
    EntryDetails details;
    details.plain_file = S_ISREG(info.st_mode);
    details.names = static_cast<uint32_t>(info.st_nlink);
    details.read_only = (info.st_mode & S_IWUSR) == 0;
    details.modified = static_cast<int64_t>(info.st_mtim.tv_sec);
    return details;
}

std::optional<OsError> rename_path(const std::filesystem::path& from,
                                   const std::filesystem::path& to) {
    // In one step, so that a name another process takes meanwhile is not
    // replaced either.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return std::nullopt;
    }
    // A file system or a kernel that cannot refuse by itself, or a sandbox
    // that forbids the call (EPERM): look first.
    if (errno != EINVAL && errno != ENOSYS && errno != EPERM) {
        return make_os_error(last_os_error());
    }
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) return make_os_error(EEXIST);
    if (std::rename(from.c_str(), to.c_str()) != 0) return make_os_error(last_os_error());
    return std::nullopt;
}

std::optional<OsError> remove_folder(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (::unlink(path.c_str()) != 0) return make_os_error(last_os_error());
        return std::nullopt;
    }
    if (::rmdir(path.c_str()) != 0) return make_os_error(last_os_error());
    return std::nullopt;
}

// ---- Crash handling and other copies ----------------------------------------

// Linux has no structured exceptions; C++ failures reach std::terminate.
void install_crash_handler(void (*)(const char*)) {}

// No windows here, so never another copy's window.
uintptr_t find_other_copy_window(std::string_view) {
    return 0;
}
WakeResult wake_window(uintptr_t, uint32_t) {
    return WakeResult::failed;
}

std::optional<std::filesystem::path> resolved_path(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::filesystem::path result(resolved);
    std::free(resolved);
    return result;
}

bool is_folder(const std::filesystem::path& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool has_file_information(const std::filesystem::path& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

}  // namespace tavelin::platform

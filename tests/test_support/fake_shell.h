// Shell services for tests: records every call and answers boxes from a
// script. A box nobody scripted fails the test and counts as not shown.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "bin/tavelin-window/logic/shell_services.h"

namespace tavelin::test {

// Implements every ShellServices call without touching the system. Each call is recorded in order
// as a Call, message boxes and file dialogs take their answers from FIFO queues, and the other
// calls return the public fields below. The constructor installs the object with set_services and
// the destructor sets null, so a second live instance would replace the first.
class FakeShell final : public shell::ShellServices {
public:
    // Text and caption are copied into strings because the string_view arguments need not outlive
    // the call.
    struct Box {
        shell::WindowHandle owner = 0;
        std::string text;
        std::string caption;
        unsigned flags = 0;
    };
    // what names the service; detail holds its arguments joined into one string.
    struct Call {
        std::string what;  // "open", "start_process", "set_run_value", ...
        std::string detail;
    };

    // Installs itself for its lifetime.
    FakeShell() { shell::set_services(this); }
    // Clears the installed pointer so that nothing calls this object after it is gone.
    ~FakeShell() override { shell::set_services(nullptr); }
    // A copy would clear the installed services in its destructor while the original still lives.
    FakeShell(const FakeShell&) = delete;
    FakeShell& operator=(const FakeShell&) = delete;

    // The answers the next boxes give, in order (shell::answer::...).
    void answer_boxes(std::initializer_list<int> answers) {
        // Appends, so answers can be scripted over several calls; message_box takes them from the
        // front.
        box_answers_.insert(box_answers_.end(), answers);
    }
    void answer_dialogs(std::initializer_list<std::optional<std::string>> answers) {
        dialog_answers_.insert(dialog_answers_.end(), answers);
    }

    const std::vector<Box>& boxes() const { return boxes_; }
    const std::vector<Call>& calls() const { return calls_; }
    std::optional<int> quit_code() const { return quit_code_; }

    // Records the box before checking the script, so an unscripted box still shows in boxes();
    // ADD_FAILURE does not stop the test, and shell::answer::failed is returned.
    int message_box(shell::WindowHandle owner, std::string_view text, std::string_view caption,
                    unsigned flags) override {
        boxes_.push_back(Box{owner, std::string(text), std::string(caption), flags});
        if (box_answers_.empty()) {
            ADD_FAILURE() << "unscripted box: " << text;
            return shell::answer::failed;
        }
        int answer = box_answers_.front();
        box_answers_.pop_front();
        return answer;
    }

    // All three file dialogs share one answer queue and record only their title; filters and the
    // default name are ignored.
    std::optional<std::string> choose_file(shell::WindowHandle, std::string_view title,
                                           const std::vector<shell::FileFilter>&) override {
        return dialog("choose_file", title);
    }
    std::optional<std::string> choose_folder(shell::WindowHandle, std::string_view title) override {
        return dialog("choose_folder", title);
    }
    std::optional<std::string> choose_save_file(shell::WindowHandle, std::string_view title,
                                                std::string_view,
                                                const std::vector<shell::FileFilter>&) override {
        return dialog("choose_save_file", title);
    }
    // Records the target, plus a space and the parameters when there are any.
    bool open(shell::WindowHandle, std::string_view target, std::string_view parameters) override {
        record("open", parameters.empty() ? std::string(target)
                                          : std::string(target) + " " + std::string(parameters));
        return open_works;
    }
    // Detail is "program arguments", with " in folder" added when a folder is given; process_error
    // is returned as set.
    std::optional<std::string> start_process(std::string_view program, std::string_view arguments,
                                             std::string_view folder = {}) override {
        std::string detail = std::string(program) + " " + std::string(arguments);
        if (!folder.empty()) detail += " in " + std::string(folder);
        record("start_process", detail);
        return process_error;
    }
    // run_value changes only when run_value_error is empty, so a scripted error leaves the earlier
    // value.
    std::optional<std::string> set_run_value(std::string_view command) override {
        record("set_run_value", command);
        if (!run_value_error) run_value = std::string(command);
        return run_value_error;
    }
    std::optional<std::string> remove_run_value() override {
        record("remove_run_value", "");
        if (!run_value_error) run_value.reset();
        return run_value_error;
    }
    // Only the tooltip is recorded; change_tray_icon adds the balloon title after a bar.
    bool show_tray_icon(const shell::TrayIcon& icon) override {
        record("show_tray_icon", icon.tooltip);
        return tray_works;
    }
    bool change_tray_icon(const shell::TrayIcon& icon) override {
        record("change_tray_icon", icon.tooltip + "|" + icon.balloon_title);
        return tray_works;
    }
    void remove_tray_icon(shell::WindowHandle) override { record("remove_tray_icon", ""); }
    // Timers never fire here; the id and period are recorded and success is always reported.
    bool set_timer(shell::WindowHandle, std::uintptr_t id, unsigned milliseconds) override {
        record("set_timer", std::to_string(id) + " " + std::to_string(milliseconds));
        return true;
    }
    void kill_timer(shell::WindowHandle, std::uintptr_t id) override {
        record("kill_timer", std::to_string(id));
    }
    // Only records and stores the code; nothing ends.
    void quit(int code) override {
        record("quit", std::to_string(code));
        quit_code_ = code;
    }

    // What the other services answer.
    bool open_works = true;
    bool tray_works = true;
    std::optional<std::string> process_error;
    std::optional<std::string> run_value_error;
    // The Run value as the calls left it, shared by every copy as Windows'
    // one is.
    std::optional<std::string> run_value;

private:
    // Every service funnels through here, so calls() keeps the exact order of use.
    void record(std::string_view what, std::string_view detail) {
        calls_.push_back(Call{std::string(what), std::string(detail)});
    }
    // Used by the three file dialogs; an unscripted one fails the test and returns an empty
    // optional.
    std::optional<std::string> dialog(std::string_view what, std::string_view title) {
        record(what, title);
        if (dialog_answers_.empty()) {
            ADD_FAILURE() << "unscripted dialog: " << title;
            return std::nullopt;
        }
        std::optional<std::string> answer = dialog_answers_.front();
        dialog_answers_.pop_front();
        return answer;
    }

    // Queues consumed from the front, one entry per box or dialog shown.
    std::deque<int> box_answers_;
    std::deque<std::optional<std::string>> dialog_answers_;
    std::vector<Box> boxes_;
    std::vector<Call> calls_;
    std::optional<int> quit_code_;
};

}  // namespace tavelin::test

// Stands in for the system's tar.exe in the updater's tests (Wine has none).
// It writes its arguments, one a line, to "tar arguments.txt" beside itself,
// then follows the archive given by "-xf ARCHIVE -C FOLDER", a text of
// lines:
//   file PATH<TAB>CONTENT    a file (parent folders made as needed)
//   folder PATH
//   link PATH<TAB>TARGET     a symbolic link (where the system allows one)
//   exit CODE                ends at once with that code
//   hang                     waits a minute (the caller should end it)
// PATH is relative to FOLDER with "/" between its parts.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) words.emplace_back(argv[i]);
    if (words.empty()) return 2;
    fs::path self(words.front());
    std::vector<std::string> arguments(words.begin() + 1, words.end());
    {
        std::ofstream record(self.parent_path() / "tar arguments.txt", std::ios::binary);
        for (const std::string& argument : arguments) record << argument << '\n';
    }
    if (arguments.size() != 4 || arguments[0] != "-xf" || arguments[2] != "-C") return 2;
    std::ifstream archive(arguments[1], std::ios::binary);
    if (!archive) return 1;
    fs::path destination(arguments[3]);
    std::string line;
    std::error_code error;
    while (std::getline(archive, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t space = line.find(' ');
        std::string word = line.substr(0, space);
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        size_t tab = rest.find('\t');
        fs::path path = destination / fs::path(rest.substr(0, tab));
        std::string value = tab == std::string::npos ? "" : rest.substr(tab + 1);
        if (word == "file") {
            fs::create_directories(path.parent_path(), error);
            std::ofstream(path, std::ios::binary) << value;
        } else if (word == "folder") {
            fs::create_directories(path, error);
        } else if (word == "link") {
            fs::create_directories(path.parent_path(), error);
            fs::create_symlink(fs::path(value), path, error);
            if (error) return 1;
        } else if (word == "exit") {
            return std::atoi(rest.c_str());
        } else if (word == "hang") {
            std::this_thread::sleep_for(std::chrono::minutes(1));
        } else if (!word.empty()) {
            return 1;
        }
    }
    return 0;
}

#include "import/unreadable.h"

#include <system_error>

#include "foundation/files.h"
#include "foundation/text_format.h"
#include "foundation/version.h"
#include "import/dexcom.h"
#include "import/layout.h"
#include "import/libre.h"
#include "import/read_file.h"

namespace tavelin::import {

namespace {

std::optional<std::string> clarity_failure(std::string_view text) {
    dexcom::ReadResult read = dexcom::read_clarity(text);
    if (read.data) return std::nullopt;
    return std::move(read.message);
}

std::optional<std::string> libre_failure(std::string_view text) {
    libre::ReadResult read = libre::read_libreview(text);
    if (read.file) return std::nullopt;
    return std::move(read.message);
}

}  // namespace

std::optional<std::string> unreadable_reason(std::string_view path, ImportFileType type) {
    const std::filesystem::path file = platform::path_from_utf8(path);
    if (platform::is_folder(file)) return std::nullopt;
    std::string bytes;
    if (files::read_whole(file, bytes)) return std::nullopt;
    const DecodedText decoded = layout::decode_text(bytes);
    const std::string& text = decoded.text;

    switch (type) {
        case ImportFileType::Detect: {
            std::optional<ImportFileType> kind = detect_file_kind(text);
            if (kind == ImportFileType::Dexcom) return clarity_failure(text);
            if (kind) return std::nullopt;
            if (!layout::looks_like_table(text)) return std::nullopt;
            std::optional<std::string> libre = libre_failure(text);
            if (libre && mentions_mmol(*libre)) return libre;
            return "This doesn't look like a Libre glucose file, a Dexcom file or a food log.";
        }
        case ImportFileType::Libre:
            return libre_failure(text);
        case ImportFileType::Dexcom:
            return clarity_failure(text);
        case ImportFileType::MyFoodLog:
        case ImportFileType::OtherCopy:
            return std::nullopt;
    }
    return std::nullopt;
}

SavedLayoutReport save_layout_report(std::string_view path) {
    std::string bytes;
    if (std::optional<platform::OsError> failed =
            files::read_whole(platform::path_from_utf8(path), bytes)) {
        return {std::nullopt,
                text::format("The file could not be opened ({}). No layout report was saved.",
                             failed->text)};
    }
    std::error_code ignored;
    std::filesystem::path here = std::filesystem::current_path(ignored);
    const std::filesystem::path folder =
        ignored ? std::filesystem::path("data") : here / std::filesystem::path("data");
    std::optional<platform::OsError> failed = files::create_folders(folder);
    if (!failed) {
        failed = files::write_whole(folder / platform::path_from_utf8(layout::report_file_name),
                                    layout::layout_report(bytes, version::contact_address()));
    }
    if (failed) {
        return {std::nullopt,
                text::format("The layout report could not be saved ({}).", failed->text)};
    }
    return {folder, {}};
}

}  // namespace tavelin::import

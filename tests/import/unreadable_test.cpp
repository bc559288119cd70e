/*
 * Checks which files unreadable_reason explains and with what words, and that save_layout_report
 * writes a layout report into the data folder or says why it could not. Each test writes its
 * sample files into a ScopedWorkFolder and then passes the same relative names to the functions.
 * The saved folder is expected to equal the work folder's "data" folder.
 */
#include "import/unreadable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/version.h"
#include "import/layout.h"
#include "import/libre.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::import {
namespace {

// The reason expected for a comma-separated table that automatic detection cannot place as any
// known kind.
constexpr std::string_view generic =
    "This doesn't look like a Libre glucose file, a Dexcom file or a food log.";

TEST(UnreadableReason, ByFileType) {
    test::ScopedWorkFolder work;
    // A Libre export whose glucose columns are in mmol/L. Both Detect and an explicit Libre type
    // are expected to give libre::mmol_message for it.
    const std::string libre_mmol =
        "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mmol/L,Scan Glucose "
        "mmol/L\nReader,AB12,03-15-2024 11:58 PM,0,5.8,\nReader,AB12,03-16-2024 12:13 AM,0,5.5,\n";
    const std::string unknown_table = "Alpha,Beta,Gamma\n1,2,3\n4,5,6\n";
    const std::string libre_ok =
        "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mg/dL,Scan Glucose "
        "mg/dL\nReader,AB12,03-15-2024 11:58 PM,0,104,\n";
    // Its headers look enough like a Clarity export for Detect to pick the Dexcom reader, yet the
    // reader rejects the file.
    work.write("clarity.csv", "Index,Event Type,Glucose Value (mg/dL)\n1,EGV,100\n");
    work.write("mmol.csv", libre_mmol);
    work.write("table.csv", unknown_table);
    work.write("words.txt", "a few words");
    work.write("libre.csv", libre_ok);
    work.write("log.txt", "3/15/2024 8:00 AM\r\nOatmeal\r\n");

    struct Case {
        std::string_view file;
        ImportFileType type;
        std::optional<std::string> reason;
    };
    // A nullopt reason covers several cases: files that read fine, plain words with no table, a
    // missing file, a folder, and an unknown table when MyFoodLog or OtherCopy is chosen outright.
    const std::vector<Case> cases = {
        {"mmol.csv", ImportFileType::Detect, std::string(libre::mmol_message)},
        {"table.csv", ImportFileType::Detect, std::string(generic)},
        {"words.txt", ImportFileType::Detect, std::nullopt},
        {"libre.csv", ImportFileType::Detect, std::nullopt},
        {"log.txt", ImportFileType::Detect, std::nullopt},
        {"missing.csv", ImportFileType::Detect, std::nullopt},
        {".", ImportFileType::Detect, std::nullopt},
        {"mmol.csv", ImportFileType::Libre, std::string(libre::mmol_message)},
        {"libre.csv", ImportFileType::Libre, std::nullopt},
        {"table.csv", ImportFileType::MyFoodLog, std::nullopt},
        {"table.csv", ImportFileType::OtherCopy, std::nullopt},
    };
    for (const Case& c : cases) {
        // Streaming the file name shows which case failed.
        EXPECT_EQ(unreadable_reason(c.file, c.type), c.reason) << c.file;
    }
    // A file Detect takes for a Clarity export that its reader then refuses.
    std::optional<std::string> clarity = unreadable_reason("clarity.csv", ImportFileType::Detect);
    ASSERT_TRUE(clarity);
    EXPECT_TRUE(clarity->starts_with("This doesn't look like a Dexcom Clarity export file"))
        << *clarity;
    // Choosing Dexcom outright gives the same text that Detect reached through the Dexcom reader.
    EXPECT_EQ(unreadable_reason("clarity.csv", ImportFileType::Dexcom), clarity);
    // Forcing Dexcom on a table Detect calls generic still gives some reason.
    EXPECT_TRUE(unreadable_reason("table.csv", ImportFileType::Dexcom));
}

TEST(SaveLayoutReport, SavesAndFails) {
    test::ScopedWorkFolder work;
    work.write("odd.csv", "Alpha,Beta\n1,2\n");
    // An earlier, longer report is already in place, so the equality check below fails if the save
    // appends or keeps trailing bytes.
    work.write("data/layout report.txt", "an earlier, longer report that is replaced");
    SavedLayoutReport saved = save_layout_report("odd.csv");
    ASSERT_TRUE(saved.folder) << saved.message;
    EXPECT_EQ(*saved.folder, work.path() / "data");
    // The report is built from the file's bytes and the contact address.
    EXPECT_EQ(work.read("data/layout report.txt"),
              layout::layout_report("Alpha,Beta\n1,2\n", version::contact_address()));

    SavedLayoutReport missing = save_layout_report("missing.csv");
    EXPECT_FALSE(missing.folder);
    // The open error is wrapped in parentheses between these two fixed phrases.
    EXPECT_TRUE(missing.message.starts_with("The file could not be opened ("));
    EXPECT_TRUE(missing.message.ends_with("). No layout report was saved."));

    // A file where the data folder should be.
    test::ScopedWorkFolder other;
    other.write("odd.csv", "a");
    other.write("data", "not a folder");
    SavedLayoutReport failed = save_layout_report("odd.csv");
    EXPECT_FALSE(failed.folder);
    EXPECT_TRUE(failed.message.starts_with("The layout report could not be saved ("))
        << failed.message;
}

}  // namespace
}  // namespace tavelin::import

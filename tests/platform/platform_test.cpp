#include "platform/platform.h"

#include <gtest/gtest.h>

#include "test_support/scoped_overrides.h"

namespace tavelin::platform {
namespace {

TEST(Platform, ClockCanBeSwapped) {
    test::ScopedClock clock(LocalTime{2024, 3, 5, 19, 5, 30});
    auto now = local_time();
    EXPECT_EQ(now.year, 2024);
    EXPECT_EQ(now.minute, 5);
    EXPECT_EQ(now.second, 30);
}

TEST(Platform, CredentialStoreRoundTripInMemory) {
    test::ScopedMemoryCredentials store;
    EXPECT_FALSE(credential_read("Tavelin test").secret);
    EXPECT_FALSE(credential_write("Tavelin test", "user", "secret-1"));
    EXPECT_EQ(credential_read("Tavelin test").secret, "secret-1");
    EXPECT_FALSE(credential_delete("Tavelin test"));
    EXPECT_FALSE(credential_read("Tavelin test").secret);
    EXPECT_FALSE(credential_delete("Tavelin test")) << "deleting an absent one is not an error";
}

TEST(Platform, MissingFileIsNotFound) {
    std::string bytes;
    auto error = read_file(path_from_utf8("no such folder/no such file.txt"), bytes);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->not_found());
    EXPECT_NE(error->text.find(" (os error "), std::string::npos);
}

TEST(Platform, EnvironmentCanBeSwapped) {
    test::ScopedEnvironment env({{"COMPUTERNAME", "KITCHEN"}});
    EXPECT_EQ(environment_variable("COMPUTERNAME"), "KITCHEN");
    EXPECT_FALSE(environment_variable("TAVELIN_NOT_SET"));
}

}  // namespace
}  // namespace tavelin::platform

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>

#include "test_support/scoped_work_folder.h"

namespace tavelin::platform {
namespace {

// A file-size limit makes the append fail after part of it was written.
TEST(Platform, AppendThatFailsPartWayLeavesTheFileAsItWas) {
    test::ScopedWorkFolder work;
    work.write("log.txt", "abc");
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 5;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto error = write_file(work.path() / "log.txt", "defghij", WriteMode::append, true);
    auto created = write_file(work.path() / "new.txt", "defghij", WriteMode::create_new, true);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);
    EXPECT_TRUE(error);
    EXPECT_EQ(work.read("log.txt"), "abc");
    EXPECT_TRUE(created);
    EXPECT_FALSE(work.exists("new.txt")) << "a half-made new file is removed";
}

}  // namespace
}  // namespace tavelin::platform
#endif

// Finding and loading provider libraries; loaded providers register their
// commands with the library and answer through the daemon's routing.
#include "daemon/command_runner.hpp"
#include "daemon/provider_loader.hpp"
#include "test/test_provider_commands.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace
{

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class ProviderDirectoryTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        const char* built = std::getenv("IPMID_TEST_PROVIDER");
        ASSERT_NE(built, nullptr) << "IPMID_TEST_PROVIDER names the provider";
        std::string pattern =
            (fs::temp_directory_path() / "providers-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;

        // One library under its three names, as a package installs it.
        real = directory / "libtestcmds.so.0.1.0";
        fs::copy_file(built, real);
        fs::create_symlink("libtestcmds.so.0.1.0",
                           directory / "libtestcmds.so.0");
        fs::create_symlink("libtestcmds.so.0", directory / "libtestcmds.so");
        std::ofstream(directory / "libbroken.so") << "not a library";
        std::ofstream(directory / "README") << "not a library either";
        fs::create_directory(directory / "plugins.so");
    }

    void TearDown() override { fs::remove_all(directory); }

    fs::path directory;
    fs::path real;
};

TEST_F(ProviderDirectoryTest, RegularFilesOnlyInSortedOrder)
{
    // Created after the others, sorted first; the links are skipped.
    std::ofstream(directory / "liba.so.1") << "not a library";
    EXPECT_EQ(ipmid::providerLibraries(directory),
              (std::vector<fs::path>{directory / "liba.so.1",
                                     directory / "libbroken.so", real}));
}

TEST_F(ProviderDirectoryTest, MissingDirectoryHasNone)
{
    EXPECT_TRUE(ipmid::providerLibraries(directory / "absent").empty());
}

TEST_F(ProviderDirectoryTest, LoadedProviderServesItsCommands)
{
    ipmid::LoadedProviders providers(directory);
    // The broken library is skipped, the one after it still loads, and the
    // links to it are not loaded again.
    EXPECT_EQ(providers.count(), 1);

    using namespace test_provider;
    const Bytes request{0xDE, 0xAD};
    auto echoed = ipmid::runCommand(netfn, echoUser, request, PRIVILEGE_USER);
    EXPECT_EQ(echoed.completionCode, 0x00);
    EXPECT_EQ(echoed.data, request);

    EXPECT_EQ(ipmid::runCommand(netfn, echoAdmin, request, PRIVILEGE_USER)
                  .completionCode,
              0xD4);

    auto failed = ipmid::runCommand(netfn, throws, request, PRIVILEGE_ADMIN);
    EXPECT_EQ(failed.completionCode, 0xFF);
    EXPECT_NE(failed.failure.find(failureText), std::string::npos);

    // The data a handler leaves on an error goes out with it.
    auto refused =
        ipmid::runCommand(netfn, errorAfterData, {}, PRIVILEGE_ADMIN);
    EXPECT_EQ(refused.completionCode, errorWithDataCode);
    EXPECT_EQ(refused.data, Bytes(4, 0xEE));

    EXPECT_EQ(ipmid::runCommand(catchAllNetfn, 0x42, {}, PRIVILEGE_USER)
                  .completionCode,
              catchAllCode);
}

} // namespace

// The persisted auto-connect flag in its state file.
#include "auto_connect_store.hpp"
#include "fake_script.hpp"
#include "file_descriptor.hpp"
#include "support/private_bus.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

namespace
{

using kelvo::wifi::AutoConnectStore;
using kelvo::wifi::FileDescriptor;
using kelvo::wifi::testing::TemporaryDirectory;
using testing_support::waitUntil;
namespace fs = std::filesystem;

// The four bytes of `value` in host byte order, as memcpy lays them out.
std::string record(std::uint32_t value)
{
    std::string bytes(sizeof(value), '\0');
    std::memcpy(bytes.data(), &value, sizeof(value));
    return bytes;
}

// The whole file as raw bytes; a file that cannot be opened reads as empty.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Members are initialised in declaration order: temporary first, then the paths built from it,
// then store, which needs directory.
class AutoConnectStoreTest : public ::testing::Test
{
  protected:
    // The store's directory does not exist yet.
    TemporaryDirectory temporary;
    fs::path directory = temporary.path() / "var/lib/wifi";
    fs::path file = directory / "autoconnect";
    AutoConnectStore store{directory};
};

TEST_F(AutoConnectStoreTest, CreateDirectoryMakesMissingParentsAndKeepsFiles)
{
    store.createDirectory();
    EXPECT_TRUE(fs::is_directory(directory));
    std::ofstream(directory / "other") << "kept";
    store.createDirectory();
    EXPECT_EQ(readFile(directory / "other"), "kept");
}

// A regular file named var sits where a parent directory has to be created.
TEST_F(AutoConnectStoreTest, CreateDirectoryFailsWhereAFileIsInTheWay)
{
    std::ofstream(temporary.path() / "var") << "";
    EXPECT_THROW(store.createDirectory(), fs::filesystem_error);
}

TEST_F(AutoConnectStoreTest, RestoreReadsTheFourByteRecord)
{
    struct Case
    {
        std::string name;
        std::string content;
        bool expected;
    };
    // 0x01000000 is non-zero in either byte order, so the case holds whichever order the record is
    // read in.
    const Case cases[] = {
        {"one", record(1), true},
        {"any non-zero value", record(0x01000000), true},
        {"all bits", record(0xFFFFFFFF), true},
        {"zero", record(0), false},
        {"empty file", "", false},
        {"three bytes", "\x01\x01\x01", false},
        // Only the first four bytes are the record.
        {"five bytes, record set", record(1) + "\x01", true},
        {"five bytes, record zero", record(0) + "\x01", false},
    };
    store.createDirectory();
    for (const auto& c : cases)
    {
        // trunc rewrites the file for every case, and the same store reads it each time, so
        // restore must reread the file on every call.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(store.restore(), c.expected) << c.name;
    }
}

TEST_F(AutoConnectStoreTest, RestoreGivesFalseWithoutAReadableFile)
{
    EXPECT_FALSE(store.restore()) << "no directory";
    store.createDirectory();
    EXPECT_FALSE(store.restore()) << "no file";
    fs::create_directory(file);
    EXPECT_FALSE(store.restore()) << "a directory of that name";
}

// Opening a FIFO for reading normally blocks until a writer appears, so a restore that opens it
// that way would never return.
TEST_F(AutoConnectStoreTest, RestoreGivesFalseForAPipeWithoutWaitingForData)
{
    store.createDirectory();
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    std::atomic<bool> done = false;
    bool restored = true;
    std::thread restoring(
        [&]
        {
            restored = store.restore();
            done = true;
        });
    // Checked from a second thread, so a hang fails the test instead of stalling it.
    EXPECT_TRUE(waitUntil([&] { return done.load(); })) << "restore hangs";
    if (!done)
    {
        // A writer that comes and goes lets a reader stuck in open() or
        // read() go on, so that the thread can be joined.
        FileDescriptor writer(open(file.c_str(), O_WRONLY | O_NONBLOCK));
    }
    // join only returns once restore has come back, which is why the writer above may be needed.
    restoring.join();
    EXPECT_FALSE(restored);
}

TEST_F(AutoConnectStoreTest, RestoreThrowsWhenTheStatusCannotBeDetermined)
{
    store.createDirectory();
    // The link points at its own name, so following it fails with a loop error rather than finding
    // no file.
    fs::create_symlink("autoconnect", file); // a loop
    try
    {
        store.restore();
        ADD_FAILURE() << "no error";
    }
    catch (const fs::filesystem_error& e)
    {
        // The error must name the status lookup and carry the file's path.
        EXPECT_NE(std::string(e.what()).find("status"), std::string::npos)
            << e.what();
        EXPECT_EQ(e.path1(), file);
    }
}

TEST_F(AutoConnectStoreTest, SaveEnabledWritesTheRecordAtomically)
{
    store.createDirectory();
    // The old content is longer than four bytes, so the check below also shows the file was
    // replaced, not overwritten in place.
    std::ofstream(file, std::ios::binary) << "old content that is longer";
    store.saveEnabled();
    EXPECT_EQ(readFile(file), record(1));
    EXPECT_TRUE(store.restore());
    // Only the file itself is left: no temporary beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory),
                            fs::directory_iterator{}),
              1);
}

// Saving without a directory neither throws nor creates it.
TEST_F(AutoConnectStoreTest, SaveEnabledWithoutDirectoryLeavesNothing)
{
    EXPECT_NO_THROW(store.saveEnabled());
    EXPECT_FALSE(fs::exists(directory));
}

TEST_F(AutoConnectStoreTest, ARenameThatFailsRemovesTheTemporaryFile)
{
    store.createDirectory();
    // A non-empty directory of the file's name cannot be renamed over.
    fs::create_directories(file / "inside");
    EXPECT_NO_THROW(store.saveEnabled());
    // The count of one entry shows the temporary was removed and the directory left as it was.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory),
                            fs::directory_iterator{}),
              1);
    EXPECT_TRUE(fs::is_directory(file));
}

TEST_F(AutoConnectStoreTest, RemoveLeftoversDeletesOnlyInterruptedSaves)
{
    store.createDirectory();
    store.saveEnabled();
    // Leftovers are the file's name, a dot and exactly six characters; kept names differ in suffix
    // length, base name or separator.
    const char* leftovers[] = {"autoconnect.Ab12Cd", "autoconnect.zzzzzz"};
    const char* kept[] = {"autoconnect", "autoconnect.Ab12C",
                          "autoconnect.Ab12Cde", "other.Ab12Cd",
                          "autoconnect-Ab12Cd"};
    for (const auto* name : leftovers)
    {
        std::ofstream(directory / name, std::ios::binary) << record(0);
    }
    for (const auto* name : kept)
    {
        // autoconnect already exists from saveEnabled, so it is not overwritten and its record is
        // checked afterwards.
        if (!fs::exists(directory / name))
        {
            std::ofstream(directory / name) << "kept";
        }
    }
    store.removeLeftovers();
    for (const auto* name : leftovers)
    {
        EXPECT_FALSE(fs::exists(directory / name)) << name;
    }
    for (const auto* name : kept)
    {
        EXPECT_TRUE(fs::exists(directory / name)) << name;
    }
    EXPECT_EQ(readFile(file), record(1));
    // Without a directory there is nothing to do.
    fs::remove_all(directory);
    EXPECT_NO_THROW(store.removeLeftovers());
}

TEST_F(AutoConnectStoreTest, RemoveDeletesTheFileAndToleratesItsAbsence)
{
    store.createDirectory();
    store.saveEnabled();
    store.remove();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(store.restore());
    EXPECT_NO_THROW(store.remove());
    // A non-empty directory at the file's name is also removed by remove.
    fs::create_directories(file / "inside");
    store.remove();
    EXPECT_FALSE(fs::exists(file));
}

} // namespace

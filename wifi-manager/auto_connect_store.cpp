/*
 * Persists the auto-connect flag as a four-byte record in one file. saveEnabled writes a temporary
 * file beside it, syncs it and renames it over the file. restore reads the file's first four
 * bytes, remove deletes it, and removeLeftovers clears temporaries that a cut-short save left.
 */
#include "auto_connect_store.hpp"

#include "file_descriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::wifi
{

namespace
{

using Record = std::uint32_t;
constexpr Record enabledRecord = 1;

// mkostemp() replaces these six characters of a temporary file's name.
constexpr std::string_view temporarySuffix = ".XXXXXX";

bool writeFully(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
        {
            continue;
        }
        // A zero count makes no progress, so it is treated as a failure instead of being looped
        // on.
        if (written <= 0)
        {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Reads up to `size` bytes; the count read, or -1 on an error.
ssize_t readFully(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    std::size_t total = 0;
    while (total < size)
    {
        const ssize_t count = read(fd, bytes + total, size - total);
        if (count < 0 && errno == EINTR)
        {
            continue;
        }
        if (count < 0)
        {
            return -1;
        }
        // At end of file the shorter count is returned, and restore then reads it as no record.
        if (count == 0)
        {
            break;
        }
        total += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(total);
}

} // namespace

AutoConnectStore::AutoConnectStore(std::filesystem::path directory)
    : directory_(std::move(directory)), file_(directory_ / "autoconnect")
{
}

void AutoConnectStore::createDirectory() const
{
    std::filesystem::create_directories(directory_);
}

void AutoConnectStore::removeLeftovers() const
{
    // The prefix is the file name plus the suffix's first character, a dot; a leftover is that
    // prefix followed by exactly six characters, e.g. "autoconnect." (12) plus six gives 18.
    const std::string prefix =
        file_.filename().string() + temporarySuffix.front();
    std::error_code error;
    // When the directory cannot be read, the error form yields the end iterator, so the loop is
    // simply skipped.
    for (const auto& entry :
         std::filesystem::directory_iterator(directory_, error))
    {
        const std::string name = entry.path().filename().string();
        if (name.size() == prefix.size() + temporarySuffix.size() - 1 &&
            name.starts_with(prefix))
        {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

bool AutoConnectStore::restore() const
{
    // status() without an error code throws on any failure but absence, which instead gives a
    // not-found status here.
    if (!std::filesystem::exists(std::filesystem::status(file_)))
    {
        return false;
    }
    // Non-blocking, so that a pipe of that name cannot hold up start-up;
    // it has no record to read.
    FileDescriptor fd(open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
    {
        return false;
    }
    // The record is the first four bytes; anything after it is ignored.
    Record record = 0;
    if (readFully(fd.get(), &record, sizeof(record)) !=
        static_cast<ssize_t>(sizeof(record)))
    {
        return false;
    }
    return record != 0;
}

void AutoConnectStore::saveEnabled() const
{
    std::string temporary = file_.string() + std::string(temporarySuffix);
    // mkostemp rewrites the six X of `temporary` in place, so the unlink below removes the very
    // file it made.
    FileDescriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd)
    {
        return;
    }
    const bool written =
        writeFully(fd.get(), &enabledRecord, sizeof(enabledRecord)) &&
        fsync(fd.get()) == 0;
    fd.reset();
    if (!written || rename(temporary.c_str(), file_.c_str()) != 0)
    {
        unlink(temporary.c_str());
    }
}

void AutoConnectStore::remove() const
{
    std::error_code ignored;
    // remove_all also clears a directory at that name, and an absent file is not an error.
    std::filesystem::remove_all(file_, ignored);
}

} // namespace kelvo::wifi

#pragma once

#include <filesystem>

namespace kelvo::wifi
{

// The persisted auto-connect choice: a file "autoconnect" in the state
// directory holding the flag as a 4-byte unsigned value in host byte order,
// present only while auto-connect is enabled.
class AutoConnectStore
{
  public:
    explicit AutoConnectStore(std::filesystem::path directory);

    // Creates the state directory with every missing parent; an existing one
    // is left as it is. Throws std::filesystem::filesystem_error.
    void createDirectory() const;

    // Removes the temporary files that a save cut short (by a crash or a
    // kill) left in the state directory; anything else stays. Failures are
    // not reported. Throws nothing but std::bad_alloc.
    void removeLeftovers() const;

    // The persisted flag: false when the file is absent or its first 4 bytes
    // cannot be read, else whether those bytes are non-zero. Throws
    // std::filesystem::filesystem_error ("status") when the file's status
    // cannot be determined for a reason other than its absence.
    bool restore() const;

    // Persists "enabled": writes the record to a temporary file in the same
    // directory, syncs it and renames it over the file, so a power cut leaves
    // the old or the new state. A failure leaves no temporary file behind
    // and is not reported. Throws nothing but std::bad_alloc.
    void saveEnabled() const;

    // Persists "disabled" by removing the file; a failure is not reported.
    // Throws nothing but std::bad_alloc.
    void remove() const;

  private:
    std::filesystem::path directory_;
    std::filesystem::path file_;
};

} // namespace kelvo::wifi

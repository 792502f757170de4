#pragma once

#include <filesystem>
#include <memory>
#include <vector>

namespace ipmid
{

// The provider libraries in `directory`, as the BMC's daemon finds them:
// regular files named like a shared library ("x.so", "x.so.0",
// "x.so.0.1.0"), symbolic links skipped, in sorted order. An unreadable or
// missing directory is reported and gives none.
std::vector<std::filesystem::path>
providerLibraries(const std::filesystem::path& directory);

// The providers of a directory, loaded with dlopen(RTLD_NOW) in the order of
// providerLibraries(); their initialisers register their commands while
// loading. A library that fails to load is reported and the rest still
// load. They are unloaded in reverse order on destruction.
class LoadedProviders
{
  public:
    explicit LoadedProviders(const std::filesystem::path& directory);
    LoadedProviders(const LoadedProviders&) = delete;
    LoadedProviders& operator=(const LoadedProviders&) = delete;
    ~LoadedProviders();

    // How many libraries loaded.
    size_t count() const noexcept { return handles_.size(); }

  private:
    struct Unload
    {
        void operator()(void* handle) const;
    };
    std::vector<std::unique_ptr<void, Unload>> handles_;
};

} // namespace ipmid

/*
 * Finds provider libraries in a directory and dlopens them in sorted order, keeping each handle in
 * a unique_ptr whose deleter calls dlclose. providerLibraries filters by file name, skips links
 * and non-regular files, and reports an unlistable directory instead of throwing. The constructor
 * loads that list, skipping and reporting failures, and the destructor pops handles so the last
 * loaded closes first.
 */
#include "daemon/provider_loader.hpp"

#include "loop/error_report.hpp"

#include <dlfcn.h>
#include <system_error>

#include <algorithm>
#include <string>

namespace ipmid
{

namespace
{

bool namedLikeLibrary(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    // Matches "libx.so" and "libx.so.0.1" but not "x.sox" or "x.so0".
    return name.ends_with(".so") || name.find(".so.") != std::string::npos;
}

} // namespace

std::vector<std::filesystem::path>
providerLibraries(const std::filesystem::path& directory)
{
    std::vector<std::filesystem::path> libraries;
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error)
    {
        loop::reportError("cannot list providers in " + directory.string() +
                          ": " + error.message());
        return libraries;
    }
    for (const auto& entry : entries)
    {
        // A link is skipped even when it leads to a library: only the file
        // itself loads, once.
        if (!namedLikeLibrary(entry.path()) || entry.is_symlink(error) ||
            !entry.is_regular_file(error))
        {
            continue;
        }
        libraries.push_back(entry.path());
    }
    std::sort(libraries.begin(), libraries.end());
    return libraries;
}

LoadedProviders::~LoadedProviders()
{
    // Popping from the back closes the last-loaded library first.
    while (!handles_.empty())
    {
        handles_.pop_back();
    }
}

void LoadedProviders::Unload::operator()(void* handle) const
{
    dlclose(handle);
}

LoadedProviders::LoadedProviders(const std::filesystem::path& directory)
{
    for (const auto& library : providerLibraries(directory))
    {
        // RTLD_NOW resolves every symbol at load, so a provider with an unresolved reference fails
        // here, not at a later call.
        void* handle = dlopen(library.c_str(), RTLD_NOW);
        if (handle == nullptr)
        {
            loop::reportError("cannot load provider " + library.string() +
                              ": " + dlerror());
            continue;
        }
        handles_.emplace_back(handle);
    }
}

} // namespace ipmid

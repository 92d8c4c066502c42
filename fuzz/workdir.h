// What the fuzz targets share: a private working directory (on a memory file
// system if there is one, removed when the fuzzer exits), where each input
// is written as the file a reader opens.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace varnock::fuzz {

/// Makes a fresh directory named after `prefix`, enters it and returns its path.
inline const std::string& enterPrivateDirectory(const char* prefix) {
    std::string pattern = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/") + std::string(prefix) + "-XXXXXX";
    char* dir = ::mkdtemp(pattern.data());
    if (!dir || ::chdir(dir) != 0) std::abort();
    static const std::string made = dir;
    std::atexit([] { std::filesystem::remove_all(made); });
    return made;
}

/// Writes the fuzz input as the file `name` for a reader to open.
inline void writeInput(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(name, "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
}

}  // namespace varnock::fuzz

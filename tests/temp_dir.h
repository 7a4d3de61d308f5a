// Temporary folders for tests: each one fresh and empty under /tmp, and gone
// with everything in it when the test is done; and reading back what a test
// wrote there.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

// /tmp/auralens-TAG-XXXXXX, made; "" when it cannot be made.
inline std::string make_temp_dir(const char *tag)
{
    std::string name = std::string("/tmp/auralens-") + tag + "-XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    const char *made = mkdtemp(buf.data());
    return made ? std::string(made) : std::string();
}

// Removes a folder that make_temp_dir made, and what it holds.
inline void remove_temp_dir(const std::string &dir)
{
    if (dir.rfind("/tmp/auralens-", 0) != 0)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// A folder for one scope.
struct TempDir {
    const std::string path;
    explicit TempDir(const char *tag) : path(make_temp_dir(tag)) {}
    ~TempDir() { remove_temp_dir(path); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
};

// The whole of a file the test wrote; "" when it cannot be read.
inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether anything stands at that path.
inline bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

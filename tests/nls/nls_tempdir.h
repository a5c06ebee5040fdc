// A scratch data directory for registry and library tests: made under the
// system's temporary directory, removed with everything in it at the end.

#ifndef TESTS_NLS_NLS_TEMPDIR_H
#define TESTS_NLS_NLS_TEMPDIR_H

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace nlstest {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nlsreg.XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory with a trailing '/'.
  std::string dir() const { return path_ + "/"; }
  const std::string& path() const { return path_; }

  // Writes a file below the directory (creating its parents).
  bool write(const std::string& name, const std::string& content) const {
    std::filesystem::path p = std::filesystem::path(path_) / name;
    std::error_code ignored;
    std::filesystem::create_directories(p.parent_path(), ignored);
    FILE* f = fopen(p.c_str(), "w");
    if (!f) return false;
    bool ok = fwrite(content.data(), 1, content.size(), f) == content.size();
    return fclose(f) == 0 && ok;
  }

 private:
  std::string path_;
};

}  // namespace nlstest

#endif  // TESTS_NLS_NLS_TEMPDIR_H

// Running qorscreen and other programs from the tests.
#pragma once

#include <string>
#include <string_view>

namespace qorscreentest {

struct ToolRun {
  int status = -1;  // exit status, -1 when it did not run
  std::string output;
};

// Runs a shell command line and collects its standard output.
ToolRun runCommand(const std::string& commandLine);
// A fresh folder under the temporary folder, removed by the destructor.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::string write(const std::string& name, std::string_view bytes) const;

 private:
  std::string path_;
};
// qorscreen with arguments, fed the bytes.
ToolRun runQorscreen(const std::string& arguments, std::string_view input);
// The path of qorscreen in the install folder.
std::string qorscreenPath();

}  // namespace qorscreentest

// A stand-in for the ish decoder in end-to-end tests of the decoder step: it writes
// its arguments (not its own name), one a line, then "--", then the names of the files
// in the current directory as it finds them, sorted, to DECODER.RAN there.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::ofstream out("DECODER.RAN", std::ios::binary);
  for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
  out << "--\n";
  for (const std::string& name : names) out << name << '\n';
  return out ? 0 : 1;
}

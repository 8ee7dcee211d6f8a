// The pass held in memory; see memory_pass.h.
#include "tests/support/memory_pass.h"

#include <memory>

#include "names/names.h"
#include "tests/support/memory_streams.h"
#include "text/console.h"

namespace peltrak::testing {

namespace {

// Ish files in a map; a name in `taken` is a directory.
class MemoryIshStore : public IshFileStore {
 public:
  explicit MemoryIshStore(MemoryFiles& files) : files_(files) {}
  bool exists(const std::string& name) override {
    for (const auto& [existing, bytes] : files_.files)
      if (equal_folded(existing, name)) return true;
    for (const std::string& existing : files_.taken)
      if (equal_folded(existing, name)) return true;
    return false;
  }
  bool is_protected(const std::string& name, bool) override {
    for (const std::string& kept : files_.protected_names)
      if (equal_folded(kept, name)) return true;
    return false;
  }
  Result<std::unique_ptr<ByteSink>> open(const std::string& name, OpenMode mode, bool) override {
    // Looked up before the map is touched, so a refused name leaves no empty entry in `files`.
    for (const std::string& existing : files_.taken) {
      if (equal_folded(existing, name)) return OsError{ErrorKind::kIsDirectory, "Is a directory"};
    }
    // operator[] makes an empty entry for a new name, so a file that is opened and gets no bytes
    // still shows up in `files`. The sink keeps a pointer to this string; a std::map leaves its
    // elements in place when others are added, so several sinks can be open at once.
    std::string& bytes = files_.files[name];
    // Append keeps what earlier opens wrote; the other modes start from an empty string.
    if (mode != OpenMode::kAppend) bytes.clear();
    return std::unique_ptr<ByteSink>(std::make_unique<StringSink>(&bytes));
  }

 private:
  MemoryFiles& files_;
};

}  // namespace

PassResult extract_blocks_in_memory(std::string_view input, RunState& run, MemoryFiles& files,
                                    std::string* remainder, std::string* console,
                                    std::string* diagnostics) {
  MemorySource source(input);
  LineReader reader(source);
  TextWriter writer(std::make_unique<StringSink>(remainder));
  MemoryIshStore store(files);
  StringConsoleSink console_sink(console);
  // Stays null when the caller wants no diagnostics. Like the other sinks it is declared before
  // `out`, which refers to it, and so is destroyed after it.
  std::unique_ptr<StringSink> diagnostics_sink;
  if (diagnostics) diagnostics_sink = std::make_unique<StringSink>(diagnostics);
  Console out(console_sink, diagnostics_sink.get());
  return extract_blocks(reader, writer, store, run, out);
}

}  // namespace peltrak::testing

// The conservation check of the extraction pass, shared by the fuzz target and the
// unit test that replays its corpus.
//
// The pass runs in memory over the given bytes. Every ish file it opens is kept as a
// stream of its own, in opening order, also when a later posting opens the same name
// again, so that what the pass wrote is judged and not what a file system kept. Then
// every line of the input, in the pieces the line reader delivers, must be found in
// the remainder, in an ish stream, or in both, in its order, each LF written as CR LF,
// no byte added, dropped or changed; the remainder ends with one Ctrl-Z of its own,
// followed by the bytes that came after the Ctrl-Z ending the input's text, unchanged.
#ifndef PELTRAK_TESTS_FUZZ_CONSERVATION_H_
#define PELTRAK_TESTS_FUZZ_CONSERVATION_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace peltrak::testing {

/// One ish file as the pass opened and wrote it.
struct OpenedIshStream {
  std::string name;
  bool append = false;
  std::string bytes;
};

/// What a pass in memory wrote.
struct PassOutputs {
  std::vector<std::string> lines;  // the input's lines as the line reader delivers them
  std::string remainder;
  std::string tail;  // the input's bytes after its first Ctrl-Z, which the remainder must end with
  std::vector<OpenedIshStream> ish_streams;
  std::string console;
  int ish_count = 0;
};

/// Runs the pass over `input` in memory, reading it `chunk` bytes at a time; a read past
/// `fail_at` bytes fails.
PassOutputs run_pass_in_memory(std::string_view input, std::size_t chunk,
                               std::size_t fail_at = static_cast<std::size_t>(-1));

/// Empty when the outputs conserve every line; otherwise what is wrong.
std::string find_conservation_violation(const PassOutputs& outputs);

/// Runs the pass over `input` with a read size derived from it and checks it: the line
/// pieces must not depend on the read size, and every line must be conserved. Then once
/// more with a read error halfway: the pass must end as if the input ended there. Empty
/// when all holds; otherwise what is wrong.
std::string check_pass(std::string_view input);

}  // namespace peltrak::testing

#endif  // PELTRAK_TESTS_FUZZ_CONSERVATION_H_

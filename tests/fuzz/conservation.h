// The conservation check of the extraction pass, shared by the fuzz target and the
// unit test that replays its corpus.
//
// The pass runs in memory over the given bytes. Every ish file it opens is kept as a
// stream of its own, in opening order, also when a later posting opens the same name
// again, so that what the pass wrote is judged and not what a file system kept. Then
// every line of the input, in the pieces the line reader delivers, must be found in
// the remainder, in an ish stream, or in both, in its order, each LF written as CR LF,
// no byte added, dropped or changed, and each Ctrl-Z inside the text (a line of its own) in
// the remainder; the remainder ends with one Ctrl-Z of its own, followed by the bytes that
// came after the Ctrl-Z ending the input's text, unchanged: the first Ctrl-Z after which only
// Ctrl-Z, CR and LF bytes come, to the end or for the reader's look-ahead.
//
// A real run makes and writes its outputs on the writers of the write pool and reads in
// large blocks, so the pass is run both ways, with a pool of writers and with every file
// written inline, at the blocks a run reads and at small ones, and with the lines outside the
// postings taken in stretches as a run takes them and one by one, and every way must give
// the same bytes: the remainder,
// each ish stream, each ish file as a file system would hold it after the run, and the
// console and standard error. A name the pass opens must stay in the current directory.
#ifndef PELTRAK_TESTS_FUZZ_CONSERVATION_H_
#define PELTRAK_TESTS_FUZZ_CONSERVATION_H_

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_stream.h"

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
  std::string tail;  // the input's bytes after the Ctrl-Z that ends its text, which the remainder
                     // must end with
  std::vector<OpenedIshStream> ish_streams;
  std::map<std::string, std::string> ish_files;  // by folded name: the bytes a file system kept
  std::vector<std::string> opened_names;         // every name the pass asked to open
  std::string console;
  std::string diagnostics;  // what the pass said on standard error
  int ish_count = 0;
  bool threaded = false;  // the outputs were made and written by the writers of a pool
};

/// No limit, for the sizes of PassSetup.
inline constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

/// How a pass in memory reads its input and writes its outputs.
struct PassSetup {
  std::size_t chunk = kUnlimited;    // at most this many bytes a read of the input
  std::size_t block = kBlock;        // the line reader's block: the size it asks each read for
  std::size_t writers = 0;           // the write pool's writers, as a real run has them; 0 inline
  std::size_t write_block = kBlock;  // the output writers' block
  std::size_t fail_at = kUnlimited;  // a read past this many bytes fails
  bool plain_lines_in_stretches = true;  // as a real run takes the lines outside postings
};

/// Runs the pass over `input` in memory as `setup` says.
PassOutputs run_pass_in_memory(std::string_view input, const PassSetup& setup);

/// Empty when `a` and `b` hold the same outputs (remainder, ish streams and files, names
/// opened, console, standard error and count); otherwise the first difference.
std::string find_output_difference(const PassOutputs& a, const PassOutputs& b);

/// Empty when every name the pass opened stays in the current directory and is no option:
/// no '/', '\', ':' or NUL in it (a Shift-JIS character's second byte 0x5C is no '\'),
/// no '-' or '.' first; otherwise the first name that fails.
std::string find_unsafe_name(const PassOutputs& outputs);

/// Empty when the outputs conserve every line; otherwise what is wrong.
std::string find_conservation_violation(const PassOutputs& outputs);

/// Runs the pass over `input` with a pool of writers and inline, at the read size of a
/// real run and at one derived from the input, and at both taking the lines outside the
/// postings in stretches and one by one, and checks it: every way must write the same,
/// the line pieces must not depend on the read size, every name opened must be safe, and
/// every line must be conserved. Then once more, both ways, with a read error halfway: the
/// pass must end as if the input ended there. Empty when all holds; otherwise what is wrong.
std::string check_pass(std::string_view input);

}  // namespace peltrak::testing

#endif  // PELTRAK_TESTS_FUZZ_CONSERVATION_H_

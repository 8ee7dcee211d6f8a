// The ish files of the pass: where they live, and the one that is open. An open file that was
// there before the run and gets its new text only at the commit is guarded: only a complete
// posting replaces it; an incomplete one's text takes another name, or is dropped when its
// lines went to the remainder too.
#ifndef PELTRAK_EXTRACTOR_ISH_OUTPUT_H_
#define PELTRAK_EXTRACTOR_ISH_OUTPUT_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/console.h"
#include "text/text_stream.h"

namespace peltrak {

class IshHistory;

/// Where the pass creates its ish files: the current directory, or memory in tests.
class IshFileStore {
 public:
  virtual ~IshFileStore() = default;
  /// True when a file or directory of this name exists; ASCII case is not regarded. The pass
  /// asks once per name it opens and hands the answer, `exists`, to the calls below.
  virtual bool exists(const std::string& name) = 0;
  /// True when the name, which `exists` says is there or not, is the target or the remainder
  /// file and must not be written.
  virtual bool is_protected(const std::string& name, bool exists) = 0;
  /// Opens the file, which `exists` says is there or not, as `mode` says: emptied ("wt"), for
  /// appending ("at"), or emptied by writing over it (a file this pass wrote).
  virtual Result<std::unique_ptr<ByteSink>> open(const std::string& name, OpenMode mode,
                                                 bool exists) = 0;
  /// Marks a file this pass is about to create, to be removed unless the run completes; an
  /// error when it cannot be marked (it is then left if the run fails).
  virtual OsError mark_unfinished(const std::string&) { return {}; }
  /// The marked file was not created after all.
  virtual void mark_finished(const std::string&) {}
  /// The form in which the system compares `name` with the other names of the folder: names
  /// with equal keys are one file (Platform::name_key); the name itself where names are bytes,
  /// compared without regard to ASCII case as every name from the log is.
  virtual std::string name_key(const std::string& name) { return name; }
  /// True when the file `name`, which exists, is read-only: it is never replaced nor rewritten.
  virtual bool is_read_only(const std::string& name) {
    (void)name;
    return false;
  }
  /// True when the file `name`, just opened, existed before the run and gets its new text only
  /// at the commit, so that it can still be kept as it is.
  virtual bool replaced_at_commit(const std::string& name) {
    (void)name;
    return false;
  }
  /// Keeps the file `name` that replaced_at_commit: at the commit its new text takes the free
  /// name `other` instead, or is discarded when `other` is empty.
  virtual void keep_file(const std::string& name, const std::string& other) {
    (void)name;
    (void)other;
  }
  /// The name under which the file `name` that exists is found, in whatever case; `name`
  /// itself where names are compared without regard to case anyway.
  virtual std::string name_on_disk(const std::string& name) { return name; }
  /// The log's Shift-JIS name `name` in UTF-8 when the files are named in UTF-8 here; nothing
  /// when it stays as its bytes.
  virtual std::optional<std::string> utf8_name_from_log(std::string_view name) {
    (void)name;
    return std::nullopt;
  }
  /// True when `name`, which exists, is the target itself, as the file's identity tells.
  virtual bool is_target(const std::string& name) {
    (void)name;
    return false;
  }
  /// The characters besides '/', '\\', ':' and NUL that no name here may hold (Windows: <>"|?*).
  virtual std::string_view forbidden_name_characters() { return {}; }
  /// The lead bytes of the code page the system reads names in, where a lead byte takes the
  /// byte after it into its character (Windows); null where names are bytes.
  virtual const LeadBytes* name_lead_bytes() { return nullptr; }
};

/// How a posting ended: at its closing line (for a posting in the encoder's form, at the end
/// its marks give, not cut off), or anywhere else: cut off by the next header, or at the end of
/// the log or the pass without its closing line.
enum class PostingEnd { kComplete, kIncomplete };

/// The one ish file that is open at a time, if any. When the store's files are written by the
/// write pool, whether a file was made and written completely is known later, and told on
/// standard error when it is.
class IshOutput {
 public:
  /// With `history`, the names that kept files' texts take are noted there as written by the
  /// pass, so that later postings choose other ones.
  IshOutput(IshFileStore& store, Console& console, IshHistory* history = nullptr)
      : store_(store), console_(console), history_(history) {}

  IshFileStore& store() { return store_; }
  bool is_open() const { return writer_.has_value(); }
  /// The name of the open file: for one that existed, as the folder spells it.
  const std::string& name() const { return name_; }
  /// The name of the open file; empty when none is open (its lines stay in the remainder).
  std::string open_name() const { return is_open() ? name_ : std::string(); }
  /// True when the open file existed before it was opened (and so was emptied or appended to).
  bool opened_existing() const { return opened_existing_; }
  /// Opens `name` as the new ish file as `mode` says; warns, leaves none open and returns
  /// false when that fails. `exists` is the store's answer whether the name exists, asked
  /// once by the pass. A name that no file can have here (kInvalidName) is no failure
  /// of the run: its block stays in the remainder as one whose header names no file. A file
  /// that did not exist is marked unfinished before it is made.
  bool open(const std::string& name, OpenMode mode, bool exists);
  /// Writes a line that LineReader returned to the open file, in a run
  /// (TextWriter::add_to_run).
  void add_to_run(const LineView& line) { writer_->add_to_run(line); }
  /// Copies the open file's run, if any, before the reader's bytes move.
  void end_run() {
    if (writer_) writer_->end_run();
  }
  /// Guards the file just opened for the posting whose header is at `line`, when it existed
  /// before the run and is replaced only at the commit: only a complete posting replaces it.
  /// `fallback` is the free name its text takes otherwise; with none, every line written to
  /// the file goes to the remainder too (tees_remainder), so that none is lost whichever way
  /// the posting ends.
  void guard_existing(std::int64_t line, std::string fallback);
  /// True while the lines written to the open file are to be written to the remainder too.
  bool tees_remainder() const { return guard_.active && guard_.fallback.empty(); }
  /// Closes the open file, if any, as its posting ended (`end`); warns when it was not written
  /// completely. A guarded file is kept when its posting is incomplete, and said so.
  void close(PostingEnd end);
  /// True once a file was opened: some posting's lines went to an ish file.
  bool opened_any() const { return opened_any_; }
  /// False once an ish file could not be created for a reason other than its name (its lines
  /// went to the remainder).
  bool all_created() const { return all_created_; }
  /// False once an ish file was not written completely (its lines are in no output); waits
  /// for the closes still under way.
  bool all_written();
  /// Each ish file not written completely so far, as "NAME (REASON)", in the order of their
  /// closes.
  const std::vector<std::string>& unwritten() const { return unwritten_; }
  /// Prints a warning that the block of `name` stays in the remainder, and why.
  void warn_block_kept(const std::string& name, const std::string& why);
  /// Counts a block that stays in the remainder because its file would be the target itself.
  void note_block_in_target() { ++blocks_in_target_; }
  /// How many blocks stayed in the remainder because their file would be the target itself.
  int blocks_in_target() const { return blocks_in_target_; }

 private:
  void settle(bool wait);
  void settle_closes_of(const std::string& name);
  // Tells what becomes of the guarded open file as its posting ended (`end`).
  void settle_guarded(PostingEnd end);

  // The open file's guard: it existed before the run and is replaced only at the commit.
  struct Guard {
    bool active = false;
    std::int64_t line = 0;  // the posting's header
    std::string fallback;   // the free name its text takes when the posting is incomplete
  };

  IshFileStore& store_;
  Console& console_;
  IshHistory* history_;
  Guard guard_;
  std::optional<TextWriter> writer_;  // in place: one allocation fewer per file
  // A close whose outcome is not yet counted.
  struct Closing {
    CloseOutcome outcome;
    std::string name;
  };
  std::deque<Closing> closing_;
  std::string name_;
  bool opened_existing_ = false;  // the open file existed before it was opened
  bool opened_any_ = false;       // a file was opened in this pass
  bool all_created_ = true;
  bool all_written_ = true;
  int blocks_in_target_ = 0;
  std::vector<std::string> unwritten_;  // "NAME (REASON)" of each file not written completely
};

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_ISH_OUTPUT_H_

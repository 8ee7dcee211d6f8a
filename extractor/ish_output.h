// The ish files of the pass: where they live, and the one that is open.
#ifndef PELTRAK_EXTRACTOR_ISH_OUTPUT_H_
#define PELTRAK_EXTRACTOR_ISH_OUTPUT_H_

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/console.h"
#include "text/text_stream.h"

namespace peltrak {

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

/// The one ish file that is open at a time, if any. When the store's files are written by the
/// write pool, whether a file was made and written completely is known later, and told on
/// standard error when it is.
class IshOutput {
 public:
  IshOutput(IshFileStore& store, Console& console) : store_(store), console_(console) {}

  IshFileStore& store() { return store_; }
  bool is_open() const { return writer_.has_value(); }
  /// The name of the open file: for one that existed, as the folder spells it.
  const std::string& name() const { return name_; }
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
  /// Closes the open file, if any; warns when it was not written completely.
  void close();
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

  IshFileStore& store_;
  Console& console_;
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

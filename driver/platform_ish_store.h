// The ish files of a pass on the real file system: created in the current directory
// through the platform, never the target or the remainder file, never a device and
// never a file in another directory. A new file is one of the run's created files until
// the commit; the new text of a file that was there before goes under a private name
// (NewTexts) and replaces it only at the commit. A new file is made by the write pool, on
// one of its writers; its name counts as taken from the moment it is handed over. So is
// the private file of a file that was there before, once its folder is known to allow one:
// what decides its outcome and its messages is done on the pass's thread first.
#ifndef PELTRAK_DRIVER_PLATFORM_ISH_STORE_H_
#define PELTRAK_DRIVER_PLATFORM_ISH_STORE_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "extractor/ish_output.h"
#include "platform/platform.h"
#include "staging/created_files.h"
#include "staging/new_texts.h"
#include "text/console.h"
#include "write_pool/write_pool.h"

namespace peltrak {

/// Where the pass's ish files go, and the run's records of what it made and replaces.
struct IshFilesOfRun {
  CreatedFiles& created;
  NewTexts& new_texts;
  Console& console;  // for a file that must be written in place
  WritePool& pool;   // makes and writes the new files
};

/// The ish-file store of a run over `platform`: `target` and `remainder` are protected.
/// It keeps no answers of its own: the pass asks whether a name exists once, after choosing
/// it, and hands that answer to is_protected and open.
class PlatformIshStore : public IshFileStore {
 public:
  PlatformIshStore(Platform& platform, std::string target, std::string remainder, IshFilesOfRun run)
      : platform_(platform),
        target_(std::move(target)),
        remainder_(std::move(remainder)),
        run_(run) {}
  bool exists(const std::string& name) override;
  bool is_protected(const std::string& name, bool exists) override;
  bool is_target(const std::string& name) override;
  /// Refuses a name that resolves to a device or holds a byte read as a directory separator.
  /// A name that exists in another case is the file that has it, as MS-DOS would take it.
  Result<std::unique_ptr<ByteSink>> open(const std::string& name, OpenMode mode,
                                         bool exists) override;
  /// Fails when the run's journal could not record the name: the file must not be made.
  OsError mark_unfinished(const std::string& name) override {
    return run_.created.note_creating(name);
  }
  void mark_finished(const std::string& name) override { run_.created.drop(name); }
  std::string name_key(const std::string& name) override { return platform_.name_key(name); }
  bool is_read_only(const std::string& name) override {
    return platform_.is_read_only(name_on_disk(name));
  }
  bool replaced_at_commit(const std::string& name) override {
    return run_.new_texts.is_staged(name);
  }
  void keep_file(const std::string& name, const std::string& other) override {
    run_.new_texts.keep_file(name, other);
  }
  std::string name_on_disk(const std::string& name) override {
    // Where the system finds names without regard to case, it tells the case they were made in.
    return platform_.resolved_path(platform_.find_entry("", name).value_or(name));
  }
  std::optional<std::string> utf8_name_from_log(std::string_view name) override {
    return platform_.utf8_name_from_log(name);
  }
  std::string_view forbidden_name_characters() override {
    return platform_.forbidden_name_characters();
  }
  const LeadBytes* name_lead_bytes() override { return platform_.name_lead_bytes(); }

 private:
  // Opens the new text of `file`, which was there before the run.
  Result<std::unique_ptr<ByteSink>> open_existing(const std::string& file);
  // Hands the making of the new file `name` to the write pool.
  Result<std::unique_ptr<ByteSink>> create_new(const std::string& name, OpenMode mode);
  // True when `name`, or a name the system takes for the same (name_key), was handed to the
  // write pool to be made.
  bool handed_over(const std::string& name) const;
  // Makes the new file `name` and records it in the run's journal; on any thread.
  static Result<std::unique_ptr<ByteSink>> make_noted(Platform& platform, const std::string& name,
                                                      OpenMode mode, CreatedFiles& created);
  void forget_made();

  static constexpr std::size_t kFirstSweep = 256;  // names handed over before forget_made

  Platform& platform_;
  std::string target_;
  std::string remainder_;
  IshFilesOfRun run_;
  // The names given to the writers to make, by their keys.
  std::unordered_map<std::string, std::string> handed_;
  std::size_t sweep_at_ = kFirstSweep;
};

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_PLATFORM_ISH_STORE_H_

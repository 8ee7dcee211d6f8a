// The ish files of a pass on the real file system: created in the current directory
// through the platform, never the target or the remainder file, never a device and
// never a file in another directory.
#ifndef PELTRAK_EXTRACTOR_PLATFORM_ISH_STORE_H_
#define PELTRAK_EXTRACTOR_PLATFORM_ISH_STORE_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "extractor/ish_output.h"
#include "platform/platform.h"

namespace peltrak {

/// The ish-file store of a run over `platform`: `target` and `remainder` are protected.
/// The last answer about a name is remembered until the next open: the pass asks about a
/// name two or three times before it creates it, and each question could be a system call.
class PlatformIshStore : public IshFileStore {
 public:
  PlatformIshStore(Platform& platform, std::string target, std::string remainder)
      : platform_(platform), target_(std::move(target)), remainder_(std::move(remainder)) {}
  bool exists(const std::string& name) override;
  bool is_protected(const std::string& name) override;
  /// Refuses a name that resolves to a device or holds a byte read as a directory separator.
  Result<std::unique_ptr<ByteSink>> open(const std::string& name, OpenMode mode) override;
  OsError mark_unfinished(const std::string& name) override {
    return platform_.remove_if_interrupted(name);
  }
  void mark_finished(const std::string& name) override { platform_.keep_if_interrupted(name); }
  std::optional<std::string> utf8_name_from_log(std::string_view name) override {
    return platform_.utf8_name_from_log(name);
  }
  std::string_view forbidden_name_characters() override {
    return platform_.forbidden_name_characters();
  }
  const LeadBytes* name_lead_bytes() override { return platform_.name_lead_bytes(); }

 private:
  Platform& platform_;
  std::string target_;
  std::string remainder_;
  std::string asked_;    // the last name asked about, if nothing was opened since
  bool exists_ = false;  // whether it exists
};

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_PLATFORM_ISH_STORE_H_

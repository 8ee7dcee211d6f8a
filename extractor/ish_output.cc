// The open ish file; see ish_output.h. Failures are told on standard error and
// remembered, so the run can end with a failure status. A file the write pool could not
// make or write completely is told of once its close is known: at a later open, or at
// the end of the pass. Opening a name that exists waits only for the closes of that name
// still under way: on a rerun every name exists, and the pass need not wait for the
// writers at each of them.
#include "extractor/ish_output.h"

#include "extractor/ish_history.h"

#include "names/names.h"

namespace peltrak {

bool IshOutput::open(const std::string& name, OpenMode mode, bool exists) {
  // A file of this name may still be taking an earlier block's bytes: emptying it now
  // would mix the two. A name that does not exist yet is no file under way.
  if (exists) settle_closes_of(name);
  // A new file is marked before it is made, so that no interruption finds it made and
  // unmarked; it stays marked until the run commits or removes it.
  // A mark that fails (the run's journal could not record the name) fails the file's making.
  OsError unmarked = exists ? OsError{} : store_.mark_unfinished(name);
  bool marked = !exists && !unmarked.failed();
  Result<std::unique_ptr<ByteSink>> sink = unmarked.failed()
                                               ? Result<std::unique_ptr<ByteSink>>(unmarked)
                                               : store_.open(name, mode, exists);
  if (!sink.ok()) {
    if (marked) store_.mark_finished(name);
    const OsError& error = sink.error();
    if (error.kind == ErrorKind::kInvalidName) {
      // No file can have this name here: the header names none, as one without its '.'.
      warn_block_kept(name, "is no possible file name here (" + error.message + ")");
      return false;
    }
    all_created_ = false;
    warn_block_kept(name, "can not be created (" + error.message + ")");
    return false;
  }
  writer_.emplace(std::move(sink.value()));
  name_ = exists ? store_.name_on_disk(name) : name;
  opened_existing_ = exists;
  opened_any_ = true;
  return true;
}

void IshOutput::guard_existing(std::int64_t line, std::string fallback) {
  guard_ = Guard{true, line, std::move(fallback)};
}

// A complete posting replaces the file as ever; an incomplete one leaves it as it is, its text
// under the fallback name, or, with none, only in the remainder, where its lines went too.
void IshOutput::settle_guarded(PostingEnd end) {
  Guard guard = std::move(guard_);
  guard_ = Guard{};
  const char* file = name_.c_str();
  long long line = static_cast<long long>(guard.line);
  std::string range = name_.substr(0, name_.size() - 3);
  range = range + "is2 to " + range + "is9";
  if (end == PostingEnd::kComplete) {
    if (guard.fallback.empty())
      console_.warn(
          "%s is replaced by the posting at line %lld; no name of %s was free, so its "
          "lines stay in the remainder too",
          file, line, range.c_str());
    return;
  }
  store_.keep_file(name_, guard.fallback);
  if (guard.fallback.empty()) {
    console_.warn(
        "%s is kept: the posting at line %lld is incomplete, and %s are all taken; its "
        "lines stay in the remainder",
        file, line, range.c_str());
    return;
  }
  if (history_) history_->reserve(guard.fallback, guard.line, store_);
  console_.warn("%s is kept: the posting at line %lld is incomplete, so it is %s", file, line,
                guard.fallback.c_str());
}

void IshOutput::close(PostingEnd end) {
  if (!writer_) return;
  if (guard_.active) settle_guarded(end);
  CloseOutcome outcome = writer_->close_later();
  writer_.reset();
  closing_.push_back(Closing{outcome, name_});
  settle(false);
}

bool IshOutput::all_written() {
  settle(true);
  return all_written_;
}

// Waits for the last close under way of a file of this name (as the store compares names),
// if any, and counts the outcomes known then. The closes of other files go on; their
// outcomes are counted in the order the files were closed.
void IshOutput::settle_closes_of(const std::string& name) {
  for (auto it = closing_.rbegin(); it != closing_.rend(); ++it) {
    if (equal_folded(it->name, name)) {
      it->outcome.get();
      break;
    }
  }
  settle(false);
}

// Counts the outcomes of the closes that are known, or with `wait` of all of them.
void IshOutput::settle(bool wait) {
  while (!closing_.empty()) {
    const Closing& first = closing_.front();
    if (!wait && !first.outcome.ready()) return;
    if (const OsError& error = first.outcome.get(); error.failed()) {
      all_written_ = false;
      unwritten_.push_back(first.name + " (" + error.message + ")");
      console_.warn("Warning: [%s] was not written completely (%s)", first.name.c_str(),
                    error.message.c_str());
    }
    closing_.pop_front();
  }
}

void IshOutput::warn_block_kept(const std::string& name, const std::string& why) {
  console_.warn("Warning: [%s] %s; its lines stay in the remainder", name.c_str(), why.c_str());
}

}  // namespace peltrak

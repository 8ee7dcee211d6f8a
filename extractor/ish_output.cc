// The open ish file; see ish_output.h. Failures are told on the console on a line
// of their own and remembered, so the run can end with a failure status.
#include "extractor/ish_output.h"

#include "platform/write_behind.h"

namespace peltrak {

namespace {

// The warning for a file whose writing failed; nothing when it did not.
std::string incomplete_warning(const std::string& name, const OsError& error) {
  if (!error.failed()) return {};
  return "\n Warning: [" + name + "] was not written completely (" + error.message + ").\n";
}

}  // namespace

bool IshOutput::open(const std::string& name, bool append) {
  // A file of this name may still be taking an earlier block's bytes: emptying it now
  // would mix the two. A name that does not exist yet is no file under way.
  if (!closing_.empty() && store_.exists(name)) settle(true);
  OsError error;
  std::unique_ptr<ByteSink> sink = store_.open(name, append, &error);
  if (!sink) {
    all_created_ = false;
    warn_block_kept(name, "can not be created (" + error.message + ")");
    return false;
  }
  writer_ = behind_ ? std::make_unique<TextWriter>(std::move(sink), *behind_)
                    : std::make_unique<TextWriter>(std::move(sink));
  name_ = name;
  return true;
}

void IshOutput::close() {
  if (!writer_) return;
  CloseOutcome outcome = writer_->close_later();
  writer_.reset();
  closing_.push_back(outcome);
  console_.write_later([outcome, name = name_] { return incomplete_warning(name, outcome.get()); });
  settle(false);
}

bool IshOutput::all_written() {
  settle(true);
  return all_written_;
}

// Counts the outcomes of the closes that are known, or with `wait` of all of them.
void IshOutput::settle(bool wait) {
  while (!closing_.empty()) {
    const CloseOutcome& first = closing_.front();
    if (!wait && !first.ready()) return;
    if (first.get().failed()) all_written_ = false;
    closing_.pop_front();
  }
}

void IshOutput::warn_block_kept(const std::string& name, const std::string& why) {
  console_.printf("\n Warning: [%s] %s; its lines stay in the remainder.\n", name.c_str(),
                  why.c_str());
}

}  // namespace peltrak

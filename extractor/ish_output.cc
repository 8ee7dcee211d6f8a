// The open ish file; see ish_output.h. Failures are told on the console on a line
// of their own and remembered, so the run can end with a failure status.
#include "extractor/ish_output.h"

namespace peltrak {

void IshOutput::open(const std::string& name, bool append) {
  OsError error;
  std::unique_ptr<ByteSink> sink = store_.open(name, append, &error);
  if (!sink) {
    all_created_ = false;
    warn_block_kept(name, "can not be created (" + error.message + ")");
    return;
  }
  writer_ = std::make_unique<TextWriter>(std::move(sink));
  name_ = name;
}

void IshOutput::close() {
  if (!writer_) return;
  if (!writer_->close()) {
    all_written_ = false;
    console_.printf("\n Warning: [%s] was not written completely (%s).\n", name_.c_str(),
                    writer_->error().message.c_str());
  }
  writer_.reset();
}

void IshOutput::warn_block_kept(const std::string& name, const std::string& why) {
  console_.printf("\n Warning: [%s] %s; its lines stay in the remainder.\n", name.c_str(),
                  why.c_str());
}

}  // namespace peltrak

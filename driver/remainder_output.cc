// The remainder output; see remainder_output.h.
//
// The work file is created exclusively, so that the remainder of an earlier run,
// left there by an interruption or a failure, is never emptied: the run refuses
// instead and the user decides.
#include "driver/remainder_output.h"

namespace peltrak {

namespace {

// Opens the work file, refusing when one is there already or when it is the target.
void open_work_file(Platform& platform, const std::string& target, RemainderOutput* output) {
  output->name = kWorkFile;
  if (platform.same_file(kWorkFile, target)) {
    output->refusal = Refusal::kOutputIsTarget;
    return;
  }
  if (platform.exists(kWorkFile)) {
    output->refusal = Refusal::kWorkFileExists;
    return;
  }
  // Made and marked with interruptions held back: an interruption in between would leave
  // it, and marking it first could remove a work file that is not this run's. Unmarked
  // (no more can be marked), it is left after an interruption and refused by the next
  // run, which says why: no remainder is lost either way.
  platform.hold_interruptions();
  Result<std::unique_ptr<ByteSink>> sink = platform.open_write(kWorkFile, OpenMode::kExclusive);
  if (sink.ok()) (void)platform.remove_if_interrupted(kWorkFile);
  platform.release_interruptions();
  if (!sink.ok()) {
    output->refusal = sink.error().kind == ErrorKind::kExists ? Refusal::kWorkFileExists
                                                              : Refusal::kWorkFileFailed;
    output->open_error = sink.error();
    return;
  }
  output->sink = std::move(sink.value());
  output->created_work_file = true;
}

// Opens the second file name; false, with the reason kept, when it cannot be opened.
bool open_second_name(Platform& platform, const std::string& second, const std::string& target,
                      RemainderOutput* output) {
  output->name = second;
  if (platform.same_file(second, target)) {
    output->refusal = Refusal::kOutputIsTarget;
    return true;
  }
  // A file this run creates is unfinished until the pass ends, and is marked before it is
  // made; one that was there is the user's, emptied at their request, and stays.
  bool existed = platform.kind_of(second) != FileKind::kMissing;
  if (!existed) output->created_second_name = !platform.remove_if_interrupted(second).failed();
  Result<std::unique_ptr<ByteSink>> sink = platform.open_write(second, OpenMode::kTruncate);
  if (!sink.ok()) {
    if (output->created_second_name) platform.keep_if_interrupted(second);
    output->created_second_name = false;
    output->second_name_error = sink.error();
    output->second_name_failed = true;
    return false;
  }
  output->sink = std::move(sink.value());
  return true;
}

}  // namespace

RemainderOutput open_remainder(Platform& platform, const Options& options) {
  RemainderOutput output;
  if (options.second_name &&
      open_second_name(platform, *options.second_name, options.target, &output))
    return output;
  open_work_file(platform, options.target, &output);
  return output;
}

}  // namespace peltrak

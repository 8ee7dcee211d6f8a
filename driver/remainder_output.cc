// The remainder output; see remainder_output.h.
//
// The work file is created exclusively, so that the remainder of an earlier run is never
// emptied: the run refuses instead and the user decides. The second name is compared
// with the target by the files' identity, not by their names: on a file system that tells
// case apart, mail.log is another file than MAIL.LOG; on one that does not, it is the log.
#include "driver/remainder_output.h"

#include "staging/journal.h"

namespace peltrak {

namespace {

// True when both names denote one file, as its identity tells.
bool is_same_file(Platform& platform, const std::string& a, const std::string& b) {
  Result<FileStamp> stamp_a = platform.stamp_of(a);
  if (!stamp_a.ok()) return false;
  Result<FileStamp> stamp_b = platform.stamp_of(b);
  return stamp_b.ok() && stamp_a.value().same_file(stamp_b.value());
}

// Why `path`, which kind_of could not examine, could not be.
OsError reason_unexamined(Platform& platform, const std::string& path) {
  Result<FileStamp> stamp = platform.stamp_of(path);
  return stamp.ok() ? OsError{ErrorKind::kOther, "it could not be examined"} : stamp.error();
}

// Creates `path` as `mode` says, noted in the run's created files (and its journal) before and
// after it is made; nothing is left of it when the journal can not record it.
Result<std::unique_ptr<ByteSink>> create_noted(Platform& platform, const std::string& path,
                                               OpenMode mode, CreatedFiles& created) {
  if (OsError error = created.note_creating(path); error.failed()) return error;
  Result<std::unique_ptr<ByteSink>> sink = platform.open_write(path, mode);
  if (sink.ok()) {
    OsError error = created.note_made(path);
    if (!error.failed()) return sink;
    (void)sink.value()->close();
    (void)platform.remove_file(path);  // this run's own new file, not yet written
    sink = error;
  }
  created.drop(path);
  return sink;
}

// Opens the work file, refusing when one is there already or when it is the target.
void open_work_file(Platform& platform, const std::string& target, CreatedFiles& created,
                    RemainderOutput* output) {
  output->name = kWorkFile;
  if (platform.same_file(kWorkFile, target)) {
    output->refusal = Refusal::kOutputIsTarget;
    return;
  }
  if (platform.exists(kWorkFile)) {
    // Another run's work file, when that run's journal is locked; else one no journal explains.
    bool locked = platform.open_journal(kJournalName).error().kind == ErrorKind::kLocked;
    output->refusal = locked ? Refusal::kAnotherRun : Refusal::kWorkFileExists;
    return;
  }
  // Added and made with a closed console's removal held back: it could otherwise remove a
  // work file of another run that took the name in between. Released again when memory runs
  // out meanwhile too.
  Result<std::unique_ptr<ByteSink>> sink = [&] {
    platform.hold_interruptions();
    struct Release {
      Platform& platform;
      ~Release() { platform.release_interruptions(); }
    } release{platform};
    return create_noted(platform, kWorkFile, OpenMode::kExclusive, created);
  }();
  if (!sink.ok()) {
    ErrorKind kind = sink.error().kind;
    output->refusal = kind == ErrorKind::kExists   ? Refusal::kWorkFileExists
                      : kind == ErrorKind::kLocked ? Refusal::kAnotherRun
                                                   : Refusal::kWorkFileFailed;
    output->open_error = sink.error();
    return;
  }
  output->sink = std::move(sink.value());
  output->created_work_file = true;
}

// Creates the second-name file, which did not exist; the error when it cannot be.
Result<std::unique_ptr<ByteSink>> create_second_name(Platform& platform, const std::string& second,
                                                     const std::string& target,
                                                     CreatedFiles& created) {
  Result<std::unique_ptr<ByteSink>> sink =
      create_noted(platform, second, OpenMode::kTruncate, created);
  if (!sink.ok()) return sink;
  if (!is_same_file(platform, second, target)) return sink;
  // Another name for the log after all (made meanwhile): nothing is written to it.
  (void)sink.value()->close();
  created.drop(second);
  return OsError{ErrorKind::kExists, "it is the target file itself"};
}

// Opens the second file name, or says why it cannot be.
void open_second_name(Platform& platform, const std::string& second, const std::string& target,
                      RunRecords records, RemainderOutput* output) {
  output->name = second;
  FileKind kind = platform.kind_of(second);
  if (kind == FileKind::kUnknown) {  // no missing file: nothing is made or emptied under it
    output->refusal = Refusal::kSecondNameFailed;
    output->open_error = reason_unexamined(platform, second);
    return;
  }
  if (kind != FileKind::kMissing && is_same_file(platform, second, target)) {
    output->refusal = Refusal::kOutputIsTarget;
    return;
  }
  if (kind == FileKind::kMissing) {
    Result<std::unique_ptr<ByteSink>> sink =
        create_second_name(platform, second, target, records.created);
    if (sink.ok()) {
      output->sink = std::move(sink.value());
      return;
    }
    ErrorKind kind = sink.error().kind;
    output->refusal = kind == ErrorKind::kExists   ? Refusal::kOutputIsTarget
                      : kind == ErrorKind::kLocked ? Refusal::kAnotherRun
                                                   : Refusal::kSecondNameFailed;
    output->open_error = sink.error();
    return;
  }
  Result<NewTexts::Opened> opened = records.new_texts.open(second);
  if (!opened.ok()) {
    output->refusal = Refusal::kSecondNameFailed;
    output->open_error = opened.error();
    return;
  }
  output->sink = std::move(opened.value().sink);
  output->in_place_why = opened.value().in_place_why;
}

}  // namespace

RemainderOutput open_remainder(Platform& platform, const Options& options, RunRecords records) {
  RemainderOutput output;
  if (options.second_name) {
    open_second_name(platform, *options.second_name, options.target, records, &output);
  } else {
    open_work_file(platform, options.target, records.created, &output);
  }
  return output;
}

}  // namespace peltrak

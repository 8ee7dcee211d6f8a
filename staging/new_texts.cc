// The new texts of existing files; see new_texts.h.
#include "staging/new_texts.h"

namespace peltrak {

namespace {

// How often a private name is drawn before the folder is taken to allow none.
constexpr int kPrivateNameTries = 100;

}  // namespace

Result<NewTexts::Opened> NewTexts::open(const std::string& path, bool make_later) {
  const std::string name = platform_.followed_path(path);
  // A file whose owner took its write bits away is never replaced nor rewritten, whoever runs.
  if (platform_.is_read_only(name)) return OsError{ErrorKind::kOther, "it is read-only"};
  if (auto found = by_name_.find(name); found != by_name_.end()) return open_again(found->second);
  FileKind kind = platform_.kind_of(name);
  if (kind == FileKind::kUnknown) {  // no file to empty in place: refused with the reason
    Result<FileStamp> stamp = platform_.stamp_of(name);
    return stamp.ok() ? OsError{ErrorKind::kOther, "it could not be examined"} : stamp.error();
  }
  // A device or a pipe takes its text as it comes.
  if (kind != FileKind::kRegular) return open_in_place(path, {});
  if (Result<FileStamp> stamp = platform_.stamp_of(name); stamp.ok() && stamp.value().links > 1)
    return open_in_place(path, "it has other links, which would keep the old text");
  if (dry_run_) {
    Result<std::unique_ptr<ByteSink>> sink = platform_.open_write(name, OpenMode::kTruncate);
    if (!sink.ok()) return sink.error();
    by_name_[name] = staged_.size();
    staged_.push_back(Staged{name, name, Fate::kReplace, {}});
    return Opened{std::move(sink.value()), nullptr, {}};
  }
  // A file that may not be written is refused as an emptying open refuses it; an open for
  // appending that writes nothing asks the same and changes nothing.
  Result<std::unique_ptr<ByteSink>> probe = platform_.open_write(name, OpenMode::kAppend);
  if (!probe.ok()) return probe.error();
  if (OsError closed = probe.value()->close(); closed.failed()) return closed;
  return stage(path, name, make_later);
}

// The caller opens a name again only once its earlier file is closed, and so made. A refused
// open leaves the earlier posting's fate as it was: a file it kept stays kept.
Result<NewTexts::Opened> NewTexts::open_again(std::size_t index) {
  Staged& staged = staged_[index];
  if (staged.private_name.empty())
    return OsError{ErrorKind::kOther, "its private file was not made"};
  Result<std::unique_ptr<ByteSink>> sink =
      platform_.open_write(staged.private_name, OpenMode::kTruncate);
  if (!sink.ok()) return sink.error();
  staged.fate = Fate::kReplace;
  staged.other.clear();
  return Opened{std::move(sink.value()), nullptr, {}};
}

Result<NewTexts::Opened> NewTexts::stage(const std::string& path, const std::string& name,
                                         bool make_later) {
  std::string folder = name.substr(0, platform_.name_offset(name));
  if (make_later && folders_allowing_.count(folder) != 0) {
    by_name_[name] = staged_.size();
    Staged& record = staged_.emplace_back(Staged{name, {}, Fate::kReplace, {}});
    return Opened{nullptr, make_private_later(&record, name), {}};
  }
  std::string private_name;
  bool unrecorded = false;
  Result<std::unique_ptr<ByteSink>> sink = create_private(name, &private_name, &unrecorded);
  // A file the journal could not record is not made; nor is the text then written in place.
  if (unrecorded) return sink.error();
  if (!sink.ok())
    return open_in_place(path,
                         "no private file can be made beside it (" + sink.error().message + ")");
  folders_allowing_.insert(std::move(folder));
  by_name_[name] = staged_.size();
  staged_.push_back(Staged{name, private_name, Fate::kReplace, {}});
  return Opened{std::move(sink.value()), nullptr, {}};
}

// The record keeps its place in staged_ (a deque) however many are added meanwhile; it is
// read again only once this file is closed.
NewTexts::MakeSink NewTexts::make_private_later(Staged* record, std::string name) {
  return [this, record, name = std::move(name)]() -> Result<std::unique_ptr<ByteSink>> {
    std::string private_name;
    bool unrecorded = false;
    Result<std::unique_ptr<ByteSink>> sink = create_private(name, &private_name, &unrecorded);
    if (sink.ok()) record->private_name = std::move(private_name);
    return sink;
  };
}

// Draws ".peltrak-" and six random letters and digits, in the folder of `path`.
std::string NewTexts::private_name_beside(const std::string& path) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = path.substr(0, platform_.name_offset(path)) + ".peltrak-";
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kAlphabet) - 2);
  std::lock_guard<std::mutex> lock(random_mutex_);
  for (int i = 0; i < 6; ++i) name += kAlphabet[pick(random_)];
  return name;
}

// Each private name is added to the run's created files (and its journal) before it is made,
// and dropped when it was not made; safe on any thread.
Result<std::unique_ptr<ByteSink>> NewTexts::create_private(const std::string& path,
                                                           std::string* name, bool* unrecorded) {
  OsError error;
  for (int attempt = 0; attempt < kPrivateNameTries; ++attempt) {
    *name = private_name_beside(path);
    if (OsError noted = created_.note_creating(*name); noted.failed()) {
      *unrecorded = true;
      return noted;
    }
    Result<std::unique_ptr<ByteSink>> sink = platform_.open_write(*name, OpenMode::kExclusive);
    if (sink.ok()) {
      OsError noted = created_.note_made(*name);
      if (!noted.failed()) return sink;
      *unrecorded = true;  // held still: removed with the run's files
      return noted;
    }
    created_.drop(*name);
    error = sink.error();
    if (error.kind != ErrorKind::kExists) break;
  }
  return error;
}

Result<NewTexts::Opened> NewTexts::open_in_place(const std::string& path, std::string why) {
  Result<std::unique_ptr<ByteSink>> sink = platform_.open_write(path, OpenMode::kTruncate);
  if (!sink.ok()) return sink.error();
  return Opened{std::move(sink.value()), nullptr, std::move(why)};
}

bool NewTexts::is_staged(const std::string& path) {
  return by_name_.count(platform_.followed_path(path)) != 0;
}

void NewTexts::keep_file(const std::string& path, std::string other) {
  auto found = by_name_.find(platform_.followed_path(path));
  if (found == by_name_.end()) return;
  Staged& staged = staged_[found->second];
  staged.fate = other.empty() ? Fate::kDiscard : Fate::kMoveTo;
  staged.other = std::move(other);
}

// In a dry run the text is the planned file under the kept file's name: it is renamed or
// removed as a real private file would be.
OsError NewTexts::settle_kept(const Staged& staged, PutFlaws* flaws) {
  if (staged.fate == Fate::kDiscard) {
    OsError error = platform_.remove_file(staged.private_name);
    if (!error.failed()) created_.drop(staged.private_name);
    return error;
  }
  // A file of this run's, as private as any it makes from the kept one.
  OsError permissions = platform_.copy_permissions(staged.name, staged.private_name);
  OsError error = platform_.rename_noreplace(staged.private_name, staged.other);
  if (error.failed()) return error;
  created_.drop(staged.private_name);
  if (permissions.failed()) {
    flaws->permissions = std::move(permissions);
    flaws->moved_to = staged.other;
  }
  return {};
}

OsError NewTexts::put_in_place(const Staged& staged, PutFlaws* flaws) {
  if (staged.fate != Fate::kReplace) return settle_kept(staged, flaws);
  if (staged.private_name == staged.name) return {};  // a dry run's, counted in place
  flaws->permissions = platform_.copy_permissions(staged.name, staged.private_name);
  std::string aside;
  OsError error;
  for (int attempt = 0; attempt < kPrivateNameTries; ++attempt) {
    aside = private_name_beside(staged.name);
    error = platform_.rename_noreplace(staged.name, aside);
    if (error.kind != ErrorKind::kExists) break;
  }
  if (error.failed()) return error;
  // From here the old text is aside: a failure of the next step, for want of memory too,
  // puts it back.
  error = unless_out_of_memory(
      [&] { return platform_.rename_noreplace(staged.private_name, staged.name); });
  if (error.failed()) {
    // The old text back under its name; should that fail too, the message says where it is.
    if (unless_out_of_memory([&] {
          return platform_.rename_noreplace(aside, staged.name);
        }).failed())
      error.message += "; its old text is in " + aside;
    return error;
  }
  created_.drop(staged.private_name);
  // The new text is in place; an old one that stays under its private name loses nothing,
  // but is told, since the user would otherwise find it unexplained.
  if (OsError removed = unless_out_of_memory([&] { return platform_.remove_file(aside); });
      removed.failed()) {
    flaws->aside = std::move(aside);
    flaws->aside_error = std::move(removed);
  }
  return {};
}

}  // namespace peltrak

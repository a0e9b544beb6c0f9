#include "levels/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "levels/log.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

std::atomic<FileStepHook> step_hook{nullptr};

void AfterStep(FileStep step) {
  if (const FileStepHook hook = step_hook.load()) hook(step);
}

std::string Reason(const fs::path& path, std::string_view what) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// Closes on every way out, including a test's simulated crash.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Makes the directory's entries durable (a new or renamed name inside it).
bool SyncDirectory(const fs::path& dir) {
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

fs::path ParentDirectory(const fs::path& path) {
  const fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// After a rename the new name is only durable once the directory is.
void SyncDirectoryOf(const fs::path& path) {
  const fs::path dir = ParentDirectory(path);
  if (!SyncDirectory(dir)) LogWarning(Reason(dir, "cannot sync the directory"));
  AfterStep(FileStep::SyncDirectory);
}

}  // namespace

void SetFileStepHookForTests(FileStepHook hook) { step_hook.store(hook); }

std::optional<std::string> WriteFileSafely(const fs::path& path, std::string_view bytes, FileAccess access) {
  const fs::path temporary = WithSuffix(path, "~");
  const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0644;
  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (fd.get() < 0) return Reason(temporary, "cannot create");
  // A temporary file left by an older save keeps its mode through O_CREAT.
  if (access == FileAccess::OwnerOnly && ::fchmod(fd.get(), mode) != 0) return Reason(temporary, "cannot protect");
  AfterStep(FileStep::CreateTemporary);
  // A save that fails takes its temporary file away (a full disk stays no
  // fuller); the old file was never touched.
  const auto fail = [&](const fs::path& subject, std::string_view what) {
    std::string reason = Reason(subject, what);
    if (fd.get() >= 0) ::close(fd.Release());
    ::unlink(temporary.c_str());
    return reason;
  };
  if (!WriteAll(fd.get(), bytes)) return fail(temporary, "cannot write");
  AfterStep(FileStep::WriteTemporary);
  if (::fsync(fd.get()) != 0) return fail(temporary, "cannot sync");
  AfterStep(FileStep::SyncTemporary);
  if (::close(fd.Release()) != 0) return fail(temporary, "cannot close");
  AfterStep(FileStep::CloseTemporary);
  // rename replaces the old file in one step: there is no moment without it.
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(path, "cannot replace");
  AfterStep(FileStep::Rename);
  SyncDirectoryOf(path);
  return std::nullopt;
}

std::optional<std::string> MoveFile(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return "cannot move " + from.string() + " to " + to.string() + ": " + std::strerror(errno);
  }
  AfterStep(FileStep::Rename);
  SyncDirectoryOf(to);
  return std::nullopt;
}

std::optional<std::string> ReadWholeFile(const fs::path& path, std::string& out_bytes) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::string("cannot be opened (") + std::strerror(errno) + ")";
  out_bytes.clear();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::string("cannot be read (") + std::strerror(errno) + ")";
    }
    if (got == 0) return std::nullopt;
    out_bytes.append(buffer, static_cast<size_t>(got));
  }
}

namespace {

// Makes dir and its missing parents; an existing directory is left as it is
// unless it is the one asked for (an owner-only data folder under /tmp or
// the home folder must not take the others' access to those away).
std::optional<std::string> MakeDirectoriesFrom(const fs::path& dir, FileAccess access, bool asked_for) {
  const fs::path target = dir.has_filename() ? dir : dir.parent_path();
  struct stat info;
  if (target.empty() || ::stat(target.c_str(), &info) == 0) {
    if (target.empty()) return std::nullopt;
    if (S_ISDIR(info.st_mode)) {
      if (asked_for && access == FileAccess::OwnerOnly) RestrictToOwner(target);
      return std::nullopt;
    }
    errno = ENOTDIR;
    return Reason(target, "cannot create the directory");
  }
  if (target.has_parent_path() && target.parent_path() != target) {
    if (auto problem = MakeDirectoriesFrom(target.parent_path(), access, /*asked_for=*/false)) return problem;
  }
  const mode_t mode = access == FileAccess::OwnerOnly ? 0700 : 0755;
  if (::mkdir(target.c_str(), mode) != 0 && errno != EEXIST) return Reason(target, "cannot create the directory");
  if (!SyncDirectory(ParentDirectory(target))) {
    LogWarning(Reason(ParentDirectory(target), "cannot sync the directory"));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> MakeDirectories(const fs::path& dir, FileAccess access) {
  return MakeDirectoriesFrom(dir, access, /*asked_for=*/true);
}

void RestrictToOwner(const fs::path& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || info.st_uid != ::geteuid()) return;
  if ((info.st_mode & 077) == 0) return;
  if (::chmod(path.c_str(), info.st_mode & 0700) != 0) LogWarning(Reason(path, "cannot make private"));
}

bool FileExists(const fs::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

fs::path WithSuffix(const fs::path& path, std::string_view suffix) {
  fs::path result = path;
  result += suffix;
  return result;
}

}  // namespace quillmar

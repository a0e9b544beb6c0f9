#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmar {

// The file operations of a save, in order. A crash after any of them leaves
// the old or the new file whole.
enum class FileStep {
  CreateTemporary,
  WriteTemporary,
  SyncTemporary,
  CloseTemporary,
  Rename,
  SyncDirectory,
};

// Called after each file operation of a save or a move. Tests install a hook
// that throws (an exception not derived from std::exception, which nothing
// here catches) to stop a save as a power cut would.
using FileStepHook = void (*)(FileStep step);
void SetFileStepHookForTests(FileStepHook hook);

// Who may read what a save writes: everyone (solutions, levels, pictures),
// or only the device's user (the file with the device's identity, and the
// folders it lives in).
enum class FileAccess { Shared, OwnerOnly };

// Replaces path with bytes: writes and syncs path + "~", renames it over
// path (atomically, so path never goes missing) and syncs the directory.
// On failure gives the reason; path is untouched and the temporary removed.
std::optional<std::string> WriteFileSafely(const std::filesystem::path& path, std::string_view bytes,
                                           FileAccess access = FileAccess::Shared);

// Renames from to to, replacing to, and syncs the directory.
std::optional<std::string> MoveFile(const std::filesystem::path& from, const std::filesystem::path& to);

// The whole content of a file, or the reason it cannot be read (without
// the file's name).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::string& out_bytes);

// Makes dir and its missing parents. Each new directory is synced into its
// parent, so that a file saved inside it outlasts a power cut along with it.
// OwnerOnly makes the new directories, and dir itself when the user owns it,
// private to the user.
std::optional<std::string> MakeDirectories(const std::filesystem::path& dir,
                                           FileAccess access = FileAccess::Shared);

// Takes the group's and others' access away from a file or directory the
// user owns (one made before it was made private).
void RestrictToOwner(const std::filesystem::path& path);

bool FileExists(const std::filesystem::path& path);

// path with suffix appended to its file name ("x.jsl" + ".bak").
std::filesystem::path WithSuffix(const std::filesystem::path& path, std::string_view suffix);

}  // namespace quillmar

// quillmar store show | update: the level store without the headset.

#include <mutex>
#include <ostream>
#include <vector>

#include "levels/level.h"
#include "levels/log.h"
#include "levels/plain_text.h"
#include "levels/server_requests.h"
#include "levels/store.h"
#include "quillmar/commands.h"

namespace quillmar::cli {
namespace {

// Goes to the error stream with exit code 2, both for a flag the settings refuse and for anything
// but one single word, show or update, left after the flags.
constexpr const char* kStoreUsage =
    "usage: quillmar store show|update [--data-dir DIR] [--resources DIR] [--server URL]\n"
    "                                  [--server-certificate FILE] [--server-timeout SECONDS]\n";

// Keeps what the levels code logs, possibly from a request thread, until the
// command prints it.
class LogToStream {
 public:
  // The sink captures this, so it must be taken out again before the object goes; the destructor
  // does that. Info messages are dropped before the lock is taken.
  explicit LogToStream(std::ostream& err) : err_(err) {
    SetLevelsLogSink([this](LogLevel level, std::string_view message) {
      if (level == LogLevel::Info) return;
      std::lock_guard lock(mutex_);
      lines_.push_back((level == LogLevel::Error ? "error: " : "warning: ") + std::string(message));
    });
  }
  ~LogToStream() {
    // The sink goes first, so that messages logged later don't end up in lines_ after its last
    // printing.
    SetLevelsLogSink(nullptr);
    Flush();
  }
  // Empties the list as it prints, so the destructor's flush shows just what came after an earlier
  // one. The lock keeps a request thread from growing the list meanwhile.
  void Flush() {
    std::lock_guard lock(mutex_);
    for (const std::string& line : lines_) err_ << line << "\n";
    lines_.clear();
  }

 private:
  std::ostream& err_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

std::string SourceName(StoreSource source) {
  switch (source) {
    case StoreSource::StoreFile:
      return Level::GetLevelsStoreFileName().string();
    case StoreSource::BuiltInLevels:
      return "the built-in levels, " + Level::GetBuiltInLevelsFileName().string();
    case StoreSource::Empty:
      break;
  }
  return "no levels";
}

// A level's texts as the terminal shows them: a store file or a custom level
// may hold anything, and a terminal obeys what it should only show.
std::string Shown(std::string_view text) { return PrintableText(text, kMaxShownTextChars); }

// The author is left out when blank. A level that is neither solved nor in progress gets no state
// at the end of its line.
void PrintLevel(const LevelFile& level, std::ostream& out) {
  out << "  " << Shown(level.codename) << "  " << Shown(level.title);
  if (!IsBlank(level.author)) out << " (" << Shown(level.author) << ")";
  // Both start without a value and are read in the Solved branch alone.
  int ncycles, nblocks;
  const Level::SolvedState state = Level::GetSolvedState(level, ncycles, nblocks);
  if (state == Level::SolvedState::Solved) {
    out << "  solved: " << ncycles << " cycles, " << nblocks << " blocks";
  } else if (state == Level::SolvedState::InProgress) {
    out << "  in progress";
  }
  out << "\n";
}

// Lists by category, sorted within each. The total in the first line counts the store's own list,
// while the custom category is counted from what LoadCustomLevels returns.
int Show(Streams streams) {
  StoreSource source;
  const auto store = LoadStore(Level::GetLevelsStoreFileName(), Level::GetBuiltInLevelsFileName(), &source);
  streams.out << "store: " << SourceName(source) << ", revision " << store->latest_revision << ", "
              << store->levels.size() << " levels\n";
  for (const std::string& category : SortedCategories(store->levels)) {
    LevelList levels;
    if (category == LevelFile::CATEGORY_CUSTOM) {
      levels = Level::LoadCustomLevels();
    } else {
      for (const auto& level : store->levels) {
        if (level->category == category) levels.push_back(level);
      }
    }
    SortLevels(levels);
    streams.out << Shown(category) << " (" << levels.size() << ")\n";
    for (const auto& level : levels) PrintLevel(*level, streams.out);
  }
  return 0;
}

// Compares the store as loaded with the updated one, so both must still be at hand, unmodified,
// after the update.
void PrintChanges(const LevelStore& before, const LevelStore& after, std::ostream& out) {
  const StoreChanges changes = CompareStores(before, after);
  out << "revision " << before.latest_revision << " -> " << after.latest_revision << "\n";
  // The title and category are looked up in the store passed as where; a codename not found there
  // is printed alone.
  const auto print = [&](const char* what, const std::vector<std::string>& codenames, const LevelStore& where) {
    for (const std::string& codename : codenames) {
      out << what << " " << Shown(codename);
      for (const auto& level : where.levels) {
        if (level->codename == codename) {
          out << "  " << Shown(level->title) << " [" << Shown(level->category) << "]";
          break;
        }
      }
      out << "\n";
    }
  };
  print("added:", changes.added, after);
  print("changed:", changes.changed, after);
  // A removed level is missing from the new store, so its title has to come from the old one.
  print("removed:", changes.removed, before);
  if (changes.scored > 0) out << "new score statistics for " << changes.scored << " levels\n";
  // New statistics alone count as a change: with three empty lists and scored at 3, the line above
  // is printed and this one is not.
  if (changes.added.empty() && changes.changed.empty() && changes.removed.empty() && changes.scored == 0) {
    out << "no changes\n";
  }
}

// "by W: c0 c1 ... c9", one histogram of a level's statistics.
std::string HistogramLine(const ScoreHistogram& histogram) {
  // A width of 10 with counts 4, 0 and 7 gives "by 10: 4 0 7".
  std::string line = "by " + std::to_string(histogram.bucket_width) + ":";
  for (int count : histogram.counts) line += " " + std::to_string(count);
  return line;
}

// The statistics the picker would chart, one line per level that has them.
void PrintStatistics(const LevelStore& store, std::ostream& out) {
  for (const auto& level : store.levels) {
    const std::optional<ScoreHistogram> cycles = ParseScoreStats(level->score_stats, 0);
    const std::optional<ScoreHistogram> blocks = ParseScoreStats(level->score_stats, 1);
    // A level is skipped unless both its cycles (index 0) and its blocks (index 1) parse, so one
    // histogram is never shown without the other.
    if (!cycles || !blocks) continue;
    out << "statistics of " << Shown(level->codename) << ": cycles " << HistogramLine(*cycles) << "; blocks "
        << HistogramLine(*blocks) << "\n";
  }
}

// Returns 2 when no server can be used, 1 when the update fails and 0 when it succeeds, even if
// nothing changed. The update gets a copy of the store, which leaves the loaded one as the
// "before" of the comparison.
int Update(Streams streams, LogToStream& log) {
  if (Level::Settings().server_url.empty()) {
    streams.err << "quillmar store update: no level server is configured (--server URL or $QUILLMAR_SERVER)\n";
    return 2;
  }
  const auto store = LoadStore(Level::GetLevelsStoreFileName(), Level::GetBuiltInLevelsFileName());
  const std::optional<ServerAccess> server = ServerAccessFromSettings(Level::Settings());
  if (!server) return 2;
  // The same request and merge as the game's update thread, run here directly.
  const auto updated = RunStoreUpdate(*server, CopyStore(*store), Level::GetLevelsStoreFileName());
  // Prints warnings and errors of the request ahead of the verdict or the list of changes, not
  // after them when the log is destroyed.
  log.Flush();
  if (!updated) {
    streams.err << "quillmar store update: the store was not updated\n";
    return 1;
  }
  PrintChanges(*store, *updated, streams.out);
  PrintStatistics(*updated, streams.out);
  return 0;
}

}  // namespace

int RunStore(Arguments args, Streams streams) {
  // TakeFlags needs a list it can change: it takes its flags out, and "update --server URL" must
  // leave just "update" for the check below.
  std::vector<std::string> rest(args.begin(), args.end());
  LevelSettings settings = LevelSettings::FromEnvironment();
  if (auto problem = settings.TakeFlags(rest)) {
    streams.err << "quillmar store: " << *problem << "\n" << kStoreUsage;
    return 2;
  }
  if (rest.size() != 1 || (rest[0] != "show" && rest[0] != "update")) {
    streams.err << kStoreUsage;
    return 2;
  }
  // Comes before either subcommand, since both work through Level's settings and file names.
  Level::Start(settings);
  // Lives until the subcommand has returned, so what "show" logs is printed after its listing.
  LogToStream log(streams.err);
  return rest[0] == "show" ? Show(streams) : Update(streams, log);
}

}  // namespace quillmar::cli

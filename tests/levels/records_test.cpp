/*
 * Pins the JSON text of the stored and exchanged records and the way such text is read back.
 * ToJsonText turns a record into text; ParseJsonRecord gives a value or, when it has none, an
 * error message. The tests go from exact output through defaults and round trips to input that
 * must be refused: wrong types, numbers out of range, invalid bytes and texts that grow too large
 * when parsed. Key order and error wording are compared literally, so a change to either in the
 * record code shows up here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "levels/json_io.h"
#include "levels/level.h"
#include "levels/records.h"

namespace quillmar {
namespace {

TEST(Records, LevelFileWritesEveryKeyInDeclarationOrder) {
  LevelFile level;
  level.codename = "C-ABCDEFGHIJK";
  level.title = "Ring";
  level.author = "Ann";
  level.category = "Custom";
  level.title_sort = 2.5f;
  // 0.7f has to be written as 0.7, not as the 0.699999988 that shows when the float is widened to
  // a double.
  level.cat_sort = 0.7f;
  level.min_input_steps = 4;
  level.background = "Red";
  level.hidden_blocks = Level::HiddenBlocks::Rotator;
  level.blocks = {114, 0, 0, 0};
  // Set here so that its absence from the expected text means something. Empty strings such as
  // ident are written all the same, and hidden_blocks goes out as a number.
  level.score_stats = "kept in memory only";
  EXPECT_EQ(ToJsonText(level),
            R"({"codename":"C-ABCDEFGHIJK","ident":"","title":"Ring","author":"Ann","category":"Custom",)"
            R"("version":"","achievement":"","title_sort":2.5,"cat_sort":0.7,"min_input_steps":4,)"
            R"("background":"Red","hidden_blocks":33554432,"blocks":[114,0,0,0]})");
}

TEST(Records, OtherRecordsWriteTheirKeysInOrder) {
  SolutionFile solution;
  solution.min_input_steps = 3;
  solution.solved_cycles = 95;
  solution.blocks = {114, 1, 2, 3};
  solution.source_file = "/not/written";
  EXPECT_EQ(ToJsonText(solution), R"({"min_input_steps":3,"solved_cycles":95,"blocks":[114,1,2,3]})");

  LocalSettings local;
  local.machine_ident = "abcdefghijklmnop";
  EXPECT_EQ(ToJsonText(local), R"({"machine_ident":"abcdefghijklmnop","user_name":"","effects_volume":1.0,)"
                               R"("music_volume":0.7,"passthrough_volume":0.0,"left_handed":false,)"
                               R"("seated_height_offset":0.0,"pointer_smoothing":"off","large_text":false})");

  const AddScore score{"C-ABCDEFGHIJK", "abcdefghijklmnop", 95, 40, LevelFile::VERSION};
  EXPECT_EQ(ToJsonText(score), R"({"codename":"C-ABCDEFGHIJK","ident":"abcdefghijklmnop","ncycles":95,)"
                               R"("nblocks":40,"version":"1.2.0q"})");

  LevelStore store{LevelFile::VERSION, 12, {}};
  EXPECT_EQ(ToJsonText(store), R"({"version":"1.2.0q","latest_revision":12,"levels":[]})");
}

TEST(Records, MissingAndNullKeysKeepTheDefaults) {
  // A null counts as a missing key: music_volume keeps its default of 0.7 and does not become 0 or
  // an error.
  const auto local = ParseJsonRecord<LocalSettings>(R"({"user_name": "Bo", "music_volume": null})");
  ASSERT_TRUE(local.value) << local.error;
  EXPECT_EQ(local.value->user_name, "Bo");
  EXPECT_EQ(local.value->machine_ident, "");
  EXPECT_EQ(local.value->effects_volume, 1.0f);
  EXPECT_EQ(local.value->music_volume, 0.7f);
  EXPECT_EQ(local.value->passthrough_volume, 0.0f);

  const auto level = ParseJsonRecord<LevelFile>(R"({"codename": "X", "unknown": [1, 2]})");
  ASSERT_TRUE(level.value) << level.error;
  // A level with a codename but without blocks counts as empty. The key the record does not know
  // is passed over.
  EXPECT_TRUE(level.value->IsEmpty());
  EXPECT_EQ(level.value->min_input_steps, 0);
}

// The comfort settings came after the first files: a file without them
// reads as before, with its own values kept and the comfort defaults; one
// with them reads them back.
TEST(Records, ALocalFileWithoutTheComfortSettingsReadsAsBeforeAndOneWithThemReadsThemBack) {
  // The volumes differ from their defaults 1.0, 0.7 and 0.0, so a value that got lost would show.
  // They are powers of two, which a float holds exactly.
  const auto older = ParseJsonRecord<LocalSettings>(
      R"({"machine_ident": "abcdefghijklmnop", "user_name": "Bo", "effects_volume": 0.5,)"
      R"( "music_volume": 0.25, "passthrough_volume": 0.125})");
  ASSERT_TRUE(older.value) << older.error;
  EXPECT_EQ(older.value->machine_ident, "abcdefghijklmnop");
  EXPECT_EQ(older.value->user_name, "Bo");
  EXPECT_EQ(older.value->effects_volume, 0.5f);
  EXPECT_EQ(older.value->music_volume, 0.25f);
  EXPECT_EQ(older.value->passthrough_volume, 0.125f);
  EXPECT_FALSE(older.value->left_handed);
  EXPECT_EQ(older.value->seated_height_offset, 0.0f);
  EXPECT_EQ(older.value->pointer_smoothing, "off");
  EXPECT_FALSE(older.value->large_text);

  LocalSettings comfort = *older.value;
  comfort.left_handed = true;
  comfort.seated_height_offset = 0.35f;
  comfort.pointer_smoothing = "high";
  comfort.large_text = true;
  const auto back = ParseJsonRecord<LocalSettings>(ToJsonText(comfort));
  ASSERT_TRUE(back.value) << back.error;
  EXPECT_TRUE(back.value->left_handed);
  EXPECT_EQ(back.value->seated_height_offset, 0.35f);
  EXPECT_EQ(back.value->pointer_smoothing, "high");
  EXPECT_TRUE(back.value->large_text);
  EXPECT_EQ(back.value->music_volume, 0.25f);
}

TEST(Records, FloatsReadBackToTheSame32BitFloat) {
  // The list takes in the largest and the smallest positive float. 16777217 is 2^24 + 1, which a
  // float cannot hold, so the value is already rounded to 16777216 before it is written.
  for (const float value : {0.7f, 0.1f, 1e-7f, 2.1712345e15f, std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(), -3.25f, 16777217.0f}) {
    LevelFile level;
    level.title_sort = value;
    const auto back = ParseJsonRecord<LevelFile>(ToJsonText(level));
    ASSERT_TRUE(back.value) << back.error;
    // Comparing the bytes asks for the identical bit pattern, which is stricter than comparing the
    // values.
    EXPECT_EQ(std::memcmp(&back.value->title_sort, &value, sizeof value), 0) << ToJsonText(level);
  }
}

TEST(Records, ValuesOfTheWrongTypeNameTheKey) {
  // 3000000000 is above the 32-bit maximum of 2147483647, and 1e300 fits a double but not a float,
  // which ends near 3.4e38. In the block case the bad entry has index 6: 6 / 4 gives record 1 and
  // the remainder is integer 2, both counted from 0.
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"title": 5})", "title is not a string"},
      {R"({"min_input_steps": 4.5})", "min_input_steps is not an integer"},
      {R"({"min_input_steps": 3000000000})", "min_input_steps is out of range"},
      {R"({"title_sort": "soon"})", "title_sort is not a number"},
      {R"({"cat_sort": 1e300})", "cat_sort is out of range"},
      {R"({"blocks": {"a": 1}})", "blocks is not an array"},
      {R"({"blocks": [114, 0, 0, 0, 114, 1, "x", 0]})", "block record 1: integer 2 is not a 32-bit integer"},
      {R"([1, 2])", "not a JSON object"},
  };
  for (const auto& c : cases) {
    const auto read = ParseJsonRecord<LevelFile>(c.json);
    EXPECT_FALSE(read.value) << c.json;
    EXPECT_EQ(read.error, c.error) << c.json;
  }
  EXPECT_EQ(ParseJsonRecord<LocalSettings>(R"({"left_handed": 1})").error, "left_handed is not true or false");
  const auto store = ParseJsonRecord<LevelStore>(R"({"levels": [{"title": "ok"}, {"title": 1}]})");
  // A fault inside a list is prefixed with the index of its record, counted from 0.
  EXPECT_EQ(store.error, "levels[1]: title is not a string");
  // rfind with position 0 tests for a prefix. The parser's own wording after the bracket is left
  // open.
  EXPECT_EQ(ParseJsonRecord<LevelFile>("{\"title\": ").error.rfind("not valid JSON (", 0), 0u);
}

TEST(Records, ANumberBeyondADoubleIsAnErrorNotACrash) {
  // These numbers are too large even for a double, so the text fails to parse before a field's
  // range is looked at, and the message is the one for malformed JSON. cat_sort and
  // min_input_steps are not keys of a LevelStore, so a number is refused even where its key would
  // be passed over.
  for (const char* json : {R"({"cat_sort": 3.4e389})", R"({"min_input_steps": -9e999})",
                           R"({"levels": [{"blocks": [1e400]}]})"}) {
    const auto read = ParseJsonRecord<LevelStore>(json);
    EXPECT_FALSE(read.value) << json;
    EXPECT_EQ(read.error.rfind("not valid JSON (", 0), 0u) << read.error;
  }
}

TEST(Records, TextIsUtf8AndInvalidBytesNeverStopASave) {
  LevelFile level;
  level.title = "Grüße ✓";
  const auto back = ParseJsonRecord<LevelFile>(ToJsonText(level));
  ASSERT_TRUE(back.value);
  EXPECT_EQ(back.value->title, "Grüße ✓");
  EXPECT_NE(ToJsonText(level).find("Grüße ✓"), std::string::npos);  // not escaped

  // On writing, the lone 0xFF byte is replaced by U+FFFD, the bytes EF BF BD. Reading is strict
  // and refuses the same byte.
  level.title = "bad \xff byte";
  const std::string text = ToJsonText(level);
  EXPECT_NE(text.find("bad \xEF\xBF\xBD byte"), std::string::npos);
  // A file with invalid UTF-8 inside a string is malformed JSON.
  EXPECT_FALSE(ParseJsonRecord<LevelFile>("{\"title\": \"\xff\"}").value);
}

std::string Repeated(const std::string& part, size_t times) {
  std::string text;
  text.reserve(part.size() * times);
  for (size_t i = 0; i < times; ++i) text += part;
  return text;
}

// Texts that would take far more memory once parsed than their size (or a
// stack per level of nesting) are refused before they are built.
TEST(Records, TextsThatWouldSwellWhenParsedAreRefused) {
  // The record brings its own trailing comma so that copies can be strung together. The list then
  // needs a last element without one, which is why 20000 copies and a "{}" make 20001 records
  // below.
  const std::string removal = R"({"codename":"C-AAAAAAAAAAA","blocks":[]},)";
  const struct {
    const char* name;
    std::string json;
    const char* error;
  } cases[] = {
      {"deep nesting", R"({"mod_levels":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "nested deeper than 32 levels"},
      {"empty objects", R"({"mod_levels":[)" + Repeated("{},", 500000) + "{}]}", "arrays and objects in"},
      {"empty arrays", R"({"scores":"x","x":[)" + Repeated("[],", 500000) + "[]]}", "arrays and objects in"},
      {"too many records", R"({"mod_levels":[)" + Repeated(removal, 100001) + removal.substr(0, removal.size() - 1) + "]}",
       "mod_levels holds more than 100000 records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = ParseJsonRecord<StoreUpdate>(c.json);
    EXPECT_FALSE(read.value);
    EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
  }
  // Brackets inside strings are text, and a real store is accepted.
  const std::string brackets = R"({"title":")" + std::string(200, '[') + R"(\"{"})";
  const auto level = ParseJsonRecord<LevelFile>(brackets);
  ASSERT_TRUE(level.value) << level.error;
  EXPECT_EQ(level.value->title, std::string(200, '[') + "\"{");
  const auto removals = ParseJsonRecord<StoreUpdate>(R"({"mod_levels":[)" + Repeated(removal, 20000) + "{}]}");
  ASSERT_TRUE(removals.value) << removals.error;
  EXPECT_EQ(removals.value->mod_levels.size(), 20001u);
}

}  // namespace
}  // namespace quillmar

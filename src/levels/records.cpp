/*
 * Converts the level, solution, settings, store and score records to and from JSON, through the
 * to_json and from_json overloads that nlohmann finds by argument type. A writer starts from an
 * empty object and adds its keys one by one, and ordered_json keeps that order in the output. A
 * reader fetches the same keys through RecordFieldReader, whatever their order in the input. The
 * two halves of a pair must agree on each key: a name changed in one of them raises no error, and
 * the field just keeps its old value.
 */
#include "levels/records.h"

#include "levels/json_fields.h"

namespace quillmar {

using nlohmann::ordered_json;

void to_json(ordered_json& json, const LevelFile& record) {
  // Drops whatever json held before; a leftover key would stay in the output and keep its old
  // place in the order.
  json = ordered_json::object();
  json["codename"] = record.codename;
  json["ident"] = record.ident;
  json["title"] = record.title;
  json["author"] = record.author;
  json["category"] = record.category;
  json["version"] = record.version;
  json["achievement"] = record.achievement;
  json["title_sort"] = FloatToJson(record.title_sort);
  json["cat_sort"] = FloatToJson(record.cat_sort);
  json["min_input_steps"] = record.min_input_steps;
  json["background"] = record.background;
  json["hidden_blocks"] = record.hidden_blocks;
  json["blocks"] = record.blocks;
}

// Nothing is reset first, so a missing key leaves the value the record came in with. The defaults
// hold only for a freshly made record. score_stats is neither written nor read, so it survives a
// read into an existing record.
void from_json(const ordered_json& json, LevelFile& record) {
  const RecordFieldReader fields(json);
  fields.Read("codename", record.codename);
  fields.Read("ident", record.ident);
  fields.Read("title", record.title);
  fields.Read("author", record.author);
  fields.Read("category", record.category);
  fields.Read("version", record.version);
  fields.Read("achievement", record.achievement);
  fields.Read("title_sort", record.title_sort);
  fields.Read("cat_sort", record.cat_sort);
  fields.Read("min_input_steps", record.min_input_steps);
  fields.Read("background", record.background);
  fields.Read("hidden_blocks", record.hidden_blocks);
  fields.Read("blocks", record.blocks);
}

void to_json(ordered_json& json, const SolutionFile& record) {
  json = ordered_json::object();
  json["min_input_steps"] = record.min_input_steps;
  json["solved_cycles"] = record.solved_cycles;
  // One flat array of numbers, four to a block as BlockCount reckons: three blocks give twelve
  // numbers.
  json["blocks"] = record.blocks;
}

// source_file is not in the JSON, so whoever loads a solution sets it separately.
void from_json(const ordered_json& json, SolutionFile& record) {
  const RecordFieldReader fields(json);
  fields.Read("min_input_steps", record.min_input_steps);
  fields.Read("solved_cycles", record.solved_cycles);
  fields.Read("blocks", record.blocks);
}

void to_json(ordered_json& json, const LocalSettings& record) {
  json = ordered_json::object();
  json["machine_ident"] = record.machine_ident;
  json["user_name"] = record.user_name;
  json["effects_volume"] = FloatToJson(record.effects_volume);
  // Assigned directly, a float would be widened to a double, and 0.7f would be written as
  // 0.699999988079071.
  json["music_volume"] = FloatToJson(record.music_volume);
  json["passthrough_volume"] = FloatToJson(record.passthrough_volume);
  json["left_handed"] = record.left_handed;
  json["seated_height_offset"] = FloatToJson(record.seated_height_offset);
  json["pointer_smoothing"] = record.pointer_smoothing;
  json["large_text"] = record.large_text;
}

void from_json(const ordered_json& json, LocalSettings& record) {
  const RecordFieldReader fields(json);
  fields.Read("machine_ident", record.machine_ident);
  fields.Read("user_name", record.user_name);
  fields.Read("effects_volume", record.effects_volume);
  fields.Read("music_volume", record.music_volume);
  fields.Read("passthrough_volume", record.passthrough_volume);
  fields.Read("left_handed", record.left_handed);
  fields.Read("seated_height_offset", record.seated_height_offset);
  fields.Read("pointer_smoothing", record.pointer_smoothing);
  fields.Read("large_text", record.large_text);
}

void to_json(ordered_json& json, const LevelStore& record) {
  json = ordered_json::object();
  json["version"] = record.version;
  // Stored as a 64-bit integer, not as a floating-point number, so a large revision keeps all its
  // digits.
  json["latest_revision"] = record.latest_revision;
  // nlohmann has no conversion of its own for shared_ptr, so lists of shared levels go through a
  // helper, unlike the plain number arrays in blocks.
  json["levels"] = ListToJson(record.levels);
}

void from_json(const ordered_json& json, LevelStore& record) {
  const RecordFieldReader fields(json);
  fields.Read("version", record.version);
  fields.Read("latest_revision", record.latest_revision);
  fields.Read("levels", record.levels);
}

void to_json(ordered_json& json, const StoreUpdate& record) {
  json = ordered_json::object();
  json["revision"] = record.revision;
  json["mod_levels"] = ListToJson(record.mod_levels);
  // Goes in as one JSON string, with any quotes in it escaped, not as a nested object.
  json["scores"] = record.scores;
}

// The keys differ from LevelStore's: a store read as an update raises no error, because
// latest_revision and levels are ignored as unknown, and a fresh record keeps revision 0 and no
// levels.
void from_json(const ordered_json& json, StoreUpdate& record) {
  const RecordFieldReader fields(json);
  fields.Read("revision", record.revision);
  fields.Read("mod_levels", record.mod_levels);
  fields.Read("scores", record.scores);
}

// All the keys are written even when nothing was set, so a default record still sends ncycles and
// nblocks as 0.
void to_json(ordered_json& json, const AddScore& record) {
  json = ordered_json::object();
  json["codename"] = record.codename;
  json["ident"] = record.ident;
  json["ncycles"] = record.ncycles;
  json["nblocks"] = record.nblocks;
  json["version"] = record.version;
}

// Fields are filled in this order, so an error partway leaves the record half read: if ncycles
// holds a string, codename and ident have already been taken over. Discard the record when this
// throws.
void from_json(const ordered_json& json, AddScore& record) {
  const RecordFieldReader fields(json);
  fields.Read("codename", record.codename);
  fields.Read("ident", record.ident);
  fields.Read("ncycles", record.ncycles);
  fields.Read("nblocks", record.nblocks);
  fields.Read("version", record.version);
}

}  // namespace quillmar

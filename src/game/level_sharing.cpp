/*
 * Works out from the level's solved mark, title and codename what page 1 offers, and sends the
 * level to the store through StoreClient. Publishing and removing share Upload, which shows page 2
 * and leaves a callback for the answer. That callback may outlive the panel, so it logs and
 * refreshes the score first and touches the panel last. `level_file` must be set before Start,
 * which otherwise gives the buttons no actions.
 */
#include "game/level_sharing.h"

#include <string>
#include <utility>

#include "engine/event_log.h"
#include "engine/scene_node.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/panel_nodes.h"
#include "levels/level.h"
#include "levels/plain_text.h"
#include "levels/store.h"
#include "levels/store_client.h"

namespace quillmar {
namespace {

// A server's answer shown on the panel: its first line, as plain text.
std::string OneLine(const std::string& answer) {
  // Without a line end find_first_of gives npos and substr keeps the whole answer; "Bad
  // title\r\nmore" becomes "Bad title".
  const std::string line = answer.substr(0, answer.find_first_of("\r\n"));
  return PlainText(line, kMaxShownTextChars);
}

}  // namespace

void LevelSharing::Start() {
  if (!level_file) return;
  const bool solved = Level::WasSolved(*level_file);
  const bool valid = Level::ValidTitle(*level_file);
  const bool in_store = StoreClient::IsCodeOfNonCustomLevel(level_file->codename);
  ShowPage(1);
  SceneNode& root = node();
  auto& publish = PanelControl<ui::Button>(root, "Commands/1/Publish Button");
  publish.SetInteractable(valid && solved);
  // Depends on the store alone, so a published level can be taken off even when it is not solved
  // or its title is not valid.
  PanelNode(root, "Commands/1/Remove Button").SetActive(in_store);
  PanelNode(root, "Commands/1/CanPublish/Agreement").SetActive(!in_store);
  // Exactly one of the next four nodes is shown: CannotPublish when unsolved, NoName when solved
  // without a valid title, else CanPublish or CanRepublish, depending on whether the level is in
  // the store.
  PanelNode(root, "Commands/1/CannotPublish").SetActive(!solved);
  PanelNode(root, "Commands/1/NoName").SetActive(solved && !valid);
  PanelNode(root, "Commands/1/CanPublish").SetActive(!in_store && solved && valid);
  PanelNode(root, "Commands/1/CanRepublish").SetActive(in_store && solved && valid);
  SetLabelText(PanelNode(root, "Commands/1/CanPublish/TitleAuthor"), level_file->title + "\n" + level_file->author,
               /*plain=*/true);

  Ref<LevelSharing> self(this);
  publish.on_click.RemoveAll();
  publish.on_click.Add([self] {
    if (self) self->PublishOnWorkshop();
  });
  auto& remove = PanelControl<ui::Button>(root, "Commands/1/Remove Button");
  remove.on_click.RemoveAll();
  remove.on_click.Add([self] {
    if (self) self->RemoveFromWorkshop();
  });
  for (const char* close : {"Commands/1/Close Button", "Commands/2/Close Button"}) {
    if (SceneNode* at = root.Find(close)) {
      if (auto* button = at->GetComponent<ui::Button>()) {
        button->on_click.RemoveAll();
        button->on_click.Add([self] {
          if (self) self->CloseDialog();
        });
      }
    }
  }
}

// Any number other than 1 or 2 hides both pages.
void LevelSharing::ShowPage(int page) {
  PanelNode(node(), "Commands/1").SetActive(page == 1);
  PanelNode(node(), "Commands/2").SetActive(page == 2);
}

void LevelSharing::PublishOnWorkshop() { Upload(level_file, /*removing=*/false); }

void LevelSharing::RemoveFromWorkshop() {
  if (!level_file) return;
  // A new record with just the codename and author is sent, so the level held by the panel keeps
  // its contents.
  auto removal = std::make_shared<LevelFile>();
  removal->codename = level_file->codename;
  removal->author = level_file->author;
  Upload(std::move(removal), /*removing=*/true);
}

// The callback shares ownership of `level`, so the codename can still be logged after the panel
// has gone.
void LevelSharing::Upload(std::shared_ptr<LevelFile> level, bool removing) {
  if (!level) return;
  ShowPage(2);
  SceneNode& text = PanelNode(node(), "Commands/2/Text");
  SetLabelText(text, kUploading);
  // The answer may come after the panel is gone (closed, or its scene
  // left): the score and the store are still brought up to date then.
  StoreClient::StartUploadingLevel(*level, [self = Ref<LevelSharing>(this), level, removing](const std::string& answer) {
    // Searching backwards from position 0 can match only at the start, so "Not OK:" does not count
    // as success.
    const bool ok = answer.rfind("OK:", 0) == 0;
    if (removing) {
      EventLog::Write("level_removed", {{"codename", level->codename}, {"answer", OneLine(answer)}});
    } else {
      EventLog::Write("level_published", {{"codename", level->codename}, {"answer", OneLine(answer)}});
    }
    if (ok) StoreClient::StartSendingScore(level, /*full_refresh=*/true);
    LevelSharing* panel = self.get();
    // The Ref may still lead to a panel whose destruction has begun, so both cases are tested
    // before its nodes are used.
    if (panel == nullptr || panel->being_destroyed()) return;
    SceneNode* shown = panel->node().Find("Commands/2/Text");
    if (shown == nullptr) return;
    if (ok) {
      SetLabelText(*shown, kDone);
      shown->set_local_scale(shown->local_scale() * kDoneScale);
    } else {
      SetLabelText(*shown, OneLine(answer), /*plain=*/true);
    }
  });
}

// An upload under way is not cancelled; its callback then finds no panel and skips the display.
void LevelSharing::CloseDialog() { node().Destroy(); }

}  // namespace quillmar

/*
 * Shows log messages as rows in a dialog panel. The listener registered by OnCreate only pushes
 * into a queue guarded by a mutex; Update takes the whole queue and sends each message through
 * HandleLog to ShowRow, which builds the row, trims the oldest ones and places the rest. A problem
 * with the panel's setup goes to Fail, after which no more rows are made.
 */
#include "ombrellui/console_viewer.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_image.h"
#include "ombrellui/dialog.h"

namespace quillmar {

std::thread::id ConsoleViewer::main_thread;

// Copies only what scene data sets. The copy starts with its own queue, no rows and no listener
// id; with a copied id, destroying the copy would remove the original's listener.
ConsoleViewer::ConsoleViewer(const ConsoleViewer& other)
    : SceneComponent(other),
      logSprite(other.logSprite),
      warningSprite(other.warningSprite),
      errorSprite(other.errorSprite),
      rowTemplate(other.rowTemplate) {}

// Covers a viewer whose OnDestroy did not run; OnDestroy zeroes the id, so a listener is not
// removed twice.
ConsoleViewer::~ConsoleViewer() {
  if (listener_ != 0) Log::RemoveListener(listener_);
}

void ConsoleViewer::OnCreate() {
  main_thread = std::this_thread::get_id();
  if (rowTemplate) rowTemplate->SetActive(false);
  // The listener holds the queue itself and not the viewer, so a log call still running on another
  // thread has a live queue even if the viewer goes away.
  std::shared_ptr<Queue> queue = queue_;
  listener_ = Log::AddListener([queue](const LogMessage& message) { queue->Push(message); });
}

void ConsoleViewer::OnDestroy() {
  if (listener_ != 0) Log::RemoveListener(listener_);
  listener_ = 0;
}

void ConsoleViewer::Queue::Push(LogMessage message) {
  std::lock_guard lock(mutex);
  if (waiting.size() >= kQueueCap) {
    waiting.pop_front();
    ++dropped;
  }
  waiting.push_back(std::move(message));
}

void ConsoleViewer::HandleLogThreaded(const std::string& logString, const std::string& stackTrace, LogType type) {
  queue_->Push(LogMessage{type, logString, stackTrace});
}

uint64_t ConsoleViewer::dropped_messages() const {
  std::lock_guard lock(queue_->mutex);
  return queue_->dropped;
}

void ConsoleViewer::Update() {
  std::deque<LogMessage> shown;
  {
    // Swapping keeps the lock short. Rows are built after it is released, because a message logged
    // meanwhile needs the same mutex.
    std::lock_guard lock(queue_->mutex);
    shown.swap(queue_->waiting);
  }
  for (const LogMessage& message : shown) HandleLog(message.text, message.stack_trace, message.type);
}

void ConsoleViewer::Fail(const std::string& problem) {
  // Said once: the error would come back to the console as a message.
  if (broken_) return;
  // Set before logging, so HandleLog already ignores messages when this one arrives.
  broken_ = true;
  Log::Error("log console " + node().PathName() + ": " + problem);
}

void ConsoleViewer::HandleLog(const std::string& logString, const std::string&, LogType type) {
  if (!attached() || being_destroyed() || broken_) return;
  ShowRow(logString, type);
}

void ConsoleViewer::ShowRow(const std::string& text, LogType type) {
  SceneNode* viewport = node().FindChild("Viewport");
  auto* view_rect = viewport ? viewport->GetComponent<ui::RectTransform>() : nullptr;
  auto* row_rect_template = rowTemplate ? rowTemplate->GetComponent<ui::RectTransform>() : nullptr;
  if (!view_rect) return Fail("no child \"Viewport\" with a RectTransform");
  if (!row_rect_template) return Fail("no row template (a rectangle child of the panel)");
  const float h = row_rect_template->rect().height;
  const float H = view_rect->rect().height;
  // Written as a negation so that NaN is refused too; h is a divisor below.
  if (!(h > 0)) return Fail("the row template " + rowTemplate->PathName() + " has no height");
  SceneNode* image_template = rowTemplate->FindChild("Image");
  SceneNode* text_template = rowTemplate->FindChild("Text");
  if (!image_template || !image_template->GetComponent<ui::UiImage>() || !text_template ||
      !text_template->GetComponent<ui::Label>()) {
    return Fail("the row template " + rowTemplate->PathName() + " needs the children \"Image\" and \"Text\"");
  }

  // 1. A new row; every second one shows no background.
  SceneNode& row = engine().Instantiate(*rowTemplate, viewport);
  row.set_name("Row " + std::to_string(total_entries));
  // Counts all rows ever made, not those in view, so a row keeps its look while older ones leave.
  if (total_entries % 2 == 0) {
    if (auto* background = row.GetComponent<ui::UiImage>()) background->SetEnabled(false);
  }
  ++total_entries;
  // 2. Its icon and text.
  const bool error = type == LogType::Error || type == LogType::Assertion || type == LogType::Exception;
  row.FindChild("Image")->GetComponent<ui::UiImage>()->texture =
      type == LogType::Warning ? warningSprite : error ? errorSprite : logSprite;
  row.FindChild("Text")->GetComponent<ui::Label>()->text = text;
  row.SetActive(true);
  items.emplace_back(&row);
  // 3. The oldest go while more rows are kept than fit.
  std::erase_if(items, [](const Ref<SceneNode>& item) { return !item; });
  // With H = 100 and h = 30, ceil(3.33) keeps 4 rows, the top one partly cut off.
  const std::size_t fit = static_cast<std::size_t>(std::max(0.0f, std::ceil(H / h)));
  while (items.size() > fit) {
    items.front()->SetActive(false);
    items.front()->Destroy();
    items.erase(items.begin());
  }
  // 4. Laid out from the top, the newest at the bottom once the view is full.
  float b = std::max(H - 0.25f * h, h * static_cast<float>(items.size()));
  for (const Ref<SceneNode>& item : items) {
    if (auto* rect = item->GetComponent<ui::RectTransform>()) {
      rect->anchor_min.y = 0;
      rect->anchor_max.y = 0;
      rect->pivot.y = 0;
      rect->size_delta.y = h;
      rect->anchored_position.y = b - h;
    }
    b -= h;
  }
  // 5. Drawn again.
  if (auto* dialog = node().GetComponent<Dialog>()) dialog->ScheduleRendering();
}

void RegisterConsoleViewer(ComponentTypes& types) {
  types.Register<ConsoleViewer>("ConsoleViewer")
      .Field("logSprite", &ConsoleViewer::logSprite)
      .Field("warningSprite", &ConsoleViewer::warningSprite)
      .Field("errorSprite", &ConsoleViewer::errorSprite)
      .Field("rowTemplate", &ConsoleViewer::rowTemplate);
}

}  // namespace quillmar

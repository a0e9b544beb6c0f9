#include "state.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace fake_openxr {
namespace {

// A program run in a process of its own sets the runtime up through its
// environment, read when the runtime starts and at each Reset:
// QUILLMAR_FAKE_OPENXR_HEAD="x y z qx qy qz qw" places the headset;
// QUILLMAR_FAKE_OPENXR_NO_OPENGL=1 offers no OpenGL binding;
// QUILLMAR_FAKE_OPENXR_REFUSE_SESSION=1 refuses the session (another
// program holds the headset).
Config ConfigFromEnvironment() {
  Config config;
  if (const char* head = std::getenv("QUILLMAR_FAKE_OPENXR_HEAD"); head != nullptr) {
    XrPosef& pose = config.head;
    // The numbers go straight into the config as they are read, and reading stops at the first
    // that does not parse. "1 1.6 0" thus sets the position and leaves the orientation as it was.
    std::sscanf(head, "%f %f %f %f %f %f %f", &pose.position.x, &pose.position.y, &pose.position.z,
                &pose.orientation.x, &pose.orientation.y, &pose.orientation.z, &pose.orientation.w);
  }
  if (const char* no_opengl = std::getenv("QUILLMAR_FAKE_OPENXR_NO_OPENGL"); no_opengl != nullptr) {
    // Only the exact text "1" takes OpenGL away; "0" or an empty value leaves it on offer.
    config.offer_opengl = std::strcmp(no_opengl, "1") != 0;
  }
  if (const char* refuse = std::getenv("QUILLMAR_FAKE_OPENXR_REFUSE_SESSION"); refuse && std::strcmp(refuse, "1") == 0) {
    config.session_refusal = XR_ERROR_LIMIT_REACHED;
  }
  return config;
}

State Fresh() {
  State state;
  state.config = ConfigFromEnvironment();
  return state;
}

// The Hamilton product. As a rotation, a * b turns by b first and then by a, so the order of the
// arguments matters.
XrQuaternionf Multiply(const XrQuaternionf& a, const XrQuaternionf& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Computes q * v * conjugate(q). The conjugate undoes q only when q has length one, which is why
// callers' poses go through IsUnit before they are stored. A quarter turn about y takes (0, 0, -1)
// to (-1, 0, 0).
XrVector3f Rotate(const XrQuaternionf& q, const XrVector3f& v) {
  const XrQuaternionf p{v.x, v.y, v.z, 0};
  const XrQuaternionf r = Multiply(Multiply(q, p), {-q.x, -q.y, -q.z, q.w});
  return {r.x, r.y, r.z};
}

}  // namespace

// Built at the first call. Reset assigns into the same object, so a State& stays good across it,
// but references to elements inside its containers do not.
State& S() {
  static State state = Fresh();
  return state;
}

// A program run in a process of its own tells its test what it submitted
// through files in the directory QUILLMAR_FAKE_OPENXR_REPORT names: a line
// of "frames.log" for each frame, each step of the session's life and each
// error answered, and the last picture released of each eye, "eye0.ppm" and
// "eye1.ppm", when its swapchain goes. QUILLMAR_FAKE_OPENXR_EXIT_AFTER=N has
// the runtime ask the session to exit once N frames are submitted.
const char* ReportDirectory() {
  const char* directory = std::getenv("QUILLMAR_FAKE_OPENXR_REPORT");
  return directory != nullptr && directory[0] != '\0' ? directory : nullptr;
}

void Report(const std::string& line) {
  const char* directory = ReportDirectory();
  // The file is opened to append and closed again for each line, so a test in another process can
  // read a line as soon as it is written. The directory must exist already; if the file cannot be
  // opened, the line is dropped silently.
  if (directory != nullptr) std::ofstream(std::string(directory) + "/frames.log", std::ios::app) << line << "\n";
}

// The texture's picture, rows from the top as a PPM has them.
void WritePicture(uint32_t texture, int width, int height, const std::string& path) {
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  std::vector<uint8_t> rgba(w * h * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  // OpenGL hands over the bottom row first, so the rows are written from the last to the first.
  // With h = 3 the body sees y = 2, 1, 0: the test comes before the decrement, which suits an
  // unsigned counter. Three of each four bytes are written, since a PPM has no alpha.
  for (std::size_t y = h; y-- > 0;) {
    for (std::size_t x = 0; x < w; ++x) out.write(reinterpret_cast<const char*>(&rgba[(y * w + x) * 4]), 3);
  }
}

void Announce(XrSessionState state) { S().events.push_back({XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED, state}); }

// The flag has EndSession add EXITING after IDLE, which a bare Announce of STOPPING does not do.
void AskToExit() {
  S().exiting = true;
  Announce(XR_SESSION_STATE_STOPPING);
}

// Ids only count up, so a destroyed object's handle does not come to mean a newer object until
// Reset starts the count afresh.
uint64_t MakeObject(const char* kind, uint64_t parent) {
  State& s = S();
  const uint64_t id = s.next_id++;
  s.live[id] = {kind, parent};
  s.objects.push_back({true, kind, id});
  return id;
}

// The kind must match too, so a live space passed where a swapchain is wanted counts as dead.
bool AliveObject(uint64_t id, const char* kind) {
  auto found = S().live.find(id);
  return found != S().live.end() && found->second.kind == kind;
}

void ReleaseSwapchain(uint64_t id) {
  auto found = S().swapchains.find(id);
  if (found == S().swapchains.end()) return;
  const Swapchain& s = found->second;
  // A negative index means that no image was ever released, so there is no picture to write. The
  // picture has to be read before the textures are deleted below.
  if (const char* directory = ReportDirectory(); directory != nullptr && s.released >= 0) {
    WritePicture(s.textures[static_cast<std::size_t>(s.released)], s.width, s.height,
                 std::string(directory) + "/eye" + std::to_string(s.number) + ".ppm");
  }
  glDeleteTextures(static_cast<GLsizei>(s.textures.size()), s.textures.data());
  S().swapchains.erase(found);
}

// What belongs to an object goes first, the latest made first.
XrResult DestroyObject(uint64_t id, const char* kind) {
  State& s = S();
  if (!AliveObject(id, kind)) return XR_ERROR_HANDLE_INVALID;
  // The children are copied out first because each recursive call erases from s.live, which would
  // break a loop still walking it. Copying the kind as well keeps its text alive for the call,
  // which uses it after the entry is erased.
  std::vector<std::pair<uint64_t, std::string>> children;
  for (const auto& [child, object] : s.live) {
    if (object.parent == id) children.emplace_back(child, object.kind);
  }
  for (auto child = children.rbegin(); child != children.rend(); ++child) DestroyObject(child->first, child->second.c_str());
  if (std::strcmp(kind, "swapchain") == 0) ReleaseSwapchain(id);
  if (std::strcmp(kind, "space") == 0) s.spaces.erase(id);
  if (std::strcmp(kind, "action") == 0) s.actions.erase(id);
  if (std::strcmp(kind, "action set") == 0) s.attached_sets.erase(id);
  s.live.erase(id);
  // Logged after the children's own entries, so a test reads in the list that they went before
  // their parent.
  s.objects.push_back({false, kind, id});
  return XR_SUCCESS;
}

bool Enabled(const char* extension) { return S().enabled_extensions.count(extension) > 0; }

std::string PathText(XrPath path) {
  // The map runs from text to id, so going back means searching it. An unknown id gives an empty
  // text.
  for (const auto& [text, id] : S().paths) {
    if (id == path) return text;
  }
  return "";
}

XrPath PathOf(const std::string& text) {
  // The number is taken from the size before the insertion, so the first path gets 1 and
  // XR_NULL_PATH, which is 0, is never handed out. A text already known keeps its first number.
  auto [it, added] = S().paths.emplace(text, S().paths.size() + 1);
  return it->second;
}

int HandOf(XrPath path) {
  const std::string text = PathText(path);
  // Matches the start of the text, so a longer path such as "/user/hand/left/input" also gives 0.
  if (text.rfind("/user/hand/left", 0) == 0) return 0;
  if (text.rfind("/user/hand/right", 0) == 0) return 1;
  return -1;
}

// The usual two calls of OpenXR: capacity 0 asks for the size, then the text is fetched. The count
// includes the closing zero, so "abc" reports 4, and a capacity of 3 is refused with the count
// already set.
XrResult FillText(uint32_t capacity, uint32_t* count, char* out, const std::string& text) {
  if (count == nullptr) return XR_ERROR_VALIDATION_FAILURE;
  *count = static_cast<uint32_t>(text.size() + 1);
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < text.size() + 1) return XR_ERROR_SIZE_INSUFFICIENT;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return XR_SUCCESS;
}

// Reads b as given in the frame of a: b's position is turned by a before a's position is added.
XrPosef Compose(const XrPosef& a, const XrPosef& b) {
  const XrVector3f moved = Rotate(a.orientation, b.position);
  return {Multiply(a.orientation, b.orientation),
          {a.position.x + moved.x, a.position.y + moved.y, a.position.z + moved.z}};
}

XrPosef Inverse(const XrPosef& pose) {
  const XrQuaternionf back{-pose.orientation.x, -pose.orientation.y, -pose.orientation.z, pose.orientation.w};
  // The position is turned back as well as negated, so that Compose of the inverse and the pose
  // gives the identity.
  const XrVector3f moved = Rotate(back, pose.position);
  return {back, {-moved.x, -moved.y, -moved.z}};
}

bool IsUnit(const XrQuaternionf& q) {
  // Compares the squared length, so the tolerance on the length itself is about half: a length of
  // 1.0004 passes and 1.001 does not. A quaternion of all zeros fails.
  return std::abs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0f) < 1e-3f;
}

// On false the pose is left unwritten, so callers must not read it. Hands are tracked only while
// the session runs; reference spaces always have a pose. The stage keeps the identity origin,
// being the frame all poses are given in.
bool PoseInStage(const Space& space, XrPosef& pose) {
  const State& s = S();
  XrPosef origin{{0, 0, 0, 1}, {0, 0, 0}};
  if (space.action != 0) {
    if (!s.running || space.hand < 0) return false;
    origin = s.config.hands[space.hand];
  } else if (space.reference == XR_REFERENCE_SPACE_TYPE_VIEW) {
    origin = s.config.head;
  } else if (space.reference == XR_REFERENCE_SPACE_TYPE_LOCAL) {
    origin.position = s.config.head.position;  // where the head was at the start, upright
  }
  pose = Compose(origin, space.offset);
  return true;
}

XrPosef ViewPose(int eye) {
  // Each eye sits half the distance to its side along the head's own x axis, so the pair turns
  // with the head. With 0.03 the left is at -0.03 and the right at +0.03.
  const XrPosef eye_in_head{{0, 0, 0, 1}, {(eye == 0 ? -1.0f : 1.0f) * S().config.half_eye_distance, 0, 0}};
  return Compose(S().config.head, eye_in_head);
}

// --- What tests reach

void Reset() {
  // The textures are not owned by State's destructor, so they are deleted by hand before it is
  // replaced. No pictures are written and no destructions logged on this way.
  for (auto& [id, swapchain] : S().swapchains) {
    glDeleteTextures(static_cast<GLsizei>(swapchain.textures.size()), swapchain.textures.data());
  }
  S() = Fresh();
}
Config& config() { return S().config; }
void AnnounceState(XrSessionState state) { Announce(state); }
void RequestExit() { AskToExit(); }
// The key joins action and hand with "@", so "grab" and "left" become "grab@left". Whoever reads
// the value has to build the same key.
void SetFloat(const std::string& action, const std::string& hand, float value) { S().floats[action + "@" + hand] = value; }
void SetBoolean(const std::string& action, const std::string& hand, bool value) {
  S().booleans[action + "@" + hand] = value;
}
void SetVector(const std::string& action, const std::string& hand, XrVector2f value) {
  S().vectors[action + "@" + hand] = value;
}
const std::vector<std::string>& calls() { return S().calls; }
const std::vector<std::string>& errors() { return S().errors; }
const std::string& session_binding() { return S().session_binding; }
const std::vector<ObjectEvent>& objects() { return S().objects; }
const std::vector<SubmittedFrame>& frames() { return S().frames; }
const std::vector<Vibration>& vibrations() { return S().vibrations; }
XrColorSpaceFB color_space_set() { return S().color_space; }
int64_t swapchain_format(XrSwapchain swapchain) { return S().swapchains[Id(swapchain)].format; }
uint32_t released_texture(XrSwapchain swapchain) {
  const Swapchain& s = S().swapchains[Id(swapchain)];
  // 0 stands for no image released yet, as OpenGL never gives that name to a texture it makes.
  return s.released < 0 ? 0 : s.textures[static_cast<std::size_t>(s.released)];
}

}  // namespace fake_openxr

// Line meshes: each segment a -> b is a quad of zero width whose four
// vertices carry, in their 4-component UVs, the segment's direction
// (b - a, or its opposite) and a signed side/end value w:
//   a: (d, 1), (-d, -1)      b: (d, -1.25), (-d, 1.25)
// The quad is widened on screen across the direction it carries (so the two
// vertices of an end go to opposite sides), and each end is pushed outwards
// along the segment by half the width (-sign(w) times the carried
// direction), which closes the joints of chains of segments. The width is
// in world units at the vertex ("line_width"), so lines thin with distance
// like the rest of the scene.
in vec3 a_position;
in vec4 a_uv;
in mat4 a_instance;

uniform float line_width;

void main() {
  vec4 clip = u_view_projection * (a_instance * vec4(a_position, 1.0));
  vec4 clip_ahead = u_view_projection * (a_instance * vec4(a_position + a_uv.xyz, 1.0));
  float w = max(clip.w, 1e-5);
  vec2 screen = clip.xy / w * u_viewport_size * 0.5;
  vec2 screen_ahead = clip_ahead.xy / max(clip_ahead.w, 1e-5) * u_viewport_size * 0.5;
  vec2 along = screen_ahead - screen;
  along = dot(along, along) > 1e-12 ? normalize(along) : vec2(1.0, 0.0);
  vec2 across = vec2(-along.y, along.x);
  // Half the width in pixels at this depth (u_projection[1][1] is the
  // vertical scale of both projections).
  float half_pixels = 0.5 * line_width * u_projection[1][1] * u_viewport_size.y * 0.5 / w;
  vec2 offset = (across - sign(a_uv.w) * along) * half_pixels;
  clip.xy += offset / (u_viewport_size * 0.5) * w;
  gl_Position = clip;
}

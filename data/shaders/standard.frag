// Lit by the ambient light and the main directional light. GRAYED draws the
// grayed-out look of unavailable things; FADE keeps the colour's alpha for
// blending (the transparent versions of materials).
uniform vec4 color;
uniform vec4 emission_color;
uniform sampler2D main_texture;
uniform int u_has_main_texture;

in vec3 v_normal;
in vec4 v_color;
in vec2 v_uv;
out vec4 frag_color;

void main() {
  vec4 albedo = color * v_color;
  if (u_has_main_texture != 0) albedo *= texture(main_texture, v_uv);
  vec3 normal = normalize(v_normal);
  if (!gl_FrontFacing) normal = -normal;
  vec3 light = AmbientFor(normal) + u_light_color * max(dot(normal, -u_light_direction), 0.0);
  vec3 rgb = albedo.rgb * light + emission_color.rgb;
#ifdef GRAYED
  float gray = dot(rgb, vec3(0.299, 0.587, 0.114));
  rgb = vec3(0.3 + 0.4 * gray);
#endif
#ifdef FADE
  frag_color = vec4(rgb, albedo.a);
#else
  frag_color = vec4(rgb, 1.0);
#endif
}

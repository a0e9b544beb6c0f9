// Lit by the ambient light and the main directional light. GRAYED draws the
// grayed-out look of unavailable things; FADE keeps the colour's alpha for
// blending (the transparent versions of materials).
uniform vec4 color;
uniform vec4 emission_color;
uniform sampler2D main_texture;
uniform int u_has_main_texture;

// The main light's shadow map (see shadow_map.h): world to its texture
// coordinates and depth, and whether this draw receives shadows.
uniform sampler2DShadow u_shadow_map;
uniform mat4 u_world_to_shadow;
uniform int u_receive_shadows;
uniform float u_shadow_texel;          // one texel, in texture coordinates
uniform float u_shadow_normal_offset;  // world units along the normal

in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in vec2 v_uv;
out vec4 frag_color;

// How much of the main light reaches this point: 1 in the open, 0 fully in
// shadow. The point is moved off its surface along the normal so that a
// surface does not shadow itself.
float LightVisibility(vec3 normal) {
  if (u_receive_shadows == 0) return 1.0;
  vec4 map = u_world_to_shadow * vec4(v_world + normal * u_shadow_normal_offset, 1.0);
  if (map.x < 0.0 || map.x > 1.0 || map.y < 0.0 || map.y > 1.0 || map.z > 1.0) return 1.0;
  // Four filtered lookups half a texel apart cover a 3 x 3 texel area.
  float lit = 0.0;
  for (int i = 0; i < 4; ++i) {
    vec2 offset = vec2(float(i & 1), float(i >> 1)) - 0.5;
    lit += texture(u_shadow_map, vec3(map.xy + offset * u_shadow_texel, map.z));
  }
  return lit * 0.25;
}

void main() {
  vec4 albedo = color * v_color;
  if (u_has_main_texture != 0) albedo *= texture(main_texture, v_uv);
  vec3 normal = normalize(v_normal);
  if (!gl_FrontFacing) normal = -normal;
  float facing = max(dot(normal, -u_light_direction), 0.0);
  vec3 light = AmbientFor(normal) + u_light_color * facing * (facing > 0.0 ? LightVisibility(normal) : 1.0);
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

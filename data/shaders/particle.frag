// A round spot that fades at its rim.
uniform vec4 color;
uniform sampler2D main_texture;
uniform int u_has_main_texture;

in vec4 v_color;
in vec2 v_corner;
out vec4 frag_color;

void main() {
  vec4 result = color * v_color;
  if (u_has_main_texture != 0) {
    result *= texture(main_texture, v_corner * 0.5 + 0.5);
  } else {
    float r = length(v_corner);
    if (r > 1.0) discard;
    result.a *= 1.0 - smoothstep(0.6, 1.0, r);
  }
  frag_color = result;
}

uniform vec4 color;
uniform sampler2D main_texture;
uniform int u_has_main_texture;

in vec4 v_color;
in vec2 v_uv;
out vec4 frag_color;

void main() {
  vec4 result = color * v_color;
  if (u_has_main_texture != 0) result *= texture(main_texture, v_uv);
  frag_color = result;
}

// Unlit colour or texture.
in vec3 a_position;
in vec4 a_color;
in vec4 a_uv;
in mat4 a_instance;

out vec4 v_color;
out vec2 v_uv;

void main() {
  v_color = a_color;
  v_uv = a_uv.xy;
  gl_Position = u_view_projection * (a_instance * vec4(a_position, 1.0));
}

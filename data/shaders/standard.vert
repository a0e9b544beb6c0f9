// The lit surface shaders (standard, grayed-out, fade).
in vec3 a_position;
in vec3 a_normal;
in vec4 a_color;
in vec4 a_uv;
in mat4 a_instance;  // local to world

out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out vec2 v_uv;

void main() {
  vec4 world = a_instance * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_normal = mat3(a_instance) * a_normal;
  v_color = a_color;
  v_uv = a_uv.xy;
  gl_Position = u_view_projection * world;
}

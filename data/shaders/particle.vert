// Particles: camera-facing quads. Each instance's four columns hold
// (position, size) and the colour; the mesh is a unit quad in x and y.
in vec3 a_position;
in mat4 a_instance;

out vec4 v_color;
out vec2 v_corner;

void main() {
  vec3 center = a_instance[0].xyz;
  float size = a_instance[0].w;
  vec3 right = vec3(u_view[0][0], u_view[1][0], u_view[2][0]);
  vec3 up = vec3(u_view[0][1], u_view[1][1], u_view[2][1]);
  vec3 world = center + (right * a_position.x + up * a_position.y) * size;
  v_color = a_instance[1];
  v_corner = a_position.xy * 2.0;
  gl_Position = u_view_projection * vec4(world, 1.0);
}

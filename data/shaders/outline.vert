// The mesh grown about its origin; only its back faces are drawn, so the
// object itself stays in front and a rim shows around it.
in vec3 a_position;
in mat4 a_instance;

uniform float outline_width;

void main() {
  gl_Position = u_view_projection * (a_instance * vec4(a_position * (1.0 + outline_width), 1.0));
}

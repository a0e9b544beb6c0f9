// The sky: one triangle over the whole view, behind everything; each pixel
// looks up the direction it sees.
uniform mat4 u_inverse_view_rotation_projection;
out vec3 v_direction;

void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vec4 far_point = u_inverse_view_rotation_projection * vec4(corner, 1.0, 1.0);
  v_direction = far_point.xyz / far_point.w;
  gl_Position = vec4(corner, 1.0, 1.0);
}

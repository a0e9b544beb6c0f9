// The depth of shadow casters seen from the main directional light.
in vec3 a_position;
in mat4 a_instance;

uniform mat4 u_light_view_projection;

void main() { gl_Position = u_light_view_projection * (a_instance * vec4(a_position, 1.0)); }

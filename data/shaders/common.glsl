// Shared by every shader: the camera and the lights, set once per camera.
uniform mat4 u_view;
uniform mat4 u_projection;
uniform mat4 u_view_projection;
uniform vec3 u_camera_position;
uniform vec2 u_viewport_size;  // pixels

// Ambient light, intensity applied: a flat colour, or taken from the sky's
// zenith, horizon and ground colours by the direction of the normal.
uniform int u_ambient_from_sky;
uniform vec3 u_ambient_color;
uniform vec3 u_sky_zenith;
uniform vec3 u_sky_horizon;
uniform vec3 u_sky_ground;
// The main directional light: the direction its light travels, and its
// colour times its intensity.
uniform vec3 u_light_direction;
uniform vec3 u_light_color;

vec3 AmbientFor(vec3 normal) {
  if (u_ambient_from_sky == 0) return u_ambient_color;
  float up = normal.y;
  return up >= 0.0 ? mix(u_sky_horizon, u_sky_zenith, up) : mix(u_sky_horizon, u_sky_ground, -up);
}

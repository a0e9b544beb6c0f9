// A gradient from the horizon to the zenith above and to the ground below.
// Its alpha is the global "MBackgroundAlphaForPassthrough", so that the
// headset's camera passthrough can show through the background.
uniform vec4 zenith_color;
uniform vec4 horizon_color;
uniform vec4 ground_color;
uniform float MBackgroundAlphaForPassthrough;

in vec3 v_direction;
out vec4 frag_color;

void main() {
  float up = normalize(v_direction).y;
  vec3 rgb = up >= 0.0 ? mix(horizon_color.rgb, zenith_color.rgb, sqrt(up))
                       : mix(horizon_color.rgb, ground_color.rgb, sqrt(-up));
  frag_color = vec4(rgb, MBackgroundAlphaForPassthrough);
}

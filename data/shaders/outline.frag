uniform vec4 g_vOutlineColor;

out vec4 frag_color;

void main() { frag_color = g_vOutlineColor; }

#version 450
// Premultiplied vertex colour times premultiplied texel, blended with
// (one, one - src alpha). A one-step dither breaks gradient banding.
layout(set = 0, binding = 0) uniform sampler2D u_texture;

layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_uv;
layout(location = 0) out vec4 o_color;

float interleaved_gradient_noise(vec2 n) {
    float f = 0.06711056 * n.x + 0.00583715 * n.y;
    return fract(52.9829189 * fract(f));
}

void main() {
    vec4 c = v_color * texture(u_texture, v_uv);
    float noise = (interleaved_gradient_noise(gl_FragCoord.xy) - 0.5) / 255.0;
    // The dither may not add light where there is none (a transparent
    // pixel stays transparent), nor lift a channel past the larger of its
    // alpha and its own value: a premultiplied colour may carry more of a
    // channel than alpha (the selection fill's blue), and that is kept.
    c.rgb = clamp(c.rgb + vec3(noise), vec3(0.0), max(vec3(c.a), c.rgb));
    o_color = c;
}

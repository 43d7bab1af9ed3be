#include "metal_engine/procedural_glsl.hpp"

namespace metal_engine {

const char* const kProceduralGlsl = R"(
const float GEN_PI = 3.14159265358979;

vec4 gen_checkerboard(vec2 uv, vec4 a, vec4 b, float cells) {
    vec2 cell = floor(uv * cells);
    return mix(a, b, mod(cell.x + cell.y, 2.0));
}

vec4 gen_gradient(vec2 uv, vec4 start_color, vec4 end_color, float angle_degrees) {
    float angle = angle_degrees * GEN_PI / 180.0;
    float t = clamp(dot(uv - 0.5, vec2(cos(angle), sin(angle))) + 0.5, 0.0, 1.0);
    return mix(start_color, end_color, t);
}

float gen_hash(vec2 p) {
    vec3 h = fract(vec3(p.x, p.y, p.x) * 0.1031);
    h += dot(h, h.yzx + 33.33);
    return fract((h.x + h.y) * h.z);
}

vec4 gen_noise(vec2 uv, float seed) {
    float n = gen_hash(uv * 100.0 + seed);
    return vec4(n, n, n, 1.0);
}

// settings: time in seconds, speed, line width, direction (0 vertical line, 1 horizontal).
vec4 gen_testpattern(vec2 uv, vec4 settings) {
    float position = fract(settings.x * settings.y);
    float coordinate = settings.w < 0.5 ? uv.x : uv.y;
    float distance_to_line = abs(coordinate - position);
    distance_to_line = min(distance_to_line, 1.0 - distance_to_line);
    float half_width = settings.z / 2.0;
    float line = 1.0 - smoothstep(0.0, 0.1 * half_width, distance_to_line - half_width);
    return vec4(line, line, line, 1.0);
}

vec4 gen_stroboscope(float time, float speed, vec4 a, vec4 b) {
    return fract(time * speed) < 0.5 ? a : b;
}

float gen_box(vec2 p, vec2 b, float r) {
    vec2 k = abs(p) - b + r;
    return length(max(k, vec2(0.0))) + min(max(k.x, k.y), 0.0) - r;
}

float gen_polygon(vec2 p, float sides, float radius) {
    float n = clamp(floor(sides + 0.5), 3.0, 12.0);
    float a = atan(p.y, p.x) + GEN_PI;
    float sigma = 2.0 * GEN_PI / n;
    return cos(floor(0.5 + a / sigma) * sigma - a) * length(p) - radius;
}

float gen_triangle_wave(float x) { return abs(fract(x) - 0.5) * 2.0; }

float gen_shape_distance(vec2 p, int kind, vec2 s, float corner, float sides) {
    float m = min(s.x, s.y);
    vec2 q = p / s;
    if (kind == 1) return gen_box(p, s, clamp(corner, 0.0, 0.5) * m);
    if (kind == 2) return (length(p / s) - 1.0) * m;
    if (kind == 3) return gen_polygon(vec2(q.x, q.y + 0.08), 3.0, 1.0) * m;
    if (kind == 4) return (abs(q.x) + abs(q.y) - 1.0) * m;
    if (kind == 5) return gen_polygon(q, sides, 1.0) * m;
    if (kind == 6) return gen_box(p, s, m);
    if (kind == 7) {
        float t = clamp(corner, 0.04, 0.48);
        return (abs(length(q) - (1.0 - t)) - t) * m;
    }
    if (kind == 8) {
        float k = clamp(floor(sides + 0.5), 4.0, 12.0);
        float spoke = pow(gen_triangle_wave((atan(q.y, q.x) + GEN_PI) / (2.0 * GEN_PI / k)), 1.25);
        return (length(q) - mix(clamp(corner, 0.12, 0.82), 1.0, spoke)) * m;
    }
    if (kind == 9) {
        float h = clamp(corner, 0.08, 0.72);
        float head = clamp((q.x + 0.05) / 1.05, 0.0, 1.0);
        float half_height = q.x < -0.05 ? h : max(h, 1.0 - head);
        return max(max(-1.0 - q.x, q.x - 1.0), abs(q.y) - half_height) * m;
    }
    if (kind == 10) {
        float t = clamp(corner, 0.08, 0.72);
        return min(gen_box(q, vec2(1.0, t), 0.0), gen_box(q, vec2(t, 1.0), 0.0)) * m;
    }
    if (kind >= 11) {
        float k = clamp(floor(sides + 0.5), 6.0, 18.0);
        float spoke = pow(gen_triangle_wave((atan(q.y, q.x) + GEN_PI) / (2.0 * GEN_PI / k)), 2.2);
        float depth = clamp(corner, 0.05, 0.75);
        return (length(q) - mix(1.0 - depth, 1.0, spoke)) * m;
    }
    return gen_box(p, s, 0.0);
}

float gen_shape_coverage(float d, float soft_edge) {
    float edge = max(max(fwidth(d), 0.0015), clamp(soft_edge, 0.0, 0.5));
    return 1.0 - smoothstep(0.0, edge, d);
}

// The stroke lies inside the outline.
vec4 gen_shape(vec2 uv, float kind_value, float stroke_width, float corner, float sides, vec2 size, vec2 skew,
               vec2 perspective, float soft_edge, vec4 fill_color, vec4 stroke_color) {
    vec2 p = uv * 2.0 - 1.0;
    int kind = int(floor(kind_value + 0.5));
    vec2 s = clamp(size, vec2(0.02), vec2(1.0));
    vec2 persp = clamp(perspective, vec2(-0.9), vec2(0.9));
    p = p / max(0.2, 1.0 + persp.x * p.y + persp.y * p.x);
    vec2 k = clamp(skew, vec2(-1.0), vec2(1.0));
    p = vec2(p.x - k.x * p.y, p.y - k.y * p.x);
    float fill = gen_shape_coverage(gen_shape_distance(p, kind, s, corner, sides), soft_edge);
    float ws = min(clamp(stroke_width, 0.0, 0.45), max(min(s.x, s.y) - 0.002, 0.0));
    float stroke = 0.0;
    if (ws > 0.0001) {
        vec2 inner_size = max(s - ws, vec2(0.001));
        float inner = gen_shape_coverage(gen_shape_distance(p, kind, inner_size, corner, sides), soft_edge);
        stroke = max(fill - inner, 0.0);
    }
    return vec4(mix(fill_color.rgb, stroke_color.rgb, stroke), max(fill_color.a * fill, stroke_color.a * stroke));
}

// A generator used as a cut-and-fill mask; shapes use fixed settings.
vec4 sample_cut_fill_mask_source(int type, vec2 uv, vec4 a, vec4 b, float p1, float p2) {
    if (type == 1) return a;
    if (type == 2) return gen_checkerboard(uv, a, b, p1);
    if (type == 3) return gen_gradient(uv, a, b, p1);
    if (type == 4) return gen_noise(uv, p1);
    if (type == 5) return gen_testpattern(uv, a);
    if (type == 6) return gen_stroboscope(p1, p2, a, b);
    if (type == 9) {
        return gen_shape(uv, p1, p2, 0.12, 6.0, vec2(0.88), vec2(0.0), vec2(0.0), 0.0, a, b);
    }
    return vec4(0.0);
}
)";

}  // namespace metal_engine

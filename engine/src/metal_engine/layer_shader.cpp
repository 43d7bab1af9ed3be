// The layer shader: every layer of every composition is one 6-vertex draw of
// this program. Normal, add, screen and cut-and-fill layers hand their colour
// to the target's blending; the other modes read the composition so far as a
// texture and return the blended pixel. The LAYER_* switches
// (layer_shader_key.hpp) leave out the stages a layer does not use; with all
// of them on, each stage still checks its own uniforms.
#include "metal_engine/layer_shader.hpp"

namespace metal_engine {

const char* const kLayerUniformBlock = R"(
layout(std140, binding = 0) uniform LayerUniforms {
    vec4 transform; vec4 transform2; vec4 params; vec4 blend_params;
    vec4 color_a; vec4 color_b; vec4 hsb_param; vec4 hsb_param2;
    vec4 black_key; vec4 chroma_key1; vec4 chroma_key2; vec4 mirror_params;
    vec4 slide2d; vec4 blur_params; vec4 strobe_params; vec4 strobe_color;
    vec4 border_params1; vec4 border_params2; vec4 border_color; vec4 shadow_params;
    vec4 shadow_params2; vec4 shadow_color; vec4 fit_params; vec4 crop;
    vec4 flip_params; vec4 color_meta; vec4 expand; vec4 mask_source_params;
    vec4 mask_color_a; vec4 mask_color_b; vec4 mask_transform; vec4 mask_transform2;
    vec4 shape_params; vec4 shape_params2; vec4 shape_params3;
} u;
)";

const char* const kLayerVertexSource = R"(
layout(location = 0) out vec2 v_uv;
const vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0),
                                vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));
void main() {
    vec2 c = corners[gl_VertexID];
    vec2 e = max(u.expand.xy, vec2(1.0));
    vec2 p = c * e * u.transform.zw;
    float a = max(max(u.params.x, 1.0) / max(u.params.y, 1.0), 0.00001);
    float r = u.transform2.x;
    vec2 q = vec2(p.x * a, p.y);
    vec2 rotated = vec2(q.x * cos(r) - q.y * sin(r), q.x * sin(r) + q.y * cos(r));
    rotated.x /= a;
    gl_Position = vec4(rotated.x + u.transform.x, rotated.y - u.transform.y, 0.0, 1.0);
    v_uv = vec2((c.x * e.x + 1.0) * 0.5, 1.0 - (c.y * e.y + 1.0) * 0.5);
}
)";

const char* const kLayerFragmentSource = R"(
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
layout(binding = 0) uniform sampler2D tex;
layout(binding = 1) uniform sampler2D tex_uv;
layout(binding = 2) uniform sampler2D background_tex;
layout(binding = 3) uniform sampler2D mask_tex;

const float PI = 3.14159265;
const float TWO_PI = 6.28318530718;
const int SOURCE_TEXTURE = 0;
const int SOURCE_SOLID = 1;
const int SOURCE_CHECKERBOARD = 2;
const int SOURCE_GRADIENT = 3;
const int SOURCE_NOISE = 4;
const int SOURCE_TESTPATTERN = 5;
const int SOURCE_STROBOSCOPE = 6;
const int SOURCE_TEXTURE_NV12 = 7;
const int SOURCE_TEXTURE_NV12_VIDEO = 8;
const int SOURCE_SHAPE = 9;
#define BLEND_CUT_FILL 8
#define LAYER_SOURCE_TEXTURE 0
#define LAYER_SOURCE_BIPLANAR 1
#define LAYER_SOURCE_SOLID 2
#define LAYER_SOURCE_GENERATOR 3
#define LAYER_SOURCE_SHAPE 4

bool flag(float value) { return value > 0.5; }
bool inside01(vec2 p) { return p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0; }

float rounded_rect_distance(vec2 q, vec2 half_size, float radius) {
    vec2 d = abs(q) - (half_size - radius);
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - radius;
}

#if LAYER_BLEND == BLEND_CUT_FILL
float mask_coverage(vec2 screen_uv) {
    vec2 ms = vec2(abs(u.mask_transform.z) > 0.00001 ? u.mask_transform.z : 0.00001,
                   abs(u.mask_transform.w) > 0.00001 ? u.mask_transform.w : 0.00001);
    vec2 n = vec2(2.0 * screen_uv.x - 1.0, 1.0 - 2.0 * screen_uv.y);
    vec2 t = n - vec2(u.mask_transform.x, -u.mask_transform.y);
    float a = max(max(u.params.x, 1.0) / max(u.params.y, 1.0), 0.00001);
    float r = u.mask_transform2.x;
    vec2 q = vec2(t.x * a, t.y);
    vec2 p = vec2(q.x * cos(r) + q.y * sin(r), -q.x * sin(r) + q.y * cos(r));
    p.x /= a;
    p /= ms;
    vec2 mask_uv = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);
    if (!inside01(mask_uv)) return 0.0;
    int kind = int(u.mask_source_params.x + 0.5);
    vec4 m;
    if (kind == SOURCE_TEXTURE) {
        m = texture(mask_tex, mask_uv);
    } else if (kind == SOURCE_TEXTURE_NV12 || kind == SOURCE_TEXTURE_NV12_VIDEO) {
        // The mask texture is the luma plane alone: its one channel is the
        // grey level, not red.
        m = vec4(vec3(texture(mask_tex, mask_uv).r), 1.0);
    } else {
        m = sample_cut_fill_mask_source(kind, mask_uv, u.mask_color_a, u.mask_color_b, u.mask_source_params.y,
                                        u.mask_source_params.z);
    }
    return clamp(dot(m.rgb, vec3(0.2126, 0.7152, 0.0722)) * m.a, 0.0, 1.0);
}
#endif

void main() {
    vec2 raw_uv = v_uv;
    vec2 uv = raw_uv;
#if LAYER_GEOMETRY
    int flip_mode = int(u.flip_params.x + 0.5);
    if (flip_mode == 1) uv = vec2(1.0 - uv.x, uv.y);
    else if (flip_mode == 2) uv = vec2(uv.x, 1.0 - uv.y);
    else if (flip_mode == 3) uv = vec2(1.0 - uv.x, 1.0 - uv.y);
#endif

    bool inside = inside01(uv);
    int source_type = int(u.params.w + 0.5);
    vec4 color = vec4(0.0);
    if (inside) {
        vec2 sample_uv = uv;
        vec2 effect_uv = uv;
#if LAYER_GEOMETRY
        vec4 cr = u.crop;
        if (cr.x >= 0.001 || cr.y >= 0.001 || cr.z >= 0.001 || cr.w >= 0.001) {
            if (1.0 - cr.w <= cr.z || 1.0 - cr.y <= cr.x) {
                // An empty crop window shows nothing and keeps what is below.
                discard;
            }
            sample_uv = vec2(cr.z + uv.x * (1.0 - cr.w - cr.z), cr.x + uv.y * (1.0 - cr.y - cr.x));
        }
        if (flag(u.slide2d.x)) {
            effect_uv = fract(effect_uv + u.slide2d.yz);
            sample_uv = fract(sample_uv + u.slide2d.yz);
        }
        int mirror_mode = int(u.mirror_params.x + 0.5);
        if (mirror_mode == 1 || mirror_mode == 3) {
            float x = effect_uv.x; if (x > 0.5) x = 1.0 - x; effect_uv.x = fract(x + u.mirror_params.y);
            float sx = sample_uv.x; if (sx > 0.5) sx = 1.0 - sx; sample_uv.x = fract(sx + u.mirror_params.y);
        }
        if (mirror_mode == 2 || mirror_mode == 3) {
            float y = effect_uv.y; if (y > 0.5) y = 1.0 - y; effect_uv.y = fract(y + u.mirror_params.z);
            float sy = sample_uv.y; if (sy > 0.5) sy = 1.0 - sy; sample_uv.y = fract(sy + u.mirror_params.z);
        }
#endif
#if LAYER_SOURCE == LAYER_SOURCE_SOLID
        // What the generator sampler returns for a solid colour.
        color = u.color_a;
#elif LAYER_SOURCE == LAYER_SOURCE_GENERATOR
        // These generators read the same colours and two parameters as a
        // generator mask does, so both share one sampler.
        color = sample_cut_fill_mask_source(source_type, effect_uv, u.color_a, u.color_b, u.hsb_param.w,
                                            u.hsb_param2.y);
#elif LAYER_SOURCE == LAYER_SOURCE_SHAPE
        color = gen_shape(effect_uv, u.shape_params.x, u.shape_params.y, u.shape_params.z, u.shape_params.w,
                          u.shape_params2.xy, u.shape_params2.zw, u.shape_params3.xy, u.shape_params3.z,
                          u.color_a, u.color_b);
#elif LAYER_SOURCE == LAYER_SOURCE_BIPLANAR
        {
            if (inside01(sample_uv)) {
                float luma = texture(tex, sample_uv).r;
                vec2 chroma = texture(tex_uv, sample_uv).rg;
                color = source_type == SOURCE_TEXTURE_NV12
                            ? nv12_to_rgb_legacy(luma, chroma)
                            : nv12_video_to_rgb(luma, chroma, flag(u.color_meta.z), u.color_meta.w, u.color_meta.y);
            }
        }
#else
        {
#if LAYER_BLUR
            if (flag(u.blur_params.x) && u.blur_params.y > 0.001 && u.fit_params.z > 0.0 && u.fit_params.w > 0.0) {
                vec2 d = vec2(u.fit_params.z, u.fit_params.w) * u.blur_params.y;
                vec4 sum = vec4(0.0);
                for (int j = -1; j <= 1; ++j) {
                    for (int i = -1; i <= 1; ++i) {
                        vec2 p = sample_uv + vec2(float(i), float(j)) * d;
                        float weight = (i == 0 && j == 0) ? 0.20 : 0.10;
                        if (inside01(p)) sum += texture(tex, p) * weight;
                    }
                }
                color = sum;
            } else
#endif
            if (inside01(sample_uv)) {
                color = texture(tex, sample_uv);
            }
        }
#endif

#if LAYER_HSB
        float hue = u.hsb_param.x, sat = u.hsb_param.y, bri = u.hsb_param.z, con = u.hsb_param2.x;
        if (abs(hue) > 0.001 || abs(sat) > 0.001 || abs(bri) > 0.001 || abs(con) > 0.001) {
            float maxc = max(color.r, max(color.g, color.b));
            float minc = min(color.r, min(color.g, color.b));
            float d = maxc - minc;
            float h = 0.0;
            if (d > 0.0) {
                if (maxc == color.r) h = mod((color.g - color.b) / (6.0 * d + 1e-10), 1.0);
                else if (maxc == color.g) h = (color.b - color.r) / (6.0 * d + 1e-10) + 1.0 / 3.0;
                else h = (color.r - color.g) / (6.0 * d + 1e-10) + 2.0 / 3.0;
            }
            float s = d / (maxc + 1e-10);
            h = fract(h + hue);
            s = clamp(s + sat, 0.0, 1.0);
            float v = clamp(maxc + bri, 0.0, 1.0);
            vec3 k = vec3(0.0, 4.0, 2.0);
            vec3 ramp = clamp(abs(mod(h * 6.0 + k, 6.0) - 3.0) - 1.0, 0.0, 1.0);
            ramp = ramp * ramp * (3.0 - 2.0 * ramp);
            color.rgb = v * mix(vec3(1.0), ramp, s);
            if (abs(con) > 0.001) color.rgb = clamp((color.rgb - 0.5) * (1.0 + con) + 0.5, 0.0, 1.0);
        }
#endif
#if LAYER_KEYS
        if (flag(u.black_key.x)) {
            float luma = dot(color.rgb, vec3(0.299, 0.587, 0.114));
            luma = clamp((luma - 0.5) * (1.0 + u.black_key.z) + 0.5, 0.0, 1.0);
            float factor = flag(u.black_key.w) ? smoothstep(1.0 - u.black_key.y, 1.0, 1.0 - luma)
                                               : smoothstep(0.0, u.black_key.y, luma);
            color.a *= factor;
        }
        if (flag(u.chroma_key1.x)) {
            vec3 key = u.chroma_key1.yzw;
            vec3 P = color.rgb;
            float dist = length(P - key);
            float pmax = max(P.r, max(P.g, P.b));
            float pmin = min(P.r, min(P.g, P.b));
            float ps = pmax > 0.001 ? (pmax - pmin) / pmax : 0.0;
            float sat_factor = smoothstep(0.1, 0.3, ps);
            float tol = u.chroma_key2.x * 0.8 + 0.05;
            float soft = u.chroma_key2.y * 0.4 + 0.02;
            float k = (1.0 - smoothstep(tol - soft, tol + soft, dist)) * sat_factor;
            if (u.chroma_key2.z > 0.0) {
                float sigma = u.chroma_key2.z * (0.5 + 0.5 * k);
                if (key.g > 1.2 * key.r && key.g > 1.2 * key.b) {
                    float excess = max(0.0, P.g - max(P.r, P.b));
                    P = vec3(P.r + 0.15 * excess * sigma, P.g - excess * sigma, P.b + 0.15 * excess * sigma);
                } else if (key.b > 1.2 * key.r && key.b > 1.2 * key.g) {
                    float excess = max(0.0, P.b - max(P.r, P.g));
                    P = vec3(P.r + 0.15 * excess * sigma, P.g + 0.15 * excess * sigma, P.b - excess * sigma);
                } else {
                    vec3 dir = normalize(key + 0.001);
                    P = P - dir * dot(P, dir) * 0.3 * sigma;
                }
            }
            color.rgb = clamp(P, 0.0, 1.0);
            color.a *= 1.0 - k;
        }
#endif
#if LAYER_STROBE
        if (flag(u.strobe_params.x)) {
            float speed = max(u.strobe_params.y, 0.0);
            if (speed >= 0.0001) {
                float w = fract(u.strobe_params.w);
                float wave = step(0.5, w);
                float f = clamp(u.strobe_params.z, 0.0, 1.0);
                if (f > 0.0001) {
                    float eps = clamp(0.25 * f * speed * TWO_PI, 0.001, 64.0);
                    float n = max(atan(1.0 / eps), 1e-5);
                    wave = 0.5 + 0.5 * atan(-sin(TWO_PI * w) / eps) / n;
                }
                float amount = wave * clamp(u.strobe_color.a, 0.0, 1.0) * clamp(color.a, 0.0, 1.0);
                color.rgb = mix(color.rgb, u.strobe_color.rgb, amount);
            }
        }
#endif
    }

#if LAYER_BORDER
    // Border and shadow work on the unflipped, expanded coordinate.
    float border_size = max(u.border_params1.z, 0.0);
    float rho = clamp(u.border_params1.w, 0.0, 1.0);
    float feather = max(u.border_params2.x, 0.0);
    float feather_opacity = clamp(u.border_params2.y, 0.0, 1.0);
    float shadow_distance = max(u.shadow_params.x, 0.0);
    float spread = max(u.shadow_params.z, 0.0);
    float shadow_blur = max(u.shadow_params2.x, 0.0);
    if (border_size > 0.001 || rho > 0.001 || (feather > 0.001 && feather_opacity > 0.001) ||
        shadow_distance > 0.001 || spread > 0.001 || shadow_blur > 0.001) {
        vec2 layer_size = max(abs(u.transform.zw) * max(u.params.xy, vec2(1.0)), vec2(1.0));
        float m = max(min(layer_size.x, layer_size.y), 1.0);
        float spread_px = spread * m * 0.5;
        vec2 half_size = layer_size * 0.5;
        float radius = clamp(rho * m * 0.5, 0.0, max(0.0, min(half_size.x, half_size.y) - 0.001));
        vec2 p = (raw_uv - 0.5) * layer_size;
        float dist = rounded_rect_distance(p, half_size, radius);
        float hard = 1.0 - smoothstep(0.0, 1.0, dist);
        float soft_mask = 1.0 - smoothstep(-feather, 1.0, dist);
        float mask = (feather > 0.001 && feather_opacity > 0.001) ? mix(hard, soft_mask, feather_opacity) : hard;
        if (rho > 0.0 || feather > 0.001) color.a *= mask;
        float strength = clamp(u.shadow_params.w, 0.0, 1.0);
        float shadow_opacity = clamp(u.shadow_params2.y, 0.0, 1.0);
        if ((shadow_distance > 0.001 || shadow_blur > 0.001 || spread > 0.001) && strength > 0.001 &&
            shadow_opacity > 0.001) {
            float theta = u.shadow_params.y * PI / 180.0;
            vec2 dir = vec2(cos(theta), sin(theta));
            float ds = rounded_rect_distance(p - dir * shadow_distance, half_size, radius);
            float sa = clamp((1.0 - smoothstep(-spread_px, max(shadow_blur, 1.0), ds)) * strength * shadow_opacity,
                             0.0, 1.0);
            float under = 1.0 - clamp(mask, 0.0, 1.0);
            color.rgb += u.shadow_color.rgb * sa * under;
            color.a += sa * under;
        }
        if (border_size > 0.001 && feather_opacity > 0.001) {
            float outer = 1.0 - smoothstep(0.0, 1.0, dist);
            float inner = 1.0 - smoothstep(-feather, 1.0, dist + border_size);
            float ba = clamp(outer - inner, 0.0, 1.0) * feather_opacity * u.border_color.a;
            color.rgb = mix(color.rgb, u.border_color.rgb, ba);
            color.a = ba + color.a * (1.0 - ba);
        }
    }
#endif

    color.a *= u.params.z;
#if LAYER_COLOUR_STAGE
    color = apply_colour_stage(color, u.params.w, u.color_meta.x, u.color_meta.y);
#endif

    float alpha = clamp(color.a, 0.0, 1.0);
#if LAYER_BLEND == BLEND_CUT_FILL
    vec2 size = max(u.params.xy, vec2(1.0));
    vec2 screen_uv = clamp(gl_FragCoord.xy / size, 0.0, 1.0);
    if (flag(u.blend_params.y)) alpha *= mask_coverage(screen_uv);
#endif
#if LAYER_TARGET_BLENDS
    // The target's own blending puts this over the composition: colour times
    // alpha is what normal, add and screen each scale by one factor.
    out_color = vec4(color.rgb * alpha, alpha);
#else
    // The composition so far has the target's size, so each pixel reads its
    // own texel: the value a filtered read at the texel centre gives, without
    // the filtering a software rasteriser pays for on every pixel.
    vec4 dst = texelFetch(background_tex, ivec2(gl_FragCoord.xy), 0);
    vec3 d = dst.rgb;
    vec3 s = color.rgb;
#if LAYER_BLEND == 1
    vec3 blended = d + s;
#elif LAYER_BLEND == 2
    vec3 blended = 1.0 - (1.0 - d) * (1.0 - s);
#elif LAYER_BLEND == 3
    vec3 blended = d * s;
#elif LAYER_BLEND == 4
    vec3 blended = mix(1.0 - 2.0 * (1.0 - d) * (1.0 - s), 2.0 * d * s, vec3(lessThan(d, vec3(0.5))));
#elif LAYER_BLEND == 5
    vec3 blended = max(d, s);
#elif LAYER_BLEND == 6
    vec3 blended = min(d, s);
#elif LAYER_BLEND == 7
    vec3 blended = abs(d - s);
#else
    vec3 blended = s;
#endif
    out_color = vec4(mix(d, blended, alpha), clamp(alpha + dst.a * (1.0 - alpha), 0.0, 1.0));
#endif
}
)";

}  // namespace metal_engine

#include "metal_engine/colour_glsl.hpp"

namespace metal_engine {

const char* const kColourGlsl = R"(
int colour_code(float value) { return int(floor(value + 0.5)); }

vec3 srgb_decode(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}

vec3 srgb_encode(vec3 y) {
    return mix(12.92 * y, 1.055 * pow(max(y, vec3(0.0)), vec3(1.0 / 2.4)) - 0.055, greaterThan(y, vec3(0.0031308)));
}

// Channels above 1 are already scene light and are left as they are.
vec3 keep_above_one(vec3 decoded, vec3 c) { return mix(decoded, c, greaterThan(c, vec3(1.0))); }

// Linear light with 1.0 = 100 cd/m2.
vec3 transfer_to_linear(vec3 c, float transfer, float source_type) {
    c = max(c, vec3(0.0));
    int t = colour_code(transfer);
    int type = colour_code(source_type);
#if EXPAND_VIDEO_RANGE
    // Studio-range textures; bi-planar sources were expanded by their YUV conversion.
    if (type != 7 && type != 8 && (t == 3 || t == 4 || t == 5)) {
        c = keep_above_one(clamp((c - 64.0 / 1023.0) * (1023.0 / 876.0), 0.0, 1.0), c);
    }
#endif
    if (t == 1) return c;
    if (t == 3) return keep_above_one(srgb_decode(clamp(c, 0.0, 1.0)), c);
    if (t == 4) {
        vec3 p = pow(c, vec3(1.0 / 78.84375));
        vec3 l = pow(max(p - 0.8359375, vec3(0.0)) / max(18.8515625 - 18.6875 * p, vec3(1e-6)),
                     vec3(1.0 / 0.1593017578125));
        return min(100.0 * l, vec3(64.0));
    }
    if (t == 5) {
        vec3 low = c * c / 3.0;
        vec3 high = (exp((c - 0.55991073) / 0.17883277) + 0.28466892) / 12.0;
        return mix(low, high, greaterThan(c, vec3(0.5)));
    }
    return keep_above_one(srgb_decode(c), c);
}

vec3 rows3(vec3 r0, vec3 r1, vec3 r2, vec3 c) { return vec3(dot(r0, c), dot(r1, c), dot(r2, c)); }

vec3 to_display_p3(vec3 c, float primaries) {
    int p = colour_code(primaries);
    if (p == 0 || p == 1) {
        c = rows3(vec3(0.822461969, 0.177538031, 0.0), vec3(0.033194199, 0.966805801, 0.0),
                  vec3(0.017082631, 0.072397441, 0.910519929), c);
    } else if (p == 3) {
        c = rows3(vec3(1.343578253, -0.282179671, -0.061398582), vec3(-0.065297453, 1.075787916, -0.010490463),
                  vec3(0.002821787, -0.019598495, 1.016776707), c);
    }
    return max(c, vec3(0.0));
}

vec3 to_bt709(vec3 c, float primaries) {
    int p = colour_code(primaries);
    if (p == 2) {
        c = rows3(vec3(1.224940176, -0.224940176, 0.0), vec3(-0.042056955, 1.042056955, 0.0),
                  vec3(-0.019637554, -0.078636046, 1.0982736), c);
    } else if (p == 3) {
        c = rows3(vec3(1.660491002, -0.587641139, -0.072849863), vec3(-0.124550474, 1.132899898, -0.008349424),
                  vec3(-0.018150763, -0.100578899, 1.118729662), c);
    }
    return max(c, vec3(0.0));
}

vec3 aces_curve(vec3 v) { return clamp(v * (2.51 * v + 0.03) / (v * (2.43 * v + 0.59) + 0.14), 0.0, 1.0); }

// Mode 1 gamma, 2 ACES (filmic fit), 3 Reinhard; the result is sRGB-encoded.
vec3 tonemap_hdr_linear_to_sdr(vec3 x, int mode, float exposure) {
    vec3 v = max(x, vec3(0.0)) * exposure;
    vec3 y = mode == 2 ? aces_curve(v) : (mode == 3 ? v / (1.0 + v) : clamp(v, 0.0, 1.0));
    return clamp(srgb_encode(y), 0.0, 1.0);
}

// Bi-planar conversion of source type 7; the exchanged channel order is the
// capture path's own.
vec4 nv12_to_rgb_legacy(float luma, vec2 chroma) {
    float y = (luma - 16.0 / 255.0) * (255.0 / 219.0);
    float u = chroma.y - 0.5;
    float v = chroma.x - 0.5;
    vec3 rgb = clamp(vec3(y + 1.402 * v, y - 0.344136 * u - 0.714136 * v, y + 1.772 * u), 0.0, 1.0);
    return vec4(rgb.bgr, 1.0);
}

// Bi-planar video (type 8): still in the source's transfer, values above 1 kept.
vec4 nv12_video_to_rgb(float luma, vec2 chroma, bool full_range, float bit_depth, float primaries) {
    float y;
    vec2 c;
    if (full_range) {
        y = luma;
        c = chroma - 0.5;
    } else if (bit_depth > 9.0) {
        y = (luma - 64.0 / 1023.0) * (1023.0 / 876.0);
        c = (chroma - 0.5) * (1023.0 / 896.0);
    } else {
        y = (luma - 16.0 / 255.0) * (255.0 / 219.0);
        c = (chroma - 0.5) * (255.0 / 224.0);
    }
    vec3 rgb = colour_code(primaries) == 3
                   ? vec3(y + 1.4746 * c.y, y - 0.16455 * c.x - 0.57135 * c.y, y + 1.8814 * c.x)
                   : vec3(y + 1.5748 * c.y, y - 0.1873 * c.x - 0.4681 * c.y, y + 1.8556 * c.x);
    return vec4(max(rgb, vec3(0.0)), 1.0);
}

// After opacity, before blending; alpha never changes.
vec4 apply_colour_stage(vec4 color, float source_type, float transfer, float primaries) {
#if OUTPUT_HDR
    color.rgb = to_display_p3(transfer_to_linear(color.rgb, transfer, source_type), primaries);
#elif SDR_ENGINE_HDR_TONEMAP_ENABLED && SDR_ENGINE_HDR_TONEMAP_MODE != 0
    int type = colour_code(source_type);
    int t = colour_code(transfer);
    if ((type == 0 || type == 7 || type == 8) && (t == 4 || t == 5)) {
        color.rgb = tonemap_hdr_linear_to_sdr(to_bt709(transfer_to_linear(color.rgb, transfer, source_type), primaries),
                                              SDR_ENGINE_HDR_TONEMAP_MODE, SDR_ENGINE_HDR_TONEMAP_EXPOSURE);
    }
#endif
    return color;
}
)";

}  // namespace metal_engine

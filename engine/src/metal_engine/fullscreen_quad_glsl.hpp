#pragma once
// The vertex stage of passes that redraw a whole target from one texture:
// a triangle strip over the target, texture rows top to bottom.

namespace metal_engine {

inline constexpr const char* kFullscreenQuadVertex = R"(
layout(location = 0) out vec2 v_uv;
const vec2 positions[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
const vec2 coords[4] = vec2[4](vec2(0.0, 1.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 0.0));
void main() {
    gl_Position = vec4(positions[gl_VertexID], 0.0, 1.0);
    v_uv = coords[gl_VertexID];
}
)";

}  // namespace metal_engine

// The GLSL texts of the shader painter's two programs, shared with programs built on top of them.
#pragma once

// These pieces are joined into whole shaders. A main text declares calculatePosition() or
// calculatePixel() without defining it, so another piece has to supply the body, and each shader
// takes exactly one main.
inline constexpr const char* vertexMainSource = R"(
highp vec4 calculatePosition();
void main() {
    gl_Position = calculatePosition();
}
)";

inline constexpr const char* vertexMainWithTexCoordSource = R"(
attribute highp vec2 a_TexCoord;
uniform highp mat3 u_TextureMatrix;
varying highp vec2 v_TexCoord;
highp vec4 calculatePosition();
void main() {
    gl_Position = calculatePosition();
    v_TexCoord = (u_TextureMatrix * vec3(a_TexCoord, 1.0)).xy;
}
)";

// The product works from right to left: the vertex is transformed first, then projected.
inline constexpr const char* positionFunctionSource = R"(
attribute highp vec2 a_Vertex;
uniform highp mat3 u_TransformMatrix;
uniform highp mat3 u_ProjectionMatrix;
highp vec4 calculatePosition() {
    return vec4(u_ProjectionMatrix * u_TransformMatrix * vec3(a_Vertex.xy, 1.0), 1.0);
}
)";

// Opacity scales alpha alone: a pixel alpha of 0.5 at opacity 0.5 leaves 0.25, with the colour
// channels unchanged.
inline constexpr const char* fragmentMainSource = R"(
uniform lowp float u_Opacity;
lowp vec4 calculatePixel();
void main() {
    gl_FragColor = calculatePixel();
    gl_FragColor.a *= u_Opacity;
}
)";

// Needs the vertex main that writes v_TexCoord.
inline constexpr const char* textureColorFunctionSource = R"(
varying mediump vec2 v_TexCoord;
uniform lowp vec4 u_Color;
uniform sampler2D u_Tex0;
lowp vec4 calculatePixel() {
    return texture2D(u_Tex0, v_TexCoord) * u_Color;
}
)";

inline constexpr const char* solidColorFunctionSource = R"(
uniform lowp vec4 u_Color;
lowp vec4 calculatePixel() {
    return u_Color;
}
)";

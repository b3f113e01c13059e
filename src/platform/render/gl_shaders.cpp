#include "platform/render/gl_shaders.h"

namespace sf::gl {

namespace {

// Colours are stored gamma-encoded; lighting is done on squared (roughly linear) values and the
// result is encoded again with a square root.
// Meshes arrive in world space, batched on the CPU, with colour and emission per vertex.
// Meshes come in variants (see meshVariantDefines): a software renderer runs both sides of a
// branch and at least one pass of a loop for every pixel, so what a batch does not need (point
// lights, the shadow lookup, specular, fog, the other texture projection, the texture of a plain
// colour) is compiled out instead of switched off by a uniform.
constexpr const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec3 aEmission;
uniform mat4 uViewProj;
uniform mat4 uShadowMat;
out vec3 vWorld;
out vec3 vNormal;
#if !UV_WORLD
out vec2 vUv;
#endif
#if SHADOWS
out vec3 vShadow;
#endif
out vec4 vColor;
out vec3 vEmission;
void main() {
  vWorld = aPos;
  vNormal = aNormal;
#if !UV_WORLD
  vUv = aUv;
#endif
#if SHADOWS
  // The shadow box is orthographic (w = 1), so the map coordinates interpolate linearly.
  vShadow = (uShadowMat * vec4(aPos, 1.0)).xyz * 0.5 + 0.5;
#endif
  vColor = aColor;
  vEmission = aEmission;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

constexpr const char* kMeshFs = R"(
in vec3 vWorld;
in vec3 vNormal;
#if !UV_WORLD
in vec2 vUv;
#endif
#if SHADOWS
in vec3 vShadow;
#endif
in vec4 vColor;
in vec3 vEmission;
out vec4 fragColor;
uniform sampler2D uTex;
uniform vec4 uTiling;
uniform vec2 uScroll;
uniform float uTime;
uniform float uSpecular;
uniform vec3 uCamPos;
uniform vec3 uAmbient;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
#if LIGHTS > 0
uniform vec4 uLightPos[LIGHTS];
uniform vec4 uLightColor[LIGHTS];
uniform vec4 uLightDir[LIGHTS];
#endif
#if SHADOWS
uniform sampler2DShadow uShadowMap;
#endif
uniform vec4 uFogColor;
uniform vec3 uFog;

#if SPECULAR
// x^40 by squaring: a software renderer's pow is a logarithm and an exponential per pixel.
float pow40(float x) {
  float x2 = x * x;
  float x8 = x2 * x2;
  x8 *= x8;
  float x32 = x8 * x8;
  x32 *= x32;
  return x32 * x8;
}
#endif

void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
#if !TEXTURED
  vec4 base = vColor;
#else
#if UV_WORLD
  vec3 an = abs(n);
  vec2 uv = an.y >= an.x && an.y >= an.z ? vWorld.xz : (an.x >= an.z ? vec2(vWorld.z, vWorld.y) : vWorld.xy);
#else
  vec2 uv = vec2(vUv.x, 1.0 - vUv.y);
#endif
  uv = uv * uTiling.xy + uTiling.zw + uScroll * uTime;
  vec4 base = texture(uTex, uv) * vColor;
#endif
  vec3 albedo = base.rgb * base.rgb;
#if UNLIT
  vec3 col = albedo;
#else
  vec3 light = uAmbient * (0.65 + 0.35 * n.y);
  float ndl = max(dot(n, -uSunDir), 0.0);
#if SHADOWS
  // One comparison with linear filtering: the sampler blends the 2 x 2 nearest depth tests.
  // Outside the map nothing is shadowed.
  vec3 sp = vShadow;
  bool inside = sp.x > 0.0 && sp.x < 1.0 && sp.y > 0.0 && sp.y < 1.0 && sp.z < 1.0;
  float sh = inside ? texture(uShadowMap, sp) : 1.0;
#else
  float sh = 1.0;
#endif
  light += uSunColor * (ndl * sh);
#if SPECULAR
  vec3 toEye = normalize(uCamPos - vWorld);
  vec3 hs = normalize(toEye - uSunDir);
  vec3 spec = uSunColor * (pow40(max(dot(n, hs), 0.0)) * sh * sign(ndl));
#endif
#if LIGHTS > 0
  for (int i = 0; i < LIGHTS; ++i) {
    vec3 l = uLightPos[i].xyz - vWorld;
    float d = length(l);
    l /= max(d, 1e-4);
    // Beyond the range the attenuation is 0; a point light's direction w (-2) makes the cone 1.
    float att = max(1.0 - d / uLightPos[i].w, 0.0);
    att *= att;
    float c = dot(-l, uLightDir[i].xyz);
    att *= smoothstep(uLightDir[i].w, mix(uLightDir[i].w, 1.0, 0.2), c);
    float nl = max(dot(n, l), 0.0);
    light += uLightColor[i].rgb * (nl * att);
#if SPECULAR
    vec3 h = normalize(toEye + l);
    spec += uLightColor[i].rgb * (pow40(max(dot(n, h), 0.0)) * att * nl);
#endif
  }
#endif
  vec3 col = albedo * light;
#if SPECULAR
  col += spec * uSpecular;
#endif
#endif
  col += vEmission * vEmission;
#if FOG == 1
  float f = clamp((length(vWorld - uCamPos) - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0);
  col = mix(col, uFogColor.rgb * uFogColor.rgb, f);
#elif FOG == 2
  float f = 1.0 - exp(-uFog.z * length(vWorld - uCamPos));
  col = mix(col, uFogColor.rgb * uFogColor.rgb, f);
#endif
  fragColor = vec4(sqrt(max(col, vec3(0.0))), base.a);
}
)";

constexpr const char* kDepthVs = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * vec4(aPos, 1.0); }
)";

constexpr const char* kDepthFs = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// A full-screen triangle; the view direction comes from the inverse view-projection.
constexpr const char* kSkyVs = R"(
layout(location = 0) in vec2 aPos;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
out vec3 vDir;
void main() {
  vec4 w = uInvViewProj * vec4(aPos, 1.0, 1.0);
  vDir = w.xyz / w.w - uCamPos;
  gl_Position = vec4(aPos, 1.0, 1.0);
}
)";

constexpr const char* kSkyFs = R"(
in vec3 vDir;
out vec4 fragColor;
uniform vec3 uSky;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
// One pow and the sun's powers by squaring: a software renderer runs every pow of the shader
// (both sides of a branch) on every sky pixel.
void main() {
  vec3 d = normalize(vDir);
  bool up = d.y >= 0.0;
  vec3 c = mix(uHorizon, up ? uSky : uGround, pow(abs(d.y), up ? 0.55 : 0.4));
  float s = max(dot(d, -uSunDir), 0.0);
  float s4 = s * s;
  s4 *= s4;
  float s8 = s4 * s4;
  float s128 = s8 * s8;  // s^16
  s128 *= s128;          // s^32
  s128 *= s128;          // s^64
  s128 *= s128;          // s^128
  float s256 = s128 * s128;
  float s512 = s256 * s256;
  c += uSunColor * (s512 * s256 * s128 * s4 * 1.5 + s8 * s4 * 0.12);  // s^900, s^12
  fragColor = vec4(c, 1.0);
}
)";

constexpr const char* kEffectVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec4 uFogColor;
uniform vec3 uFog;
uniform int uFogMode;
out vec2 vUv;
out vec4 vColor;
out float vFog;
// The fog factor per corner: effects are small next to the fog's distances, and a software
// renderer would otherwise run both fog modes on every pixel.
void main() {
  vUv = aUv;
  vColor = aColor;
  float dist = length(aPos - uCamPos);
  float f = uFogMode == 0 ? clamp((dist - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0)
                          : 1.0 - exp(-uFog.z * dist);
  vFog = uFogColor.a > 0.5 ? f : 0.0;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

constexpr const char* kEffectFs = R"(
in vec2 vUv;
in vec4 vColor;
in float vFog;
out vec4 fragColor;
uniform sampler2D uTex;
uniform vec4 uFogColor;
uniform int uAdditive;
void main() {
  vec4 c = texture(uTex, vUv) * vColor;
  // Additive effects fade out in fog; blended ones take the fog's colour.
  c.rgb = uAdditive == 1 ? c.rgb * (1.0 - vFog) : mix(c.rgb, uFogColor.rgb, vFog);
  fragColor = c;
}
)";

constexpr const char* kQuadVs = R"(
layout(location = 0) in vec2 aPos;
out vec2 vUv;
void main() {
  vUv = aPos * 0.5 + 0.5;
  gl_Position = vec4(aPos, 0.0, 1.0);
}
)";

// The 3D view into the composite: a box blur that widens with the blur amount, then the white-out.
// Variants instead of a branch (a software renderer would take all nine taps on every pixel
// with the blur off): BLUR the box blur, SAME_SIZE a view at the composite's pixels, whose
// centre tap is a plain texel read instead of a filtered one.
constexpr const char* kPostFs = R"(
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uScene;
uniform vec2 uTexel;
uniform float uBlur;
uniform vec4 uWhite;
void main() {
#if SAME_SIZE
  vec3 centre = texelFetch(uScene, ivec2(gl_FragCoord.xy), 0).rgb;
#else
  vec3 centre = texture(uScene, vUv).rgb;
#endif
#if BLUR
  vec2 r = uTexel * (uBlur * 3.0);
  vec3 c = centre * 0.2;
  c += texture(uScene, vUv + vec2(r.x, 0.0)).rgb * 0.1;
  c += texture(uScene, vUv - vec2(r.x, 0.0)).rgb * 0.1;
  c += texture(uScene, vUv + vec2(0.0, r.y)).rgb * 0.1;
  c += texture(uScene, vUv - vec2(0.0, r.y)).rgb * 0.1;
  c += texture(uScene, vUv + r).rgb * 0.1;
  c += texture(uScene, vUv - r).rgb * 0.1;
  c += texture(uScene, vUv + vec2(r.x, -r.y)).rgb * 0.1;
  c += texture(uScene, vUv + vec2(-r.x, r.y)).rgb * 0.1;
#else
  vec3 c = centre;
#endif
  fragColor = vec4(mix(c, uWhite.rgb, uWhite.a), 1.0);
}
)";

// Motion blur: the new history is the current image mixed with the old history. Both are at the
// output's pixels, so each is read as a plain texel.
constexpr const char* kBlendFs = R"(
out vec4 fragColor;
uniform sampler2D uScene;
uniform sampler2D uHistory;
uniform float uKeep;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  fragColor = vec4(mix(texelFetch(uScene, p, 0).rgb, texelFetch(uHistory, p, 0).rgb, uKeep), 1.0);
}
)";

constexpr const char* kOverlayVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// Untextured commands (panels, bars, the white-out) take the variant without the texture: a
// software renderer would otherwise filter a white texel for every pixel they cover.
constexpr const char* kOverlayFs = R"(
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
#if TEXTURED
uniform sampler2D uTex;
void main() { fragColor = texture(uTex, vUv) * vColor; }
#else
void main() { fragColor = vColor; }
#endif
)";

}  // namespace

const char* shaderName(Shader s) {
  switch (s) {
    case Shader::Mesh: return "mesh";
    case Shader::Depth: return "depth";
    case Shader::Sky: return "sky";
    case Shader::Effect: return "effect";
    case Shader::Post: return "post";
    case Shader::Blend: return "blend";
    case Shader::Overlay: return "overlay";
  }
  return "?";
}

std::string meshVariantDefines(const MeshVariant& v) {
  const bool lit = !v.unlit;
  return "#define LIGHTS " + std::to_string(lit ? v.lights : 0) + "\n#define SHADOWS " +
         std::to_string(lit && v.shadows ? 1 : 0) + "\n#define UNLIT " + std::to_string(v.unlit ? 1 : 0) +
         "\n#define SPECULAR " + std::to_string(lit && v.specular ? 1 : 0) + "\n#define UV_WORLD " +
         std::to_string(v.worldUv ? 1 : 0) + "\n#define FOG " + std::to_string(v.fog) + "\n#define TEXTURED " +
         std::to_string(v.textured ? 1 : 0) + "\n";
}

std::string shaderSource(Shader s, bool vertex, bool gles, const std::string& defines) {
  std::string out = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n"
                         : "#version 330 core\n";
  out += defines;
  const char* body = "";
  switch (s) {
    case Shader::Mesh: body = vertex ? kMeshVs : kMeshFs; break;
    case Shader::Depth: body = vertex ? kDepthVs : kDepthFs; break;
    case Shader::Sky: body = vertex ? kSkyVs : kSkyFs; break;
    case Shader::Effect: body = vertex ? kEffectVs : kEffectFs; break;
    case Shader::Post: body = vertex ? kQuadVs : kPostFs; break;
    case Shader::Blend: body = vertex ? kQuadVs : kBlendFs; break;
    case Shader::Overlay: body = vertex ? kOverlayVs : kOverlayFs; break;
  }
  out += body;
  return out;
}

}  // namespace sf::gl

#include "platform/render/gl_shaders.h"

namespace sf::gl {

namespace {

// Colours are stored gamma-encoded; lighting is done on squared (roughly linear) values and the
// result is encoded again with a square root.
// Meshes arrive in world space, batched on the CPU, with colour and emission per vertex.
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
out vec2 vUv;
out vec4 vShadow;
out vec4 vColor;
out vec3 vEmission;
void main() {
  vWorld = aPos;
  vNormal = aNormal;
  vUv = aUv;
  vShadow = uShadowMat * vec4(aPos, 1.0);
  vColor = aColor;
  vEmission = aEmission;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

constexpr const char* kMeshFs = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vShadow;
in vec4 vColor;
in vec3 vEmission;
out vec4 fragColor;
uniform sampler2D uTex;
uniform int uUvMode;
uniform vec4 uTiling;
uniform vec2 uScroll;
uniform float uTime;
uniform int uUnlit;
uniform float uSpecular;
uniform vec3 uCamPos;
uniform vec3 uAmbient;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform int uLightCount;
uniform vec4 uLightPos[4];
uniform vec4 uLightColor[4];
uniform vec4 uLightDir[4];
uniform sampler2DShadow uShadowMap;
uniform int uShadows;
uniform vec4 uFogColor;
uniform vec3 uFog;
uniform int uFogMode;

// One comparison with linear filtering: the hardware blends the 2 x 2 nearest depth tests.
float shadowAt(vec3 p) {
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  return texture(uShadowMap, p);
}

void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec2 uv;
  if (uUvMode == 1) {
    vec3 an = abs(n);
    if (an.y >= an.x && an.y >= an.z) uv = vWorld.xz;
    else if (an.x >= an.z) uv = vec2(vWorld.z, vWorld.y);
    else uv = vWorld.xy;
  } else {
    uv = vec2(vUv.x, 1.0 - vUv.y);
  }
  uv = uv * uTiling.xy + uTiling.zw + uScroll * uTime;
  vec4 base = texture(uTex, uv) * vColor;
  vec3 albedo = base.rgb * base.rgb;
  vec3 col;
  if (uUnlit == 1) {
    col = albedo;
  } else {
    vec3 light = uAmbient * (0.65 + 0.35 * n.y);
    vec3 spec = vec3(0.0);
    float ndl = dot(n, -uSunDir);
    if (ndl > 0.0) {
      float sh = 1.0;
      if (uShadows == 1) {
        vec3 sp = vShadow.xyz / vShadow.w * 0.5 + 0.5;
        sh = shadowAt(sp);
      }
      light += uSunColor * (ndl * sh);
      if (uSpecular > 0.0) {
        vec3 h = normalize(normalize(uCamPos - vWorld) - uSunDir);
        spec += uSunColor * (pow(max(dot(n, h), 0.0), 40.0) * sh);
      }
    }
    for (int i = 0; i < uLightCount; ++i) {
      vec3 l = uLightPos[i].xyz - vWorld;
      float d = length(l);
      float range = uLightPos[i].w;
      if (d >= range) continue;
      l /= max(d, 1e-4);
      float att = 1.0 - d / range;
      att *= att;
      if (uLightDir[i].w > -1.5) {
        float c = dot(-l, uLightDir[i].xyz);
        att *= smoothstep(uLightDir[i].w, mix(uLightDir[i].w, 1.0, 0.2), c);
      }
      float nl = max(dot(n, l), 0.0);
      light += uLightColor[i].rgb * (nl * att);
      if (uSpecular > 0.0) {
        vec3 h = normalize(normalize(uCamPos - vWorld) + l);
        spec += uLightColor[i].rgb * (pow(max(dot(n, h), 0.0), 40.0) * att * nl);
      }
    }
    col = albedo * light + spec * uSpecular;
  }
  col += vEmission * vEmission;
  if (uFogColor.a > 0.5) {
    float dist = length(vWorld - uCamPos);
    float f = uFogMode == 0 ? clamp((dist - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0)
                            : 1.0 - exp(-uFog.z * dist);
    col = mix(col, uFogColor.rgb * uFogColor.rgb, f);
  }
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
void main() {
  vec3 d = normalize(vDir);
  vec3 c = d.y >= 0.0 ? mix(uHorizon, uSky, pow(d.y, 0.55)) : mix(uHorizon, uGround, pow(-d.y, 0.4));
  float s = max(dot(d, -uSunDir), 0.0);
  c += uSunColor * (pow(s, 900.0) * 1.5 + pow(s, 12.0) * 0.12);
  fragColor = vec4(c, 1.0);
}
)";

constexpr const char* kEffectVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
void main() {
  vUv = aUv;
  vColor = aColor;
  vWorld = aPos;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

constexpr const char* kEffectFs = R"(
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
out vec4 fragColor;
uniform sampler2D uTex;
uniform vec3 uCamPos;
uniform vec4 uFogColor;
uniform vec3 uFog;
uniform int uFogMode;
uniform int uAdditive;
void main() {
  vec4 c = texture(uTex, vUv) * vColor;
  if (uFogColor.a > 0.5) {
    float dist = length(vWorld - uCamPos);
    float f = uFogMode == 0 ? clamp((dist - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0)
                            : 1.0 - exp(-uFog.z * dist);
    if (uAdditive == 1) c.rgb *= 1.0 - f;
    else c.rgb = mix(c.rgb, uFogColor.rgb, f);
  }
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
constexpr const char* kPostFs = R"(
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uScene;
uniform vec2 uTexel;
uniform float uBlur;
uniform vec4 uWhite;
void main() {
  vec3 c;
  if (uBlur > 0.001) {
    vec2 r = uTexel * (uBlur * 3.0);
    c = texture(uScene, vUv).rgb * 0.2;
    c += texture(uScene, vUv + vec2(r.x, 0.0)).rgb * 0.1;
    c += texture(uScene, vUv - vec2(r.x, 0.0)).rgb * 0.1;
    c += texture(uScene, vUv + vec2(0.0, r.y)).rgb * 0.1;
    c += texture(uScene, vUv - vec2(0.0, r.y)).rgb * 0.1;
    c += texture(uScene, vUv + r).rgb * 0.1;
    c += texture(uScene, vUv - r).rgb * 0.1;
    c += texture(uScene, vUv + vec2(r.x, -r.y)).rgb * 0.1;
    c += texture(uScene, vUv + vec2(-r.x, r.y)).rgb * 0.1;
  } else {
    c = texture(uScene, vUv).rgb;
  }
  fragColor = vec4(mix(c, uWhite.rgb, uWhite.a), 1.0);
}
)";

// Motion blur: the new history is the current image mixed with the old history.
constexpr const char* kBlendFs = R"(
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uScene;
uniform sampler2D uHistory;
uniform float uKeep;
void main() {
  fragColor = vec4(mix(texture(uScene, vUv).rgb, texture(uHistory, vUv).rgb, uKeep), 1.0);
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

constexpr const char* kOverlayFs = R"(
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
uniform sampler2D uTex;
void main() { fragColor = texture(uTex, vUv) * vColor; }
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

std::string shaderSource(Shader s, bool vertex, bool gles) {
  std::string out = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n"
                         : "#version 330 core\n";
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

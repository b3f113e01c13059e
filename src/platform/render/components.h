#pragma once
// Scene components the renderer draws: mesh renderers, cameras, lights, world sprites and the
// scene's sky, fog and ambient settings. They are plain data on scene objects and work on a
// headless device (no graphics library involved); a RenderSystem turns them into frames.
// Particle emitters are in particles.h.

#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/device.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace sf {

struct DrawLook;

// Draws a primitive shape (or a custom mesh) at the object's transform.
class MeshRenderer : public Component {
 public:
  MeshRenderer() = default;
  explicit MeshRenderer(PrimitiveType type, Material m = {}) : primitive(type), material(std::move(m)) {}
  MeshRenderer(MeshRef custom, Material m) : mesh(std::move(custom)), material(std::move(m)) {}

  // The flags and the render system's cache come first, next to the component's own state:
  // the renderer pass of every frame reads them for every renderer.
  PrimitiveType primitive = PrimitiveType::Box;
  bool castShadows = true;
  bool receiveShadows = true;

 private:
  friend class RenderSystem;
  // The render system's copy of this renderer's name and material, and the store it is in.
  mutable const DrawLook* look_ = nullptr;
  mutable std::uint64_t lookGeneration_ = 0;

 public:
  MeshRef mesh;  // when set, drawn instead of `primitive`
  Material material;
};

enum class ClearFlags : std::uint8_t {
  Skybox,      // the scene's sky gradient (SceneSettings), else the background colour
  SolidColor,  // the background colour
  Depth,       // keeps what earlier cameras drew, clears depth only (weapon cameras)
  Nothing,
};

struct CameraRay {
  Vec3 origin;
  Vec3 direction;  // unit length
  Vec3 point(float distance) const { return origin + direction * distance; }
};

// Looks down its object's +z with y up. Enabled cameras on active objects render in order
// of `depth` (lower first). "Active" in the game's sense is enabled() && the object active.
class Camera : public Component {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  float depth = 0.0f;
  ClearFlags clearFlags = ClearFlags::Skybox;
  Color backgroundColor = Color(0.19f, 0.30f, 0.47f, 1.0f);
  // Normalised viewport rectangle on the screen (origin bottom-left).
  Rect rect{0, 0, 1, 1};
  // Bit i set: objects on layer i are drawn.
  std::uint32_t cullingMask = 0xffffffffu;
  // Image effects applied after the scene is drawn. motionBlur 0..1 smears the image over
  // recent frames (0 none, 1 the strongest); whiteOut 0..1 covers the image with whiteOutColor.
  float motionBlur = 0.0f;
  float whiteOut = 0.0f;
  Color whiteOutColor = Color::white();

  bool isActive() const { return isActiveAndEnabled(); }
  // Width / height of this camera's part of the device's logical screen.
  float aspect() const;
  // Camera-space from world (camera at the origin looking down +z).
  Mat4 worldToCameraMatrix() const;
  Mat4 projectionMatrix() const;

  // Viewport point: x, y in 0..1 across the camera's rect from the bottom-left, z the distance in
  // world units in front of the camera (negative behind it).
  Vec3 worldToViewportPoint(Vec3 world) const;
  // The world point at viewport (x, y) and distance z in front of the camera.
  Vec3 viewportToWorldPoint(Vec3 viewport) const;
  // Screen point: logical pixels from the bottom-left of the screen, z as above.
  Vec3 worldToScreenPoint(Vec3 world) const;
  Vec3 screenToWorldPoint(Vec3 screen) const;
  CameraRay viewportPointToRay(Vec2 viewport) const;
  CameraRay screenPointToRay(Vec2 screen) const;

  // The first enabled camera on an active object tagged "MainCamera"; nullptr if none.
  static Camera* main(const Device& device);
  // Enabled cameras on active objects, in rendering order.
  static std::vector<Camera*> allCameras(const Device& device);
};

enum class LightType : std::uint8_t {
  Directional,  // the sun: shines along the object's forward (+z), everywhere
  Point,        // from the object's position, fading to nothing at `range`
  Spot,         // a point light limited to a cone of `spotAngle` degrees about forward
};

class Light : public Component {
 public:
  Light() = default;
  explicit Light(LightType t) : type(t) {}

  LightType type = LightType::Point;
  Color color = Color::white();
  float intensity = 1.0f;
  float range = 10.0f;       // point and spot; 0 or less: the light gives nothing
  float spotAngle = 30.0f;
  bool shadows = false;      // honoured for the directional light when the quality level has shadows
};

// A picture in the world: a flat quad in the object's x/y plane (size in world units at scale 1),
// or a billboard that always faces the camera.
class SpriteRenderer : public Component {
 public:
  PictureRef picture;  // nullptr: a soft round dot (a glow)
  Color color = Color::white();
  Vec2 size{1, 1};
  bool faceCamera = false;
  BlendMode blend = BlendMode::AlphaBlend;
  bool fogged = true;  // off for things far in the sky, like lightning
};

enum class FogMode : std::uint8_t { Linear, Exponential };

// Sky, fog and ambient light of the scene. The renderer uses the first active one it finds;
// without any it uses these defaults. Put one on a map's root object so it goes with the map.
class SceneSettings : public Component {
 public:
  Color skyColor = Color(0.36f, 0.56f, 0.82f, 1.0f);      // at the zenith
  Color horizonColor = Color(0.78f, 0.84f, 0.90f, 1.0f);
  Color groundColor = Color(0.42f, 0.40f, 0.37f, 1.0f);   // below the horizon
  Color ambientColor = Color(0.45f, 0.47f, 0.52f, 1.0f);  // light that reaches everything
  bool fog = true;
  FogMode fogMode = FogMode::Linear;
  Color fogColor = Color(0.74f, 0.80f, 0.86f, 1.0f);
  float fogStart = 40.0f, fogEnd = 260.0f;  // linear
  float fogDensity = 0.01f;                 // exponential
};

}  // namespace sf

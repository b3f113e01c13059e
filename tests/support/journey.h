#pragma once
// Journeys: the shipped game played the way a player plays it. Every device is set up by
// the same function as the executable (`content::setupGameDevice`: physics, canvas, GUI,
// sounds on the headless audio backend, the recording renderer, the game's scenes and
// templates), talks to a real room service (`sf::service::Server`) over the in-memory
// network, and is driven only by input: clicks and taps at the position of a visible control
// found by its caption or name, keys, typed text. Assertions read what the player sees
// (texts drawn this frame by the canvas and the immediate-mode GUI, the scene, the render
// record), hears (the audio record) and what the service and the other devices see.
//
// Positions are GUI pixels (top-left origin) unless a name says otherwise. "Visible" means
// drawn in the last frame: a canvas text element that is visible, or an immediate-mode widget
// of the last Repaint pass. A control is found by its visible caption (exact, after markup is
// removed) or by its name (canvas element object name, or GUI control name); the front-most
// match is taken (immediate-mode GUI over the canvas; later over earlier).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/app/screen_probe.h"
#include "platform/audio/audio.h"
#include "platform/core/harness.h"
#include "platform/net/network.h"
#include "platform/render/render_system.h"
#include "service/cluster/cluster.h"
#include "service/cluster/memory_directory.h"
#include "service/memory_transport.h"
#include "service/server.h"

namespace sitefall {
class PlayerNetwork;
class RoomController;
}

namespace sitefall::testing {

struct PlayerDeviceOptions {
  std::string name = "player";
  int screenWidth = 1000, screenHeight = 562;  // logical pixels (1280x720 → 1000x562; 720x1280 → 562x1000)
  bool touch = false;                          // a touch device: input().touchSupported()
  // Reuse a data folder (a restart of the same install); empty: a fresh one.
  std::filesystem::path dataDir;
  // Load the splash (build index 0) at once, as the executable does.
  bool start = true;
  // What the device's interface check reports (NotReachable: a device with no network).
  sf::Reachability reachability = sf::Reachability::ViaLocalAreaNetwork;
};

// One thing on screen a player can see (and maybe press); see content/app/screen_probe.h.
using SeenControl = content::SeenControl;

class Journey {
 public:
  explicit Journey(std::uint64_t seed = 7);
  ~Journey();
  Journey(const Journey&) = delete;
  Journey& operator=(const Journey&) = delete;

  sf::Harness& harness() { return harness_; }
  sf::service::Server& server() { return *server_; }
  sf::service::MemoryNetwork& network() { return net_; }

  // A device set up exactly like the executable's; it starts at the splash unless told not to.
  sf::Device& addPlayer(PlayerDeviceOptions options = {});
  // Closes the game on this device (its data folder stays) and starts it again on the same
  // data folder, as a restart of the installed game; returns the new device.
  sf::Device& restart(sf::Device& device);
  // The service goes away: every connection breaks and nothing answers any more.
  void stopService();
  // The service as `count` servers of one lobby, as the workers of a dedicated node are (the
  // first is server(), at the address every device dials; docs/operations.md): rooms are placed
  // on the server with the most room and joiners are sent on to the server of their room.
  void serveOnWorkers(int count);
  sf::service::Server& workerServer(int worker);
  // With serveOnWorkers: the device dials worker `worker` first (as a player whose address is
  // another worker's), and follows redirects to the others.
  void dialWorker(sf::Device& device, int worker);
  bool serviceRunning() const { return server_ != nullptr; }
  // The device's network goes away (a phone out of coverage) or comes back: while offline
  // nothing of its connections gets through, and new ones do not get through either.
  void setOffline(sf::Device& device, bool offline);
  // The address the service sees for this device (the same for each of its connections).
  static std::string addressOf(const sf::Device& device);

  void step(int frames = 1) { harness_.step(frames); }
  void stepSeconds(double s) { harness_.stepSeconds(s); }
  bool stepUntil(const std::function<bool()>& predicate, int maxFrames = 600) {
    return harness_.stepUntil(predicate, maxFrames);
  }

  // --- what the player sees -------------------------------------------------------------
  // Everything drawn in the last frame, canvas first, then the GUI in drawing order.
  static std::vector<SeenControl> seen(sf::Device& d);
  // True when a text exactly `text` (markup removed) is visible.
  static bool sees(sf::Device& d, std::string_view text);
  // True when some visible text contains `part`.
  static bool seesPart(sf::Device& d, std::string_view part);
  // The front-most visible control with this caption, or with this name.
  static std::optional<SeenControl> find(sf::Device& d, std::string_view caption);
  static std::optional<SeenControl> findNamed(sf::Device& d, std::string_view name);
  // Every visible text, one a line, for failure messages.
  static std::string describeScreen(sf::Device& d);
  // The scene loaded on the device.
  static std::string scene(sf::Device& d);

  // --- what the player does --------------------------------------------------------------
  // A mouse click at the centre of the front-most visible control with this caption (or name);
  // false (and nothing clicked) when none is visible. Steps the two frames of the click.
  bool click(sf::Device& d, std::string_view caption);
  bool clickNamed(sf::Device& d, std::string_view name);
  // Steps until the caption is visible (at most maxFrames), then clicks it.
  bool clickWhenSeen(sf::Device& d, std::string_view caption, int maxFrames = 600);
  void clickAt(sf::Device& d, sf::Vec2 guiPoint);
  // A finger on the control (touch devices): down, held for holdFrames, up.
  bool tap(sf::Device& d, std::string_view captionOrName, int holdFrames = 1, int finger = 0);
  void tapAt(sf::Device& d, sf::Vec2 guiPoint, int holdFrames = 1, int finger = 0);
  // Finger down / up without stepping (for holds across other input).
  void touchDown(sf::Device& d, sf::Vec2 guiPoint, int finger = 0);
  void touchUp(sf::Device& d, sf::Vec2 guiPoint, int finger = 0);
  // A key pressed and released after holdFrames frames (steps those frames).
  void pressKey(sf::Device& d, sf::Key key, int holdFrames = 1);
  // A key held down or let go from the next frame on (no stepping).
  static void holdKey(sf::Device& d, sf::Key key, bool down);
  // Text typed into whatever has the focus (one frame).
  void type(sf::Device& d, const std::string& text);
  // The mouse moves by `delta` pixels (looking), no click.
  static void moveMouse(sf::Device& d, sf::Vec2 delta);

  // --- what the player hears and what is drawn in the world -------------------------------
  static const sf::RenderFrame& lastRender(sf::Device& d);
  // True when a mesh whose object name contains `part` was drawn by any camera last frame.
  static bool drewMesh(sf::Device& d, std::string_view part);
  // Where the last frame's canvas and GUI drew the picture called `name` (screen areas in GUI
  // pixels, top-left origin, one per draw; empty when it was not drawn).
  static std::vector<sf::Rect> picturesDrawn(sf::Device& d, std::string_view name);
  // Sound events of a clip (plays and one-shots) since the device started.
  static std::vector<sf::AudioEvent> heard(sf::Device& d, std::string_view clip);
  static bool heardAny(sf::Device& d, std::string_view clip) { return !heard(d, clip).empty(); }

  // The device's service client.
  static sf::NetworkClient& client(sf::Device& d);

  // --- common paths, each taken only by clicks (they fail with the screen described) -------
  // A player who has finished the training campaign (its stored progress opens online play),
  // at the main menu.
  sf::Device& addReturningPlayer(PlayerDeviceOptions options = {});
  // Clicks the pressable control with this caption whose row holds `rowLabel` (the arrows of
  // a value: clickBeside(d, "NORMAL", ">")). The nearest one at the same height is taken.
  bool clickBeside(sf::Device& d, std::string_view rowLabel, std::string_view caption);
  // From the main menu, through ONLINE, QUICK PLAY and the create window: a room of this mode
  // ("NORMAL", "TDM", "FFA") on the first map; true once the map is loaded. `roomName` out:
  // the room's name on the service.
  // `map` empty: the map the window shows first; else the map row is stepped round to it.
  bool createRoomFromMenu(sf::Device& d, std::string_view mode, std::string* roomName = nullptr,
                          std::string_view map = {});
  // In the map: walks the local player to `target` (ground plane) by turning with the mouse and
  // holding the forward key; true once within `reach`.
  bool walkTo(sf::Device& d, sf::Vec3 target, float reach = 0.6f, int maxFrames = 60 * 20);
  // From the main menu, through ONLINE, QUICK PLAY and Quick Join; true once the map is loaded.
  bool quickJoinFromMenu(sf::Device& d);
  // In the map: picks a team on the scoreboard (1 "Counter", 2 "Terorist") and waits for the
  // spawn; true once the local player exists.
  bool chooseTeam(sf::Device& d, int team);
  // The local player's object once spawned (the match controller's `ourPlayer`), else nullptr.
  static PlayerNetwork* localPlayer(sf::Device& d);
  // The match controller of the room the device is in; nullptr in the menus.
  static RoomController* controller(sf::Device& d);
  // The copy, on `viewer`, of the player `owner` plays (matched by the player's name); nullptr
  // while `viewer` has none.
  static PlayerNetwork* copyOf(sf::Device& viewer, sf::Device& owner);
  // The first camera the device rendered in the last frame.
  static const sf::CameraView* viewOf(sf::Device& d);
  // Turns the view onto a point of the world with the mouse, as a player aims: small moves,
  // each corrected by what the next frame shows. True once on target.
  bool aimAt(sf::Device& d, const std::function<sf::Vec3()>& target, int maxFrames = 90);
  // From the main menu: `master` opens a bomb room and takes "Counter", `guest` quick-joins and
  // takes "Terorist", and both are alive in a running round once the spawn shields are over.
  bool meetInABombRound(sf::Device& master, sf::Device& guest);
  // The shooter aims at the target's body as its own screen shows it and clicks, one shot at a
  // time, until `done` (or the shots run out); reloads with R when the clip is empty.
  bool shootUntil(sf::Device& shooter, sf::Device& target, const std::function<bool()>& done, int maxShots = 120);
  // True while the device is in a room's map (not the menus).
  static bool inMatch(sf::Device& d);
  // Error text for a failed path: the last screen and the log's tail.
  static std::string why(sf::Device& d);

 private:
  sf::service::MemoryNetwork net_;
  std::unique_ptr<sf::service::ServerTransport> transport_;
  std::unique_ptr<sf::service::Server> server_;
  sf::Harness harness_;
  std::vector<std::pair<sf::Device*, PlayerDeviceOptions>> options_;
  // serveOnWorkers: the placement of the servers, and the servers after the first.
  std::unique_ptr<sf::service::MemoryDirectory> directory_;
  std::unique_ptr<sf::service::Cluster> cluster_;
  struct Worker {
    std::unique_ptr<sf::service::ServerTransport> transport;
    std::unique_ptr<sf::service::Server> server;
  };
  std::vector<Worker> workers_;
  double nextSync_ = 0;
};

}  // namespace sitefall::testing

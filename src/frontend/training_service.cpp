/*
 * Runs a room service inside the process and points the device's network client at it while
 * training levels are played. begin() only records the wanted room; onNetwork() then advances the
 * service each frame and takes the client through swapping transports, connecting, joining and
 * seating the bots, as its state allows. Unloading a scene drops the bots and leaves the room but
 * keeps the local connection for a following level. Loading a scene outside the training range
 * disconnects and gives the client its former transport factory back.
 */
#include "frontend/training_service.h"

#include "frontend/connect_menu.h"
#include "frontend/loader.h"
#include "platform/runtime/services.h"
#include "service/memory_transport.h"
#include "service/server.h"
#include "shared/pref_keys.h"
#include "shared/room_properties.h"

namespace sitefall {

namespace {
constexpr const char* kAddress = "training";

bool isTrainingScene(int buildIndex) {
  // The last level is included, so the range holds kLastTrainingLevel + 1 scenes.
  return buildIndex >= kFirstTrainingSceneIndex && buildIndex < kFirstTrainingSceneIndex + prefkeys::kLastTrainingLevel + 1;
}
}  // namespace

// The in-process service: its network outlives every client end made from it (each holds it).
struct TrainingService::Net {
  // Members are destroyed in reverse order: the server goes before the transport it uses, and both
  // before the network.
  sf::service::MemoryNetwork network{1};
  std::unique_ptr<sf::service::ServerTransport> transport;
  std::unique_ptr<sf::service::Server> server;
};

namespace {
// Forwards each call to the inner client end and shares ownership of the network, so a client that
// outlives the TrainingService still has a network beneath it.
class HeldClient : public sf::service::ClientTransport {
 public:
  HeldClient(std::shared_ptr<void> owner, std::unique_ptr<sf::service::ClientTransport> inner)
      : owner_(std::move(owner)), inner_(std::move(inner)) {}
  ~HeldClient() override { inner_.reset(); }
  void connect() override { inner_->connect(); }
  bool poll(sf::service::TransportEvent& e) override { return inner_->poll(e); }
  void send(sf::service::Channel c, std::span<const std::uint8_t> p) override { inner_->send(c, p); }
  void disconnect() override { inner_->disconnect(); }
  void flush() override { inner_->flush(); }

 private:
  std::shared_ptr<void> owner_;  // declared first: released after the inner end
  std::unique_ptr<sf::service::ClientTransport> inner_;
};
}  // namespace

TrainingService::TrainingService(sf::Device& device) : device_(device), net_(std::make_shared<Net>()) {
  net_->transport = net_->network.listen(kAddress);
  sf::service::ServerConfig config;
  config.properties = props::servicePolicy();
  config.roomListInterval = 0.1;
  // Nothing of a training level leaves the device: no silence time-out to trip over a slow frame.
  config.silenceTimeout = 0;
  // The clock takes a plain pointer because Net owns the server; a shared pointer here would make
  // Net own itself and never be freed.
  Net* n = net_.get();
  net_->server = std::make_unique<sf::service::Server>(*net_->transport, config, [n] { return n->network.now(); });
}

TrainingService::~TrainingService() { seats_.clear(); }

TrainingService& TrainingService::of(sf::Device& device) {
  if (auto* s = device.system<TrainingService>()) return *s;
  return device.addSystem<TrainingService>(device);
}

sf::NetworkClient* TrainingService::client() const { return device_.system<sf::NetworkClient>(); }

// Call this after the level's scene has loaded, since unloading clears the request. The counter
// gives each level its own name, Training1 then Training2, which lets other code tell the new room
// from one still being left. swapped_ is left alone so that an existing local connection is
// reused.
void TrainingService::begin(const TrainingRoom& room) {
  room_ = room;
  roomName_ = "Training" + std::to_string(++rooms_);
  pending_ = true;
  joinSent_ = false;
  seated_ = false;
  frozen_ = false;
  seats_.clear();
  seatJoined_.clear();
}

void TrainingService::freezeSeats() {
  // Kept as a flag too, so that seats created later in this level start frozen.
  frozen_ = true;
  for (auto& s : seats_) s->freeze();
}

void TrainingService::seatBots() {
  // Set before the early returns, so seating is tried once per level.
  seated_ = true;
  if (room_.bots.empty()) return;
  if (!seatMaker_) {
    device_.log().warning("training: no bot seats on this device; the level's bots are missing");
    return;
  }
  std::shared_ptr<Net> net = net_;
  sf::TransportFactory factory = [net](const sf::NetworkSettings&) -> std::unique_ptr<sf::service::ClientTransport> {
    return std::make_unique<HeldClient>(net, net->network.client(kAddress));
  };
  for (size_t i = 0; i < room_.bots.size(); ++i) {
    auto seat = seatMaker_(device_, room_.bots[i], static_cast<int>(i), factory);
    if (!seat) continue;
    if (frozen_) seat->freeze();
    seats_.push_back(std::move(seat));
    // Runs parallel to seats_, so both grow only when a seat was really made.
    seatJoined_.push_back(false);
  }
}

// Time is set before the server steps because the server reads its clock from the network.
// Unscaled time keeps the service going when game time is slowed or stopped.
void TrainingService::onNetwork() {
  const double dt = device_.time().unscaledDeltaTime();
  clock_ += dt;
  net_->network.setTime(clock_);
  net_->server->step();

  sf::NetworkClient* c = client();
  if (pending_ && c) {
    if (!swapped_) {
      // Off the online service first (a returning player may have been in its lobby).
      if (c->connectionState() == sf::ConnectionState::Connected) c->disconnect();
      // The state is read again after the disconnect; if the client is not down yet, the swap
      // waits for a later frame.
      if (c->connectionState() == sf::ConnectionState::Disconnected) {
        std::shared_ptr<Net> net = net_;
        saved_ = c->swapTransportFactory([net](const sf::NetworkSettings&) -> std::unique_ptr<sf::service::ClientTransport> {
          return std::make_unique<HeldClient>(net, net->network.client(kAddress));
        });
        swapped_ = true;
      }
    }
    if (swapped_) {
      if (c->connectionState() == sf::ConnectionState::Disconnected) {
        c->connectUsingSettings(kGameVersion);
      } else if (c->inLobby() && !c->inRoom() && !joinSent_) {
        sf::Preferences& p = sf::prefs(device_);
        std::string name = p.getString(prefkeys::PlayerName);
        // An empty name or one made only of spaces becomes Recruit. The spaces added around it
        // turn Ann into " Ann ".
        if (name.find_first_not_of(' ') == std::string::npos) name = "Recruit";
        const std::string nick = " " + name + " ";
        c->setNickName(nick);
        p.setString(prefkeys::JoinPlayerName, nick);
        sf::RoomOptions options;
        options.isOpen = true;
        options.isVisible = false;
        options.maxPlayers = 8;
        options.customRoomProperties.set(props::MapName, room_.map);
        options.customRoomProperties.set(props::GameMode, room_.mode);
        options.customRoomProperties.set(props::SpecMode, std::string("CLOSE"));
        options.customRoomProperties.set(props::RoundDuration, room_.roundDuration);
        // Keeps the result, so a join that could not be sent is tried again next frame and a sent
        // one is not repeated.
        joinSent_ = c->joinOrCreateRoom(roomName_, options);
      }
      // The name check keeps the last level's room from ending the request. Once pending_ is
      // false, this code no longer reconnects.
      if (c->inRoom() && c->currentRoom()->name() == roomName_) {
        pending_ = false;
        if (!seated_) seatBots();
      }
    }
  }

  // The seats play: each goes through its own menu's join into the level's room.
  for (size_t i = 0; i < seats_.size(); ++i) {
    sf::Device& s = seats_[i]->device();
    // A seat is asked to join once, after its own main menu is active and has run a few frames.
    // The frame() call below also runs for waiting seats, as that is how they get there.
    if (!seatJoined_[i] && s.activeSceneIndex() == kMainMenuSceneIndex && s.time().frameCount() > 3) {
      if (ConnectMenu* menu = ConnectMenu::Instance(s)) {
        menu->startJoinCreate(roomName_, room_.map, 8, room_.mode, "CLOSE", room_.roundDuration, -1);
        seatJoined_[i] = true;
      }
    }
    seats_[i]->frame(dt);
  }
}

void TrainingService::onSceneUnloading() {
  // A level's bots and room end with it.
  seats_.clear();
  seatJoined_.clear();
  pending_ = false;
  joinSent_ = false;
  seated_ = false;
  frozen_ = false;
  if (sf::NetworkClient* c = client(); swapped_ && c && c->inRoom()) c->leaveRoom();
}

void TrainingService::onSceneLoaded(int buildIndex) {
  if (!isTrainingScene(buildIndex)) release();
}

// Disconnects before handing the old factory back, so no training connection carries over. Without
// a client it returns with swapped_ still set, which keeps saved_ for a later call.
void TrainingService::release() {
  if (!swapped_) return;
  sf::NetworkClient* c = client();
  if (!c) return;
  c->disconnect();
  c->swapTransportFactory(std::move(saved_));
  saved_ = nullptr;
  swapped_ = false;
}

}  // namespace sitefall

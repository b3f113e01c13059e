/*
 * Joins the worker servers of one node to the rest of the service. Data runs in a loop: each
 * worker hands in a summary with report, sync publishes the summaries as one record and installs
 * what the other nodes published, and refresh gives the worker the resulting view. Placement runs
 * beside it: route picks an endpoint, claims the name and issues a ticket, which the receiving
 * endpoint checks. The mutex is not held during directory calls, and a generation counter tells
 * workers that a new view is ready.
 */
#include "service/cluster/cluster.h"

#include <algorithm>

#include "service/names.h"

namespace sf::service {

// The separator keeps the two parts apart: without it version "1" with room "2x" and version "12"
// with room "x" would share a key. Only the room name is folded, so versions must match exactly.
std::string roomKey(std::string_view version, std::string_view room) {
  std::string key(version);
  key.push_back('\x1f');
  key += names::fold(room);
  return key;
}

// A snapshot of the other endpoints' rooms, by version. It is not changed once install has stored
// it, so a worker can read its copy without the mutex.
struct Cluster::View {
  struct Lobby {
    std::vector<RemoteRoom> rooms;
    std::uint32_t players = 0, roomCount = 0;
  };
  std::map<std::string, Lobby, std::less<>> lobbies;
};

class Cluster::EndpointPlacement final : public Placement {
 public:
  EndpointPlacement(Cluster& cluster, std::size_t index) : cluster_(cluster), index_(index) {}
  Route route(std::string_view version, std::string_view room, int maxPlayers) override {
    return cluster_.route(index_, version, room, maxPlayers);
  }
  bool checkTicket(std::string_view ticket, std::string_view version, std::string_view room) override {
    return cluster_.checkTicket(index_, ticket, version, room);
  }
  // The reference points into the current view, or to the empty list when the version is unknown,
  // so it should not be kept across a refresh, which may drop that view.
  const std::vector<RemoteRoom>& remoteRooms(std::string_view version) override {
    const View::Lobby* l = lobby(version);
    return l ? l->rooms : none_;
  }
  std::uint32_t remotePlayers(std::string_view version) override {
    const View::Lobby* l = lobby(version);
    return l ? l->players : 0;
  }
  std::uint32_t remoteRoomCount(std::string_view version) override {
    const View::Lobby* l = lobby(version);
    return l ? l->roomCount : 0;
  }
  void roomClosed(std::string_view version, std::string_view room) override {
    cluster_.roomClosed(index_, version, room);
  }

  // The view the server reads; swapped only on the endpoint's own thread.
  std::shared_ptr<const View> view;
  // Starts equal to the cluster's counter, so refresh reports nothing until install has built a
  // first view.
  std::uint64_t generation = 0;

 private:
  const View::Lobby* lobby(std::string_view version) const {
    if (!view) return nullptr;
    auto it = view->lobbies.find(version);
    return it == view->lobbies.end() ? nullptr : &it->second;
  }
  Cluster& cluster_;
  std::size_t index_;
  std::vector<RemoteRoom> none_;
};

// The ticket issuer reads the secret from the member, as the parameter has been moved from by
// then; options_ must therefore stay declared before tickets_.
Cluster::Cluster(Directory& directory, ClusterOptions options, std::function<double()> clock,
                 std::function<std::int64_t()> wallClock)
    : directory_(directory),
      options_(std::move(options)),
      clock_(std::move(clock)),
      wallClock_(std::move(wallClock)),
      tickets_(options_.secret) {}

// Defined here because destroying the endpoint placements needs their complete type, which the
// header only declares.
Cluster::~Cluster() = default;

// One index i serves all four vectors, so they must grow together. The first endpoint of node "a"
// gets the id "a/0".
std::size_t Cluster::addEndpoint(std::string host, std::uint16_t port) {
  const std::size_t i = endpoints_.size();
  EndpointRecord e;
  e.id = options_.node + "/" + std::to_string(i);
  e.host = std::move(host);
  e.port = port;
  std::lock_guard lock(mutex_);
  localEndpoints_.push_back(e);
  reports_.emplace_back();
  views_.push_back(std::make_shared<View>());
  endpoints_.push_back(std::make_unique<EndpointPlacement>(*this, i));
  return i;
}

void Cluster::setEndpointPort(std::size_t i, std::uint16_t port) {
  std::lock_guard lock(mutex_);
  localEndpoints_.at(i).port = port;
}

// Takes no lock: an id is not written again after addEndpoint. Adding an endpoint may move the
// strings, though, so all must be added before threads use this.
const std::string& Cluster::endpointId(std::size_t i) const { return localEndpoints_.at(i).id; }

Placement& Cluster::placement(std::size_t i) { return *endpoints_.at(i); }

void Cluster::report(std::size_t i, ServerSummary summary) {
  std::lock_guard lock(mutex_);
  localEndpoints_.at(i).clients = summary.clients;
  localEndpoints_.at(i).load = summary.load;
  for (const auto& l : summary.lobbies) {
    // Indexing reported rooms at once lets route find them before the next sync. This only adds
    // entries; closed rooms leave through roomClosed or when install rebuilds the index.
    for (const auto& r : l.visible) roomIndex_[roomKey(l.version, r.name)] = localEndpoints_[i].id;
    for (const auto& n : l.hidden) roomIndex_[roomKey(l.version, n)] = localEndpoints_[i].id;
  }
  reports_.at(i) = std::move(summary);
}

bool Cluster::refresh(std::size_t i) {
  EndpointPlacement& p = *endpoints_.at(i);
  // The counter is read before the lock. If install runs in between, the newer view is stored
  // under the older number, and the next call merely picks it up again; reading it the other way
  // round could not miss less.
  const std::uint64_t g = generation_.load(std::memory_order_acquire);
  if (g == p.generation) return false;
  std::lock_guard lock(mutex_);
  p.view = views_.at(i);
  p.generation = g;
  return true;
}

NodeRecord Cluster::ownRecord() {
  std::lock_guard lock(mutex_);
  NodeRecord r;
  r.node = options_.node;
  r.endpoints = localEndpoints_;
  for (std::size_t i = 0; i < reports_.size(); ++i)
    for (const auto& l : reports_[i].lobbies) {
      r.lobbies.push_back({l.version, localEndpoints_[i].id, l.players, l.rooms});
      for (const auto& e : l.visible) r.rooms.push_back({l.version, localEndpoints_[i].id, e, true});
      // Hidden rooms are reported by name alone, so the rest of their entry keeps its defaults.
      for (const auto& n : l.hidden) {
        RoomEntry e;
        e.name = n;
        r.rooms.push_back({l.version, localEndpoints_[i].id, std::move(e), false});
      }
    }
  return r;
}

bool Cluster::sync() {
  NodeRecord own = ownRecord();
  std::vector<std::pair<std::string, std::string>> releases;
  {
    std::lock_guard lock(mutex_);
    // The queue is taken out under the lock so that the directory can be called without it.
    releases.swap(releases_);
  }
  for (auto& [key, endpoint] : releases) directory_.release(key, endpoint);
  const bool published = directory_.publish(own, options_.recordTtl);
  auto nodes = published ? directory_.nodes() : std::nullopt;
  std::vector<NodeRecord> all;
  if (nodes) {
    for (auto& n : *nodes)
      if (n.node != own.node) all.push_back(std::move(n));
  }
  // The own record replaces whatever the directory returned for this node. It goes last, so in
  // install its rooms win if another node lists the same key.
  all.push_back(std::move(own));
  install(all);
  return nodes.has_value();
}

void Cluster::withdraw() { directory_.withdraw(options_.node); }

// Rebuilds the index and the list of live endpoints on every sync, but the views only when the
// records differ from the last ones, so that workers are not told of a change that did not happen.
void Cluster::install(const std::vector<NodeRecord>& nodes) {
  const double now = clock_();
  std::lock_guard lock(mutex_);
  live_.clear();
  roomIndex_.clear();
  std::map<std::string, double> seen;
  for (const auto& n : nodes) {
    live_.insert(live_.end(), n.endpoints.begin(), n.endpoints.end());
    for (const auto& r : n.rooms) {
      const std::string key = roomKey(r.version, r.entry.name);
      roomIndex_[key] = r.endpoint;
      const std::string seenKey = key + '\x1f' + r.endpoint;
      auto it = firstSeen_.find(seenKey);
      // A room first seen at 10 keeps that time at the syncs of 11 and 12. Rooms that are gone are
      // not carried over, so one that returns counts as new.
      seen[seenKey] = it == firstSeen_.end() ? now : it->second;
    }
  }
  firstSeen_.swap(seen);
  if (nodes == lastNodes_) return;
  lastNodes_ = nodes;
  for (std::size_t i = 0; i < localEndpoints_.size(); ++i) {
    auto view = std::make_shared<View>();
    const std::string& self = localEndpoints_[i].id;
    for (const auto& n : nodes) {
      for (const auto& l : n.lobbies) {
        // Only the endpoint itself is left out, so workers of the same node see each other's rooms
        // through their views too.
        if (l.endpoint == self) continue;
        auto& lobby = view->lobbies[l.version];
        lobby.players += l.players;
        lobby.roomCount += l.rooms;
      }
      for (const auto& r : n.rooms) {
        if (r.endpoint == self || !r.visible) continue;
        const double at = firstSeen_[roomKey(r.version, r.entry.name) + '\x1f' + r.endpoint];
        view->lobbies[r.version].rooms.push_back({r.entry, at});
      }
    }
    views_[i] = std::move(view);
  }
  generation_.fetch_add(1, std::memory_order_release);
}

// Works in three steps: choose a target under the lock, claim the name without it, then lock again
// to note the claim and build the answer. Other threads may change the maps during the claim, so
// nothing found in the first step is reused except the target's id.
Route Cluster::route(std::size_t from, std::string_view version, std::string_view room, int maxPlayers) {
  const std::string key = roomKey(version, room);
  const double now = clock_();
  std::string target;
  {
    std::lock_guard lock(mutex_);
    const std::string& self = localEndpoints_.at(from).id;
    for (auto it = claims_.begin(); it != claims_.end();)
      it = now - it->second.at > options_.claimTtl ? claims_.erase(it) : std::next(it);
    if (auto it = roomIndex_.find(key); it != roomIndex_.end() && it->second != self) {
      target = it->second;
    } else if (auto c = claims_.find(key); c != claims_.end() && c->second.endpoint != self) {
      target = c->second.endpoint;
    } else {
      // The endpoint with the fewest places taken, counting the rooms placed but not yet shown.
      std::vector<EndpointRecord> candidates = live_;
      // Before the first sync the live list is empty, and this makes the node's own endpoints
      // candidates all the same.
      for (const auto& local : localEndpoints_) {
        auto found = std::find_if(candidates.begin(), candidates.end(), [&](auto& e) { return e.id == local.id; });
        if (found == candidates.end()) candidates.push_back(local);
        else *found = local;  // the figures reported since the last sync are fresher
      }
      auto placesOf = [&](const EndpointRecord& e) {
        std::uint64_t places = e.load;
        // A claim counts only until its room is in the index, since the load should include it
        // from then on. A load of 20 with one pending room of 8 gives 28.
        for (const auto& [k, claim] : claims_)
          if (claim.endpoint == e.id && !roomIndex_.count(k)) places += claim.places;
        return places;
      };
      // Among equals: the asking server (no redirect), then the one with fewer clients, then by id.
      const EndpointRecord* best = nullptr;
      std::uint64_t bestPlaces = 0;
      for (const auto& e : candidates) {
        const std::uint64_t p = placesOf(e);
        bool better = !best || p < bestPlaces;
        if (best && p == bestPlaces && best->id != self) {
          better = e.id == self || e.clients < best->clients || (e.clients == best->clients && e.id < best->id);
        }
        if (better) {
          best = &e;
          bestPlaces = p;
        }
      }
      target = best ? best->id : self;
    }
  }
  // The name is taken for the chosen endpoint unless another holds it already.
  if (auto holder = directory_.claim(key, target, options_.claimTtl)) target = *holder;
  else target = localEndpoints_.at(from).id;  // no directory: this server takes the room
  std::lock_guard lock(mutex_);
  const std::string& self = localEndpoints_.at(from).id;
  // A negative maximum counts as 0; converted to unsigned it would make the endpoint look full.
  claims_[key] = {target, now, static_cast<std::uint32_t>(std::max(0, maxPlayers))};
  Route r;
  if (target == self) return r;
  const EndpointRecord* e = nullptr;
  for (const auto& x : live_)
    if (x.id == target) e = &x;
  // Local endpoints are searched last so that their current port replaces the one from the last
  // sync.
  for (const auto& x : localEndpoints_)
    if (x.id == target) e = &x;
  if (!e) return r;  // an endpoint nobody lists any more: take the room here
  r.where = Route::Where::Elsewhere;
  r.redirect.host = e->host;
  r.redirect.port = e->port;
  r.redirect.room = std::string(room);
  // The ticket carries the folded name, as checkTicket folds what it is given, so any spelling
  // that folds alike is accepted.
  r.redirect.ticket = tickets_.issue(target, version, names::fold(room), wallClock_() + options_.ticketLifetime);
  return r;
}

bool Cluster::checkTicket(std::size_t at, std::string_view ticket, std::string_view version, std::string_view room) {
  return tickets_.check(ticket, endpointId(at), version, names::fold(room), wallClock_());
}

void Cluster::roomClosed(std::size_t at, std::string_view version, std::string_view room) {
  const std::string key = roomKey(version, room);
  std::lock_guard lock(mutex_);
  const std::string& self = localEndpoints_.at(at).id;
  if (auto it = roomIndex_.find(key); it != roomIndex_.end() && it->second == self) roomIndex_.erase(it);
  if (auto it = claims_.find(key); it != claims_.end() && it->second.endpoint == self) claims_.erase(it);
  // The directory's claim is freed at the next sync, which spares the server's thread the call.
  releases_.emplace_back(key, self);
}

}  // namespace sf::service

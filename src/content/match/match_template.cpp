#include "content/match/match_template.h"

#include "content/match/bomb_templates.h"

#include "hud/death_recap.h"
#include "hud/multiplayer_chat.h"
#include "hud/net_graph.h"
#include "hud/quick_chat.h"
#include "hud/room_ui.h"
#include "match/bomb_sync.h"
#include "match/buy_menu.h"
#include "platform/audio/audio.h"
#include "match/room_controller.h"
#include "match/scoreboard.h"
#include "platform/net/network.h"
#include "platform/render/components.h"
#include "player/fps_mouse_look.h"
#include "shared/options_settings.h"
#include "shared/xml_reader.h"

namespace sitefall::content {

void registerMatchControllerTemplate(sf::Device& device) {
  // The bomb objective's templates come with the match.
  registerBombTemplates(device);
  device.registerTemplate({kMatchControllerTemplate, [](sf::GameObject& root) {
                             // The identity first, so the others see it when they wake.
                             root.addComponent<sf::NetworkView>();
                             root.addComponent<xmlReader>();
                             // Cash, purchases and clicks on the controller; the announcer (kill words,
                             // death, defuse, the flashbang's bang) on "Veltrax" beside it.
                             auto& cash = root.addComponent<sf::AudioSource>();
                             sf::GameObject& announcer = root.device().createObject("Veltrax", &root.transform());
                             auto& voice = announcer.addComponent<sf::AudioSource>();
                             auto& rc = root.addComponent<RoomController>();
                             rc.audioSource = &cash;
                             rc.VeltraxX = &voice;
                             // The overview camera at the map's welcome camera (where the controller is
                             // created): the view before the first spawn, between rounds and while
                             // spectating, when it orbits the team mate being watched.
                             sf::GameObject& overview = root.device().createObject("WelcomeCamera", &root.transform());
                             overview.setTag("MainCamera");
                             overview.addComponent<sf::Camera>();
                             overview.addComponent<sf::AudioListener>();
                             overview.addComponent<FPSMouseLook>().axes = FPSMouseLook::RotationAxes::MouseOrbit;
                             rc.welcomeCamera = &overview;
                             root.addComponent<OptionsSettings>().setEnabled(false);
                             root.addComponent<Scoreboard>().setEnabled(false);
                             root.addComponent<BuyMenu>().setEnabled(false);
                             root.addComponent<RoomUI>();
                             root.addComponent<MultiplayerChat>();
                             // The HUD's extras: net graph, quick chat, death recap.
                             root.addComponent<NetGraph>();
                             root.addComponent<QuickChat>();
                             root.addComponent<DeathRecap>();
                             // Keeps the planted bomb in the room for players who join late.
                             root.addComponent<PlantedBombState>();
                           }});
}

}  // namespace sitefall::content

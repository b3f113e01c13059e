#include "content/match/match_template.h"

#include "content/match/bomb_templates.h"

#include "hud/multiplayer_chat.h"
#include "hud/room_ui.h"
#include "match/buy_menu.h"
#include "match/room_controller.h"
#include "match/scoreboard.h"
#include "platform/net/network.h"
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
                             root.addComponent<RoomController>();
                             root.addComponent<OptionsSettings>().setEnabled(false);
                             root.addComponent<Scoreboard>().setEnabled(false);
                             root.addComponent<BuyMenu>().setEnabled(false);
                             root.addComponent<RoomUI>();
                             root.addComponent<MultiplayerChat>();
                           }});
}

}  // namespace sitefall::content

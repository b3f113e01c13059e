#pragma once
// The in-match chat.

#include "platform/core/component.h"

namespace sitefall {

enum class ChatState { None, Public, Team };

class MultiplayerChat : public sf::Behaviour {
 public:
  ChatState chatState = ChatState::None;
  bool inputOpen() const { return chatState != ChatState::None; }
};

}  // namespace sitefall

#pragma once
// One line of the activity feeds: left, middle and right text, two colours, and the seconds
// until it is removed.

#include <string>

#include "platform/math/math.h"

namespace sitefall {

struct ActionReport {
  std::string leftText, middleText, rightText;
  sf::Color leftTextColor, rightTextColor;
  float timer = 15.0f;
  ActionReport(std::string left, std::string middle, std::string right, sf::Color leftColor, sf::Color rightColor,
               float seconds)
      : leftText(std::move(left)),
        middleText(std::move(middle)),
        rightText(std::move(right)),
        leftTextColor(leftColor),
        rightTextColor(rightColor),
        timer(seconds) {}
};

}  // namespace sitefall

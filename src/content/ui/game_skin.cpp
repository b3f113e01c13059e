/*
 * Paints the pictures of the immediate-mode GUI and assembles them into the styles of a skin. The
 * device's picture store is the shared state: the first call on a device paints and registers the
 * pictures, later calls fetch them by name and fill in only the fonts and styles. A style gets its
 * common look first and its adjustments afterwards, and that order matters because the common step
 * overwrites every state. addGuiStyles then hands the result to a scene object while that object
 * is still inactive.
 */
#include "content/ui/game_skin.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/paint.h"
#include "platform/text/font.h"
#include "shared/gui_styles.h"

namespace sitefall::content {

// Colours come in as floats and are converted to byte colours for the painter. Equal top and
// bottom colours give a flat fill and a radius of 0 gives square corners, which is how the scroll
// view background is made.
std::shared_ptr<sf::Picture> panelPicture(std::string name, int w, int h, sf::Color top, sf::Color bottom,
                                          sf::Color border, int radius) {
  sf::gui::PanelSpec spec;
  spec.width = w;
  spec.height = h;
  spec.radius = static_cast<float>(radius);
  spec.fillTop = sf::Color32::from(top);
  spec.fillBottom = sf::Color32::from(bottom);
  spec.border = sf::Color32::from(border);
  spec.borderWidth = 1;
  return sf::gui::paintPanel(std::move(name), spec);
}

SkinAssets gameSkin(sf::Device& device) {
  SkinAssets out;
  sf::Assets& assets = device.assets();
  // Tested once, before anything is added, with one picture standing for the whole set. A fresh
  // test inside get would turn true as soon as ui_button is registered, and the pictures after it
  // would then be looked up without ever having been painted.
  const bool built = assets.has("ui_button");
  // The name passed here must equal the name the picture is painted under, since the lookup goes
  // by name. The painter runs only when the set is not registered yet.
  auto get = [&](const char* name, auto make) {
    if (!built) assets.add(make());
    return assets.picture(name);
  };
  const sf::Color amber = sf::Color::bytes(255, 178, 56);
  const sf::Color text = sf::Color::bytes(234, 238, 242);

  auto window = get("ui_window", [] {
    return panelPicture("ui_window", 32, 32, sf::Color(0.10f, 0.12f, 0.15f, 0.94f),
                        sf::Color(0.06f, 0.07f, 0.09f, 0.94f), sf::Color(0.34f, 0.38f, 0.44f, 0.9f), 6);
  });
  auto box = get("ui_box", [] {
    return panelPicture("ui_box", 24, 24, sf::Color(0.14f, 0.16f, 0.20f, 0.86f),
                        sf::Color(0.10f, 0.11f, 0.14f, 0.86f), sf::Color(0.28f, 0.31f, 0.36f, 0.8f), 4);
  });
  auto button = get("ui_button", [] {
    return panelPicture("ui_button", 24, 24, sf::Color(0.27f, 0.30f, 0.35f, 1), sf::Color(0.17f, 0.19f, 0.23f, 1),
                        sf::Color(0.42f, 0.46f, 0.52f, 1), 4);
  });
  auto buttonHover = get("ui_button_hover", [] {
    return panelPicture("ui_button_hover", 24, 24, sf::Color(0.35f, 0.38f, 0.44f, 1),
                        sf::Color(0.22f, 0.24f, 0.29f, 1), sf::Color(1.0f, 0.70f, 0.22f, 1), 4);
  });
  auto buttonActive = get("ui_button_active", [] {
    return panelPicture("ui_button_active", 24, 24, sf::Color(0.62f, 0.40f, 0.10f, 1),
                        sf::Color(0.80f, 0.52f, 0.14f, 1), sf::Color(1.0f, 0.78f, 0.35f, 1), 4);
  });
  auto field = get("ui_textfield", [] {
    return panelPicture("ui_textfield", 16, 16, sf::Color(0.04f, 0.05f, 0.06f, 0.95f),
                        sf::Color(0.07f, 0.08f, 0.10f, 0.95f), sf::Color(0.40f, 0.44f, 0.50f, 1), 3);
  });
  auto scroll = get("ui_scrollview", [] {
    // Flat, so it also stretches cleanly behind the room-list headers.
    return panelPicture("ui_scrollview", 16, 16, sf::Color(0.03f, 0.04f, 0.05f, 0.72f),
                        sf::Color(0.03f, 0.04f, 0.05f, 0.72f), sf::Color(0.03f, 0.04f, 0.05f, 0.72f), 0);
  });
  auto thumb = get("ui_thumb", [] {
    return panelPicture("ui_thumb", 12, 12, sf::Color(0.55f, 0.58f, 0.63f, 1), sf::Color(0.40f, 0.43f, 0.48f, 1),
                        sf::Color(0.65f, 0.68f, 0.72f, 1), 5);
  });
  auto track = get("ui_track", [] {
    return panelPicture("ui_track", 12, 12, sf::Color(0.08f, 0.09f, 0.11f, 0.9f),
                        sf::Color(0.12f, 0.13f, 0.16f, 0.9f), sf::Color(0.25f, 0.28f, 0.32f, 1), 5);
  });
  auto toggleOn = get("ui_toggle_on", [] {
    return panelPicture("ui_toggle_on", 16, 16, sf::Color(1.0f, 0.72f, 0.25f, 1), sf::Color(0.85f, 0.55f, 0.12f, 1),
                        sf::Color(1, 0.85f, 0.5f, 1), 3);
  });
  out.closeIcon = get("ui_close", [] {
    return sf::gui::paintCloseIcon("ui_close", 24, false);
  });
  out.closeIconHover = get("ui_close_hover", [] {
    return sf::gui::paintCloseIcon("ui_close_hover", 24, true);
  });

  auto& fonts = sf::text::FontSystem::of(device);
  // Unlike the pictures, the skin's styles are filled in anew on each call.
  auto skin = sf::gui::Skin::make("Sitefall");
  skin->font = fonts.font("DejaVuSans", 14);
  out.killFont = fonts.font("DejaVuSans-Bold", 13);

  // Gives a style its look in every state. A null hover or active picture falls back to the normal
  // one, focus looks like hover, and the switched-on states copy the switched-off ones. These are
  // copies, so a later change to one state does not reach the others.
  auto setup = [&](sf::gui::Style& s, sf::PictureRef normal, sf::PictureRef hover, sf::PictureRef active,
                   float border, sf::Color colour) {
    s.normal = {normal, colour};
    s.hover = {hover ? hover : normal, colour};
    s.active = {active ? active : normal, colour};
    s.focused = s.hover;
    s.onNormal = s.normal;
    s.onHover = s.hover;
    s.onActive = s.active;
    s.border = sf::gui::RectOffset::all(border);
  };
  setup(*skin->label, nullptr, nullptr, nullptr, 0, text);
  skin->label->padding = {4, 4, 3, 3};
  skin->label->fontSize = 14;
  setup(*skin->box, box, nullptr, nullptr, 5, text);
  skin->box->padding = sf::gui::RectOffset::all(6);
  skin->box->alignment = sf::gui::TextAnchor::UpperCenter;
  setup(*skin->button, button, buttonHover, buttonActive, 5, text);
  // Must follow setup, which would overwrite it. Only the hover text turns amber: the focused and
  // onHover states were copied from hover before this line and keep the plain text colour, though
  // they do show the hover picture.
  skin->button->hover.textColor = amber;
  skin->button->padding = {6, 6, 4, 4};
  skin->button->alignment = sf::gui::TextAnchor::MiddleCenter;
  // The border of 8 is wider than the picture's corner radius of 6, so the rounded corners stay
  // out of the part that is stretched.
  setup(*skin->window, window, nullptr, nullptr, 8, text);
  skin->window->padding = {10, 10, 10, 10};
  skin->window->alignment = sf::gui::TextAnchor::UpperCenter;
  setup(*skin->textField, field, field, field, 4, text);
  skin->textField->padding = {6, 6, 4, 4};
  skin->textField->alignment = sf::gui::TextAnchor::MiddleLeft;
  skin->textField->clipping = sf::gui::TextClipping::Clip;
  setup(*skin->toggle, track, track, track, 4, text);
  // The switched-on states swap the dark track for the filled mark. The switched-off states keep
  // the track that setup gave them.
  skin->toggle->onNormal = {toggleOn, text};
  skin->toggle->onHover = {toggleOn, amber};
  skin->toggle->onActive = {toggleOn, text};
  skin->toggle->padding = {20, 4, 3, 3};
  setup(*skin->scrollView, scroll, nullptr, nullptr, 4, text);
  setup(*skin->horizontalSlider, track, track, track, 5, text);
  setup(*skin->horizontalSliderThumb, thumb, thumb, thumb, 5, text);
  skin->horizontalSliderThumb->fixedWidth = 14;
  setup(*skin->verticalScrollbar, track, track, track, 5, text);
  setup(*skin->verticalScrollbarThumb, thumb, thumb, thumb, 5, text);
  setup(*skin->horizontalScrollbar, track, track, track, 5, text);
  setup(*skin->horizontalScrollbarThumb, thumb, thumb, thumb, 5, text);
  out.skin = skin;
  return out;
}

void addGuiStyles(sf::Device& device) {
  const SkinAssets assets = gameSkin(device);
  sf::GameObject& o = device.createObject("GuiStyles");
  // Kept inactive until all four fields are set, so that the component does not become active with
  // an empty skin, font or icon.
  o.setActive(false);
  auto& setup = o.addComponent<SetupGUIStyles>();
  setup.guiSkin = assets.skin;
  setup.KillFont = assets.killFont;
  setup.closeIcon = assets.closeIcon;
  setup.closeIconHover = assets.closeIconHover;
  o.setActive(true);
}

}  // namespace sitefall::content

/*
 * Fills the function table by asking the caller's loader for one entry point after another in list
 * order; the first null result ends the load.
 */
#include "platform/render/gl_functions.h"

namespace sf::gl {

bool Functions::load(const std::function<void*(const char*)>& getProcAddress, std::string* error) {
  if (!getProcAddress) {
    if (error) *error = "no GL loader";
    return false;
  }
// After a failure the entries already loaded stay set.
#define SITEFALL_GL_LOAD(type, name)                                          \
  name = reinterpret_cast<type>(getProcAddress("gl" #name));                  \
  if (!name) {                                                                \
    if (error) *error = "missing GL function gl" #name;                       \
    return false;                                                             \
  }
  SITEFALL_GL_FUNCTIONS(SITEFALL_GL_LOAD)
#undef SITEFALL_GL_LOAD
  return true;
}

}  // namespace sf::gl

// Reading map files: every problem is reported with the file, the line and the path.

#include <gtest/gtest.h>

#include <string>

#include "content/maps/map_document.h"

namespace sf::maps {
namespace {

// A minimal valid document with one object spliced in.
std::string withObject(const std::string& object, const std::string& extraTop = "") {
  return "{\n"
         "  \"format\": 1,\n"
         "  \"scene\": \"Tiny\",\n" +
         extraTop +
         "  \"materials\": {\"stone\": {\"color\": \"#808080\"}},\n"
         "  \"objects\": [\n" +
         object +
         "\n  ]\n"
         "}\n";
}

TEST(MapFormat, ReadsAValidDocument) {
  const auto r = parseMap(withObject(R"(    {"type": "box", "name": "Crate", "position": [1, 2, 3], "yaw": 90,
     "size": [2, 2, 2], "material": "stone", "tag": "Walo"},
    {"type": "group", "name": "_ReferencePoints", "children": [{"type": "point", "name": "WelcomeCamera"}]})"),
                          "tiny.json");
  ASSERT_TRUE(r.map) << (r.errors.empty() ? "" : r.errors[0].toString());
  const MapDocument& m = *r.map;
  EXPECT_EQ(m.scene, "Tiny");
  // The document gives no title, so the scene name stands in for it.
  EXPECT_EQ(m.title, "Tiny");
  ASSERT_EQ(m.objects.size(), 2u);
  EXPECT_EQ(m.objects[0].type, NodeType::Box);
  EXPECT_EQ(m.objects[0].position, (Vec3{1, 2, 3}));
  // The yaw shorthand of 90 becomes the rotation about the y axis.
  EXPECT_EQ(m.objects[0].rotation, (Vec3{0, 90, 0}));
  EXPECT_EQ(m.objects[0].tag.value_or(""), "Walo");
  EXPECT_EQ(m.objects[0].line, 6);
  EXPECT_EQ(m.objects[1].children.at(0).name, "WelcomeCamera");
  // Paths count from zero and follow the nesting: second object, first child.
  EXPECT_EQ(m.objects[1].children.at(0).path, "objects[1].children[0]");
}

struct BadCase {
  const char* label;
  // Owns its text, since most cases build it with withObject at run time.
  std::string text;
  int line;
  // Compared in full, and empty when the problem belongs to no single value, as with a syntax
  // error.
  const char* path;
  const char* message;  // a part of it
};

TEST(MapFormat, BrokenFilesNameTheFileLineAndPlace) {
  const BadCase cases[] = {
      {"syntax", withObject("    {\"type\": \"box\",, \"size\": [1, 1, 1]}"), 6, "", "JSON syntax error"},
      {"wrong type", withObject("    {\"type\": \"box\", \"material\": \"stone\",\n     \"size\": \"big\"}"), 7,
       "objects[0].size", "expected an array of 3 numbers"},
      {"short vector", withObject("    {\"type\": \"box\", \"material\": \"stone\", \"size\": [1, 2]}"), 6,
       "objects[0].size", "expected an array of 3 numbers"},
      {"unknown key", withObject("    {\"type\": \"box\", \"material\": \"stone\", \"size\": [1, 1, 1],\n     \"colour\": 3}"), 7,
       "objects[0].colour", "unknown key \"colour\""},
      {"missing size", withObject("    {\"type\": \"box\", \"material\": \"stone\"}"), 6, "objects[0]", "needs a \"size\""},
      {"unknown material", withObject("    {\"type\": \"box\", \"size\": [1, 1, 1], \"material\": \"glass\"}"), 6,
       "objects[0].material", "no material named \"glass\""},
      {"unknown type", withObject("    {\"type\": \"cube\"}"), 6, "objects[0].type", "unknown type \"cube\""},
      {"layer range", withObject("    {\"type\": \"point\", \"layer\": 40}"), 6, "objects[0].layer", "between 0 and 31"},
      {"bad colour", withObject("", "  \"environment\": {\"sky\": \"blue\"},\n"), 4, "environment.sky", "expected a colour"},
      {"duplicate key", withObject("    {\"type\": \"point\", \"name\": \"a\", \"name\": \"b\"}"), 6, "", "appears twice"},
      {"site letter", withObject("    {\"type\": \"site\", \"site\": \"C\", \"size\": [1, 1, 1]}"), 6, "objects[0].site",
       "\"A\" or \"B\""},
      {"nested child", withObject("    {\"type\": \"group\", \"children\": [\n      {\"type\": \"point\", \"position\": [0, \"up\", 0]}]}"),
       7, "objects[0].children[0].position[1]", "expected a number"},
      {"format version", "{\"format\": 2, \"scene\": \"X\", \"objects\": []}", 1, "format", "reads map format 1"},
      {"scene name", "{\"format\": 1, \"scene\": \"Bad Name!\", \"objects\": []}", 1, "scene", "letters, digits"},
      {"not an object", "[1, 2]", 1, "", "expected an object"},
      {"empty", "", 1, "", "JSON syntax error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The text is parsed from memory, so the file name needs no file behind it and serves to label
    // the errors.
    const auto r = parseMap(c.text, "maps/bad.json");
    EXPECT_FALSE(r.map.has_value());
    ASSERT_FALSE(r.errors.empty());
    // The first error has to be the expected one; later ones are not looked at.
    const MapError& e = r.errors.front();
    EXPECT_EQ(e.file, "maps/bad.json");
    EXPECT_EQ(e.line, c.line) << e.toString();
    EXPECT_EQ(e.path, c.path) << e.toString();
    EXPECT_NE(e.message.find(c.message), std::string::npos) << e.toString();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with file and line.
    EXPECT_EQ(e.toString().rfind("maps/bad.json:" + std::to_string(c.line) + ": ", 0), 0u) << e.toString();
  }
}

TEST(MapFormat, ReportsEveryProblemNotJustTheFirst) {
  const auto r = parseMap(withObject(R"(    {"type": "box", "size": [1, 1], "material": "none"},
    {"type": "light", "light": "laser"})"),
                          "many.json");
  // Fatal, because the lines below index the list. The errors come in document order: the size
  // with two numbers, the material that withObject does not define, then the unknown light on the
  // next line.
  ASSERT_EQ(r.errors.size(), 3u);
  EXPECT_EQ(r.errors[0].path, "objects[0].size");
  EXPECT_EQ(r.errors[1].path, "objects[0].material");
  EXPECT_EQ(r.errors[2].path, "objects[1].light");
  EXPECT_EQ(r.errors[2].line, 7);
}

TEST(MapFormat, MissingFileAndDeepNesting) {
  const auto missing = loadMapFile("/nonexistent/map.json");
  ASSERT_EQ(missing.errors.size(), 1u);
  // No parsing takes place, so the one error is about opening the file.
  EXPECT_EQ(missing.errors[0].message, "cannot open the file");
  std::string deep = "{\"format\": 1, \"scene\": \"D\", \"objects\": ";
  // The 200 brackets are never closed, so the depth limit has to stop the parser before it reaches
  // the end of the text and reports a plain syntax error instead.
  for (int i = 0; i < 200; ++i) deep += "[";
  const auto r = parseMap(deep, "deep.json");
  ASSERT_FALSE(r.errors.empty());
  EXPECT_NE(r.errors[0].message.find("nested too deeply"), std::string::npos);
}

}  // namespace
}  // namespace sf::maps

// The event log's lines: one JSON object each, fields in order, numbers with three decimals,
// texts escaped, so the same match writes the same bytes.

#include <gtest/gtest.h>

#include <sstream>

#include "events/event_log.h"

namespace sitefall::events {
namespace {

TEST(EventLine, FieldsInOrderWithStableNumbersAndEscapedTexts) {
  struct Case {
    Event event;
    double time;
    const char* line;
  };
  const Case cases[] = {
      {Event("kill").add("killer", 2).add("victim", 3).add("weapon", "AK47").add("headshot", true), 12.3456,
       R"({"t":12.346,"ev":"kill","killer":2,"victim":3,"weapon":"AK47","headshot":true})"},
      {Event("chat").add("player", 1).add("text", "say \"hi\"\\\n\x01"), 0.0,
       R"({"t":0.000,"ev":"chat","player":1,"text":"say \"hi\"\\\n\u0001"})"},
      {Event("spawn").add("x", -0.0001).add("y", 1.5f), 3.0, R"({"t":3.000,"ev":"spawn","x":0.000,"y":1.500})"},
      {Event("chat").add("text", "çay ☕"), 1.0, "{\"t\":1.000,\"ev\":\"chat\",\"text\":\"çay ☕\"}"},
  };
  // The time is an argument of toJson and is written first, ahead of the event's name and its
  // fields.
  for (const Case& c : cases) EXPECT_EQ(c.event.toJson(c.time), c.line);
}

TEST(EventSink, WritesOneLineAnEventAndRefusesAnUnwritableFile) {
  std::ostringstream out;
  EventSink sink(out);
  sink.write(Event("explode").toJson(1));
  sink.write(Event("defuse").add("player", 4).toJson(2));
  // toJson gives no line end; the sink adds one after each event.
  EXPECT_EQ(out.str(), "{\"t\":1.000,\"ev\":\"explode\"}\n{\"t\":2.000,\"ev\":\"defuse\",\"player\":4}\n");
  EXPECT_EQ(sink.lines(), 2u);
  std::string error;
  // The folder does not exist, so the file cannot be created.
  EXPECT_FALSE(EventSink::open("/nonexistent-dir/x/events.jsonl", &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
}

}  // namespace
}  // namespace sitefall::events

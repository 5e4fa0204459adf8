#include "output/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace velmor {
namespace {

// Commas, keys and nesting are the writer's; the text parses back to what
// was written, and strings that need escaping are escaped.
TEST(JsonWriterTest, WritesWhatParsesBack) {
  JsonWriter w;
  w.begin_object();
  w.member("n", -42);
  w.member("b", true);
  w.key("t");
  w.fixed(125, 1);
  w.key("r");
  w.fixed(5, 3);
  w.key("whole");
  w.fixed(7, 0);
  w.key("s");
  w.string("plain");
  w.key("odd");
  w.string("<a href=\"x\">\\\n\x01</a>");
  w.key("cp");
  w.cp437("\x84rebro \xB0");
  w.key("list");
  w.begin_array();
  w.integer(1);
  w.null();
  w.begin_object();
  w.end_object();
  w.begin_array();
  w.end_array();
  w.end_array();
  w.key("d");
  w.number(1.5);
  w.end_object();
  std::string text = w.take();
  EXPECT_EQ(text.substr(0, 36), "{\"n\":-42,\"b\":true,\"t\":12.5,\"r\":0.005");
  auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j["odd"], "<a href=\"x\">\\\n\x01</a>");
  EXPECT_EQ(j["cp"], "\xC3\xA4rebro \xE2\x96\x91");  // ä and ░
  EXPECT_EQ(j["list"].dump(), "[1,null,{},[]]");
  EXPECT_EQ(j["d"], 1.5);
  EXPECT_EQ(j["whole"], 7);
}

// A text too big to hold whole goes to the sink in pieces, and the pieces
// make the same text, a value longer than a piece among them; a sink that
// fails is told by finish(). A writer whose text was taken starts afresh.
TEST(JsonWriterTest, PiecesToASinkMakeTheSameText) {
  auto write = [](JsonWriter& w) {
    w.begin_array();
    for (int i = 0; i < 20000; ++i) {
      w.begin_object();
      w.member("i", i);
      w.key("name");
      w.string(i == 7000 ? std::string(100000, 'x') : "Caller number " + std::to_string(i));
      w.end_object();
    }
    w.end_array();
  };
  JsonWriter whole;
  write(whole);
  std::string expected = whole.take();
  write(whole);
  EXPECT_EQ(whole.take(), expected);
  EXPECT_EQ(nlohmann::json::parse(expected)[7000]["name"].get<std::string>().size(), 100000u);

  std::string got;
  int pieces = 0;
  JsonWriter streamed([&](std::string_view piece) {
    got.append(piece);
    ++pieces;
    return true;
  });
  write(streamed);
  EXPECT_TRUE(streamed.finish());
  EXPECT_EQ(got, expected);
  EXPECT_GT(pieces, 1);

  JsonWriter failing([](std::string_view) { return false; });
  write(failing);
  EXPECT_FALSE(failing.finish());
}

}  // namespace
}  // namespace velmor

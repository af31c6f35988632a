/*
 * Checks what a Templates object renders from small template files that are written to a temporary
 * directory. Page rendering comes first: escaping, partials, the layout, and values that a lazy
 * callback or a context processor adds for a request. Then come field rows, which are compiled
 * from a template and a list of names and then filled by position, and streamed pages, whose large
 * parts are written by callbacks. The tests compare whole output strings, so a changed space or
 * escape shows up as a failure.
 */
#include "web/templates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "web/body_writer.h"
#include "web/request.h"

namespace {

// gtest builds a new fixture for each test, so files written or overwritten in one test are not
// seen by another.
class TemplatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The triple braces put the rendered page in unescaped, since its own values were escaped
    // already. The has_data section makes the layout ask for the same lazy value as the ledger
    // page.
    dir.write("layout.html", "<title>{{title}}</title>{{{content}}}{{#has_data}}!{{/has_data}}");
    dir.write("ledger/index.html",
              "{{#has_data}}rows{{/has_data}}{{^has_data}}empty{{/has_data}} {{title}}");
    // One value shown three ways: escaped, raw, and through a partial that reads it from the same
    // view. The partial is named without its .html ending.
    dir.write("ledger/plain.html", "{{who}} {{{who}}} {{> partials/row}}");
    dir.write("partials/row.html", "<td>{{who}}</td>");
    // The section has no closing tag. The file lies in the directory during each test, yet it
    // disturbs nothing until something renders it.
    dir.write("broken.html", "{{#open}}never closed");
  }
  test_support::TempDir dir;
};

TEST_F(TemplatesTest, EscapesByDefaultAndLoadsPartials) {
  web::Templates templates(dir.path());
  EXPECT_EQ(
      templates.render_bare("ledger/plain.html", {{"who", "<Tom & \"Jo\">"}}),
      "&lt;Tom &amp; &quot;Jo&quot;&gt; <Tom & \"Jo\"> <td>&lt;Tom &amp; &quot;Jo&quot;&gt;</td>");
}

TEST_F(TemplatesTest, LayoutWrapsThePageAndLazyValueIsAskedOncePerRender) {
  web::Templates templates(dir.path());
  int asked = 0;
  // Counts its calls through the captured reference. Returning false selects the inverted section
  // in the page, which prints "empty", and leaves out the layout's "!".
  templates.add_lazy_value("has_data", [&](web::Request*) {
    ++asked;
    return false;
  });
  // Assigns the title unconditionally, so it replaces the one the caller passes. The request may
  // be null and has to be tested before use.
  templates.add_context_processor([](web::Request* request, nlohmann::json& view) {
    view["title"] = request ? "in request" : "no request";
  });
  web::Request request;
  // The page becomes "empty in request" and is then placed after the layout's title. The caller's
  // "ignored" appears in neither place.
  EXPECT_EQ(templates.render("ledger/index.html", {{"title", "ignored"}}, &request),
            "<title>in request</title>empty in request");
  // Three section tags name has_data, two in the page and one in the layout, but the callback ran
  // once.
  EXPECT_EQ(asked, 1) << "page and layout share the answer";

  // A page that never mentions the value does not ask for it.
  templates.set_layout("");
  // With an empty layout name the page comes back bare.
  EXPECT_EQ(templates.render("ledger/plain.html", {{"who", "x"}}), "x x <td>x</td>");
  EXPECT_EQ(asked, 1);
}

TEST_F(TemplatesTest, MissingOrBrokenTemplatesThrow) {
  web::Templates templates(dir.path());
  EXPECT_THROW(templates.render_bare("nope.html", {}), std::runtime_error);
  EXPECT_THROW(templates.render_bare("../outside.html", {}), std::runtime_error);
  EXPECT_THROW(templates.render_bare("broken.html", {}), std::runtime_error);
  // Mustache itself lets a missing partial render as nothing; here it is an error, so a mistyped
  // name cannot go unnoticed.
  EXPECT_THROW(templates.render_source("{{> partials/none}}", {}), std::runtime_error);
}

// A template is parsed once, its partials written into it: a list's partial, a partial met
// within itself (a tree) and renders on several threads at once give what parsing at each
// render gave; one that fails to parse fails every time.
TEST_F(TemplatesTest, ParsedOnceWithItsPartials) {
  dir.write("tree.html", "{{#rows}}{{> partials/row}}{{/rows}}{{> partials/node}}");
  dir.write("partials/node.html", "[{{name}}{{#children}}{{> partials/node}}{{/children}}]");
  web::Templates templates(dir.path());
  // The empty children array ends the recursion. Mustache looks up a missing name in the enclosing
  // contexts, so without it the leaf would find its parent's children and nest without end.
  const nlohmann::json leaf = {{"name", "g"}, {"children", nlohmann::json::array()}};
  // nlohmann reads a brace list as an object when each element is a pair starting with a string,
  // and as an array otherwise. So rows is an array of two objects, and r holds c, which holds g.
  const nlohmann::json view = {{"rows", {{{"who", "a"}}, {{"who", "b"}}}},
                               {"name", "r"},
                               {"children", {{{"name", "c"}, {"children", {leaf}}}}}};
  std::vector<std::thread> threads;
  // Atomic because the four threads may add to it at the same moment.
  std::atomic<int> wrong = 0;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // The threads share one Templates that has rendered nothing yet, so their first renders
        // can meet while the template is still being parsed.
        if (templates.render_bare("tree.html", view) != "<td>a</td><td>b</td>[r[c[g]]]") ++wrong;
      }
    });
  }
  // The threads use locals by reference, so they must end before the count is read and before
  // those locals go away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  // The second attempt shows that a failed parse leaves nothing behind that a later render would
  // take for a good template.
  for (int i = 0; i < 2; ++i) {
    EXPECT_THROW(templates.render_bare("broken.html", {}), std::runtime_error);
  }
}

TEST_F(TemplatesTest, JsonValuesBecomeMustacheValues) {
  web::Templates templates(dir.path());
  const nlohmann::json view = {{"n", 3},
                               {"x", 1.5},
                               {"yes", true},
                               {"no", false},
                               {"none", nullptr},
                               {"list", {"a", "b"}},
                               {"obj", {{"k", "v"}}},
                               {"empty", nlohmann::json::array()}};
  // False and null both count as absent for sections, as does an empty array, so the inverted
  // sections print "0" and "-". The dot stands for the current list item, giving "ab", and obj.k
  // reaches into the nested object.
  EXPECT_EQ(
      templates.render_source("{{n}} {{x}} {{#yes}}Y{{/yes}}{{#no}}N{{/no}}{{^none}}0{{/none}}"
                              " {{#list}}{{.}}{{/list}} {{obj.k}}{{^empty}}-{{/empty}}",
                              view),
      "3 1.5 Y0 ab v-");
}

}  // namespace

namespace {

// Rows written from texts alone, escaped as the template engine escapes them, with sections
// on whether a field's text is empty; anything else is refused when the template is read.
TEST_F(TemplatesTest, FieldRowsFillNamedFieldsAndRefuseOtherTags) {
  // The template uses b before a, and spaces inside a tag are accepted. The newline at the end of
  // the file does not reach the rows.
  dir.write("row.html", "<tr><td>{{ b }}</td><td>{{a}}</td></tr>\n");
  dir.write("raw.html", "<tr>{{{a}}}</tr>");
  dir.write("unknown_section.html", "<tr>{{#c}}x{{/c}}</tr>");
  dir.write("unclosed.html", "<tr>{{#a}}x</tr>");
  // The sections overlap instead of nesting: a is closed while b is still open.
  dir.write("crossed.html", "{{#a}}{{^b}}x{{/a}}{{/b}}");
  dir.write("stray_close.html", "x{{/a}}");
  web::Templates templates(dir.path());
  // The order of names here fixes the order of values in append, whatever order the template shows
  // them in.
  const auto row = templates.fields("row.html", {"a", "b"});
  std::string out;
  // The first value belongs to a and lands in the second cell. Rows are added to the end of out,
  // which is not cleared.
  row.append({"1 < 2", "Tom's \"&\""}, out);
  row.append({"", "x"}, out);
  EXPECT_EQ(out,
            "<tr><td>Tom&#39;s &quot;&amp;&quot;</td><td>1 &lt; 2</td></tr>"
            "<tr><td>x</td><td></td></tr>");
  for (const char* name : {"raw.html", "missing.html", "unknown_section.html", "unclosed.html",
                           "crossed.html", "stray_close.html"}) {
    // The error comes from fields itself, before a row is written.
    EXPECT_THROW(templates.fields(name, {"a", "b"}), std::runtime_error) << name;
  }
}

TEST_F(TemplatesTest, FieldRowSectionsFollowWhetherTheirFieldIsEmpty) {
  // The note sections sit inside wide, so an empty wide drops the whole cell whatever note holds.
  // The third case shows this with note "a", which is not printed.
  dir.write("row.html",
            "<tr class=\"{{#in}}in{{/in}}{{^in}}out{{/in}}\">{{#wide}}<td>{{#note}}({{note}})"
            "{{/note}}{{^note}}-{{/note}}</td>{{/wide}}<td>{{name}}</td></tr>");
  web::Templates templates(dir.path());
  const auto row = templates.fields("row.html", {"in", "wide", "note", "name"});
  // Values stand in the order in, wide, note, name. For in and wide the text is never printed,
  // just tested for being empty.
  const struct {
    std::initializer_list<std::string_view> values;
    const char* expected;
  } cases[] = {
      {{"1", "1", "a&b", "x"}, "<tr class=\"in\"><td>(a&amp;b)</td><td>x</td></tr>"},
      {{"", "1", "", "x"}, "<tr class=\"out\"><td>-</td><td>x</td></tr>"},
      {{"1", "", "a", "x"}, "<tr class=\"in\"><td>x</td></tr>"},
      {{"", "", "", ""}, "<tr class=\"out\"><td></td></tr>"},
  };
  for (const auto& [values, expected] : cases) {
    std::string out;
    row.append(values, out);
    EXPECT_EQ(out, expected);
  }
}

TEST_F(TemplatesTest, StreamedPageWritesEachRunWhereItsSlotStands) {
  dir.write("runs.html", "[{{{second}}}|{{title}}|{{{first}}}]");
  web::Templates templates(dir.path());
  templates.set_layout("");
  // Runs are matched to their slots by name: second is written first because its slot comes first.
  // Run output goes in raw, while the title is escaped.
  const auto page =
      templates.render_streamed("runs.html", {{"title", "<t>"}},
                                {{"first", [](std::string& out) { out += "<one>"; }},
                                 {"second", [](std::string& out) { out += "<two>"; }}});
  EXPECT_EQ(page, "[<two>|&lt;t&gt;|<one>]");
  // A run whose name has no slot in the template is refused, so its output cannot be lost
  // silently.
  EXPECT_THROW(templates.render_streamed("runs.html", {}, {{"third", [](std::string&) {}}}),
               std::runtime_error);
}

// A streamed page: the layout rendered first with the request's page values, around the place
// of the page, which is written later on its own with its runs in their places.
TEST_F(TemplatesTest, StreamedPageIsTheLayoutsFrameAroundThePage) {
  dir.write("runs.html", "[{{{second}}}|{{title}}{{^has_data}}-{{/has_data}}|{{{first}}}]");
  web::Templates templates(dir.path());
  int asked = 0;
  // Answers true when asked, so the frame's tail holds the layout's "!".
  templates.add_lazy_value("has_data", [&](web::Request*) { return ++asked > 0; });
  web::Request request;
  // The frame is the layout cut at its content tag: head is what comes before it, tail what
  // follows.
  const auto frame = templates.layout_frame({{"title", "<t>"}}, &request);
  EXPECT_EQ(frame.head, "<title>&lt;t&gt;</title>");
  EXPECT_EQ(frame.tail, "!");
  EXPECT_EQ(asked, 1);

  web::BodyWriter out;
  // One run as long as a whole piece, to check that text before and after it keeps its place.
  const std::string big(web::BodyWriter::kPieceBytes, 'x');
  templates.write_streamed("runs.html", {{"title", "<p>"}},
                           {{"first", [](web::BodyWriter& body) { body.text() += "<one>"; }},
                            {"second", [&](web::BodyWriter& body) { body.text() += big; }}},
                           out);
  // The page sees its own view alone: the title is "<p>", not the frame's "<t>", and has_data is
  // absent, so the "-" prints although the callback would answer true.
  EXPECT_EQ(out.text(), "[" + big + "|&lt;p&gt;-|<one>]") << "no page values";
  EXPECT_EQ(asked, 1);
  EXPECT_THROW(templates.write_streamed("runs.html", {}, {{"third", {}}}, out), std::runtime_error);

  dir.write("bare_layout.html", "<title>{{title}}</title>");
  templates.set_layout("bare_layout.html");
  // Without a content tag there is no place to cut the layout, so asking for a frame throws.
  EXPECT_THROW(templates.layout_frame({}, &request), std::runtime_error);
  templates.set_layout("");
  EXPECT_EQ(templates.layout_frame({}, &request).head, "");
}

}  // namespace

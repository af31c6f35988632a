/*
 * Sends real HTTP requests to an application built over a temporary folder and checks routing,
 * field parsing, hooks, error pages, body limits, static files, sessions and flashes. Before each
 * test the fixture writes files and templates, registers the routes and starts the server on a
 * free port; it stops the server afterwards. The echo route sends back what the server parsed, so
 * a test can compare it from the client side. The client keeps its cookies between requests, which
 * is how a login or a flash reaches the next one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/log.h"
#include "support/http_client.h"
#include "support/temp_dir.h"
#include "web/application.h"
#include "web/flash.h"

namespace {

using test_support::HttpClient;
using test_support::TempDir;

// Repeated keys are gathered into one array in iteration order: k=1&k=2 becomes {"k":["1","2"]}. A
// key seen once still gets an array of one, because push_back turns the new null member into an
// array.
nlohmann::json fields_json(const web::Params& params) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, value] : params) out[key].push_back(value);
  return out;
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("static/css/app.css", "body{}");
    // Lies inside the static folder on purpose: only the uploads route, with its session check,
    // may hand it out.
    dir.write("static/uploads/receipt.txt", "private receipt");
    dir.write("secret.txt", "outside");
    // The link's own path is inside static while its target is not, so a check of the path text
    // alone would let it through.
    std::filesystem::create_symlink(dir.path() / "secret.txt", dir.path() / "static/link.txt");
    dir.write("templates/layout.html", "<main>{{{content}}}</main>");
    dir.write("templates/error.html", "<h1>{{title}}</h1>");
    dir.write("templates/partials/flashes.html",
              "{{#flashes}}[{{category}}:{{#markup}}{{{message}}}{{/markup}}"
              "{{^markup}}{{message}}{{/markup}}]{{/flashes}}");
    dir.write("templates/show.html", "{{> partials/flashes}}|{{name}}");

    web::AppOptions options;
    options.static_folder = dir.path() / "static";
    options.template_folder = dir.path() / "templates";
    // The limit test depends on this value: 4000 bytes must pass and 8192 must not.
    options.server.max_body_bytes = 4096;
    options.server.workers = 2;
    app = std::make_unique<web::Application>(options);
    // Routes are in place before the server starts to listen, so no request can meet a half-built
    // table.
    build_routes();
    port = app->listen_on_free_port();
    client = std::make_unique<HttpClient>(port);
  }

  // Handlers capture this, so the server is stopped while the fixture is still whole.
  void TearDown() override { app->stop(); }

  void build_routes() {
    app->add_route("/", {"GET"}, "index",
                   [](web::Request&) { return web::Response::text("home"); });
    // The return type is spelled out because a body that only throws would be deduced as void.
    app->add_route("/boom", {"GET"}, "boom",
                   [](web::Request&) -> web::Response { throw std::runtime_error("kaboom"); });
    app->add_route("/gone", {"GET"}, "gone",
                   [](web::Request&) -> web::Response { web::abort(404); });

    // The group's name and prefix are joined to each route: "show" becomes the endpoint
    // items.show, and its pattern becomes /items/<int:id>.
    web::RouteGroup items("items", "/items");
    items.add("/<int:id>", {"GET"}, "show", [](web::Request& req) {
      return web::Response::json(
          {{"id", req.int_arg("id")},
           {"endpoint", req.endpoint},
           {"link", req.url_for("items.show", {{"id", "9"}, {"q", "x y"}})}});
    });
    items.add("/echo", {"GET", "POST"}, "echo", [](web::Request& req) {
      nlohmann::json files = nlohmann::json::array();
      // Each file becomes an array of four strings, in the order the multipart test compares them:
      // field, filename, content type, content.
      for (const auto& f : req.files)
        files.push_back({f.field, f.filename, f.content_type, f.content});
      return web::Response::json({{"args", fields_json(req.args)},
                                  {"form", fields_json(req.form)},
                                  {"files", files},
                                  {"json", req.json()},
                                  {"is_json", req.is_json()},
                                  {"wants_json", req.wants_json()}});
    });
    app->register_group(items);

    // Overlaps the static folder's own addresses, so it has to win over them. The session is
    // checked before the file is looked up, so an anonymous client gets the same redirect whether
    // or not the file exists.
    app->add_route(
        "/static/uploads/<path:filename>", {"GET"}, "uploaded_file", [this](web::Request& req) {
          if (!req.session().contains("user")) return web::Response::redirect("/login");
          return web::send_from_directory(dir.path() / "static/uploads", req.str_arg("filename"));
        });
    app->add_route("/login", {"POST"}, "login", [](web::Request& req) {
      req.session().set("user", 1);
      return web::Response::text("in");
    });
    // Queues one of each kind: text containing tags, text without a category (shown later as
    // "message"), and markup meant to reach the page as it is.
    app->add_route("/flash", {"POST"}, "flash", [](web::Request& req) {
      web::flash(req, "<b>saved</b>", "success");
      web::flash(req, "plain");
      web::flash_markup(req, "<a href=\"/x\">link</a>", "warning");
      return web::Response::redirect(req.url_for("show"));
    });
    // Fetching the messages also takes them out of the session, so a second visit shows none.
    app->add_route("/show", {"GET"}, "show", [this](web::Request& req) {
      const auto view =
          nlohmann::json{{"flashes", web::flashes_to_json(web::get_flashed_messages(req))},
                         {"name", req.args.get("name")}};
      return app->render(req, "show.html", view);
    });
    // The 404 is passed to render explicitly; without a status, as in the show route, the page
    // goes out as 200.
    app->set_error_handler(404, [this](web::Request& req) {
      return app->render(req, "error.html", {{"title", "Page Not Found"}}, 404);
    });
  }

  TempDir dir;
  std::unique_ptr<web::Application> app;
  int port = 0;
  std::unique_ptr<HttpClient> client;
};

TEST_F(AppTest, RouteValuesEndpointAndUrlFor) {
  const auto response = client->get("/items/12");
  ASSERT_EQ(response.status, 200);
  const auto body = response.json();
  EXPECT_EQ(body["id"], 12);
  EXPECT_EQ(body["endpoint"], "items.show");
  // The id fills the placeholder in the pattern. q has no placeholder, so it goes into the query
  // string, with its space written as %20.
  EXPECT_EQ(body["link"], "/items/9?q=x%20y");
  // The int placeholder does not match letters, so the request finds no route and the handler
  // never sees a bad id.
  EXPECT_EQ(client->get("/items/abc").status, 404);
}

TEST_F(AppTest, RepeatedQueryAndFormFieldsKeepTheirOrder) {
  // Both decodings of the query are covered: + becomes a space and %21 becomes an exclamation
  // mark, so sp arrives as "x y!". The note value holds & and =, which must not split it into
  // further fields.
  const auto response = client->post_form("/items/echo?tag=a&tag=b&sp=x+y%21",
                                          {{"k", "1"}, {"k", "2"}, {"note", "a&b=c"}});
  ASSERT_EQ(response.status, 200);
  const auto body = response.json();
  EXPECT_EQ(body["args"]["tag"], nlohmann::json({"a", "b"}));
  EXPECT_EQ(body["args"]["sp"], nlohmann::json({"x y!"}));
  EXPECT_EQ(body["form"]["k"], nlohmann::json({"1", "2"}));
  EXPECT_EQ(body["form"]["note"], nlohmann::json({"a&b=c"}));
  EXPECT_FALSE(body["is_json"].get<bool>());
}

TEST_F(AppTest, MultipartSeparatesFieldsFromFiles) {
  const auto response =
      client->post_multipart("/items/echo", {{"account", "Checking"}},
                             {{"statement", "march.csv", "text/csv", "date,amount\n"},
                              {"empty", "", "application/octet-stream", ""}});
  ASSERT_EQ(response.status, 200);
  const auto body = response.json();
  EXPECT_EQ(body["form"], nlohmann::json({{"account", {"Checking"}}}));
  // Asserted rather than expected, since indexing a const JSON array past its end is undefined.
  ASSERT_EQ(body["files"].size(), 2u);
  EXPECT_EQ(body["files"][0],
            nlohmann::json({"statement", "march.csv", "text/csv", "date,amount\n"}));
  // A file part with an empty name and no content is still listed as a file, so handlers must
  // expect an empty filename.
  EXPECT_EQ(body["files"][1], nlohmann::json({"empty", "", "application/octet-stream", ""}));
}

TEST_F(AppTest, JsonBodyIsParsedOnlyForJsonContentType) {
  auto body = client->post_json("/items/echo", {{"amount", "12.30"}}).json();
  EXPECT_EQ(body["json"], nlohmann::json({{"amount", "12.30"}}));
  EXPECT_TRUE(body["wants_json"].get<bool>());

  // Two different reasons give null here: a valid body under another content type is not parsed,
  // and a broken body under the JSON type fails to parse. Neither turns the request into an error.
  body = client->send("POST", "/items/echo", "{\"a\":1}", "text/plain").json();
  EXPECT_TRUE(body["json"].is_null());
  body = client->send("POST", "/items/echo", "{broken", "application/json").json();
  EXPECT_TRUE(body["json"].is_null());
  // This header alone marks the client as wanting JSON; the same request without it does not.
  body = client->get("/items/echo", {{"X-Requested-With", "XMLHttpRequest"}}).json();
  EXPECT_TRUE(body["wants_json"].get<bool>());
  EXPECT_FALSE(client->get("/items/echo").json()["wants_json"].get<bool>());
}

TEST_F(AppTest, HooksRunInOrderAndOneMayAnswer) {
  // Hooks are added while the server is stopped, so no worker reads the lists as they grow.
  // Listening again picks a new port, which is why the client is replaced too.
  app->stop();
  std::mutex mutex;
  std::vector<std::string> calls;
  const auto note = [&](std::string what) {
    // Hooks run on the server's threads, so additions to the list are serialised.
    const std::lock_guard lock(mutex);
    calls.push_back(std::move(what));
  };
  app->before_request([&](web::Request& req) -> std::optional<web::Response> {
    note("first:" + req.endpoint);
    return std::nullopt;
  });
  app->before_request([&](web::Request& req) -> std::optional<web::Response> {
    note("second");
    // A returned response ends the chain, so the third hook and the route handler are skipped;
    // nullopt passes the request on.
    if (req.header("X-Block") == "1") return web::Response::text("blocked", 403);
    return std::nullopt;
  });
  app->before_request([&](web::Request&) -> std::optional<web::Response> {
    note("third");
    return std::nullopt;
  });
  app->after_request([&](web::Request&, web::Response& res) {
    note("after:" + std::to_string(res.status));
    res.headers.set("X-After", "yes");
  });
  app->on_request_end([&](bool ok) { note(ok ? "end:ok" : "end:failed"); });
  client = std::make_unique<HttpClient>(app->listen_on_free_port());

  const auto blocked = client->get("/", {{"X-Block", "1"}});
  EXPECT_EQ(blocked.status, 403);
  EXPECT_EQ(blocked.body, "blocked");
  EXPECT_EQ(blocked.header("X-After"), "yes");
  // The blocked request never reaches "third", yet the after hook sees the 403 and can still add a
  // header. An answer given by a hook counts as a successful end.
  EXPECT_EQ(calls, (std::vector<std::string>{"first:index", "second", "after:403", "end:ok"}));

  calls.clear();
  EXPECT_EQ(client->get("/missing").status, 404);
  // No route matched, so the endpoint is empty and the first note is just "first:". All the hooks
  // still run, and a 404 also ends as ok.
  EXPECT_EQ(calls, (std::vector<std::string>{"first:", "second", "third", "after:404", "end:ok"}));

  calls.clear();
  EXPECT_EQ(client->get("/boom").status, 500);
  // An exception thrown by the handler is what makes the end hook receive false.
  EXPECT_EQ(calls.back(), "end:failed");
}

TEST_F(AppTest, NotFoundUsesTheErrorHandlerAndServerErrorIsLogged) {
  const auto missing = client->get("/nowhere");
  EXPECT_EQ(missing.status, 404);
  // The rendered error page is placed in the layout's content slot, hence the surrounding main
  // element.
  EXPECT_EQ(missing.body, "<main><h1>Page Not Found</h1></main>");
  EXPECT_EQ(client->get("/gone").status, 404);

  // Created before the request, so that it is listening when the failure is logged.
  base::log::Capture log;
  const auto boom = client->get("/boom");
  EXPECT_EQ(boom.status, 500);
  EXPECT_EQ(boom.body.find("kaboom"), std::string::npos) << "the failure stays out of the page";
  EXPECT_TRUE(log.contains(base::log::Level::Error, "500 on GET /boom:\nkaboom"));
  EXPECT_EQ(client->get("/").body, "home") << "the server goes on after a failure";
}

TEST_F(AppTest, BodiesOverTheLimitGet413) {
  // The limit is 4096 bytes: 8192 is refused before the echo handler can answer, and 4000 goes
  // through.
  const auto response = client->send("POST", "/items/echo", std::string(8192, 'x'), "text/plain");
  EXPECT_EQ(response.status, 413);
  EXPECT_NE(response.body.find("413"), std::string::npos);
  EXPECT_EQ(client->send("POST", "/items/echo", std::string(4000, 'x'), "text/plain").status, 200);
}

TEST_F(AppTest, StaticFilesStayInsideTheirFolder) {
  const auto css = client->get("/static/css/app.css");
  EXPECT_EQ(css.status, 200);
  EXPECT_EQ(css.body, "body{}");
  EXPECT_EQ(css.header("Content-Type"), "text/css; charset=utf-8");
  // Covers parent steps in plain and percent-encoded form, a link leading outside, a folder and a
  // missing file. All give the same 404, so the answer does not tell which case it was.
  for (const char* path :
       {"/static/../secret.txt", "/static/css/../../secret.txt", "/static/%2e%2e/secret.txt",
        "/static/link.txt", "/static/css", "/static/nothing.css"}) {
    SCOPED_TRACE(path);
    const auto response = client->get(path);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body.find("outside"), std::string::npos);
  }
}

TEST_F(AppTest, UploadsRouteWinsOverStaticAndNeedsTheSession) {
  const auto anonymous = client->get("/static/uploads/receipt.txt");
  EXPECT_EQ(anonymous.status, 302);
  EXPECT_EQ(anonymous.location(), "/login");

  ASSERT_EQ(client->send("POST", "/login").status, 200);
  // Storing a value in the session is what makes the server send its cookie; the next request
  // relies on the client returning it.
  EXPECT_FALSE(client->cookie("session").empty());
  EXPECT_EQ(client->get("/static/uploads/receipt.txt").body, "private receipt");
  EXPECT_EQ(client->get("/static/uploads/../secret.txt").status, 404);
  EXPECT_EQ(client->get("/static/uploads/none.txt").status, 404);
}

TEST_F(AppTest, FlashesSurviveTheRedirectOnceAndOnlyMarkupIsTrusted) {
  const auto posted = client->send("POST", "/flash");
  EXPECT_EQ(posted.status, 302);
  EXPECT_EQ(posted.location(), "/show");

  const auto shown = client->get("/show?name=%3Cscript%3E");
  // The first message and the name from the query come out escaped, while the flash_markup link is
  // inserted raw. The message queued without a category shows the default one.
  EXPECT_EQ(shown.body,
            "<main>[success:&lt;b&gt;saved&lt;/b&gt;][message:plain]"
            "[warning:<a href=\"/x\">link</a>]|&lt;script&gt;</main>");
  // Taking the messages emptied the session, so its cookie is dropped.
  EXPECT_TRUE(client->cookie("session").empty());
  EXPECT_EQ(client->get("/show").body, "<main>|</main>");
}

// The show route looks for messages in an empty session. As nothing changes, no Set-Cookie header
// may appear.
TEST_F(AppTest, ReadingTheSessionSendsNoCookie) {
  const auto response = client->get("/show");
  EXPECT_EQ(response.status, 200);
  EXPECT_FALSE(response.headers.contains("Set-Cookie"));
}

}  // namespace

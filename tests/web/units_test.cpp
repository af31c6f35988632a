// Small pieces of the web layer that need no server.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"
#include "web/forms.h"
#include "web/request.h"
#include "web/response.h"
#include "web/session.h"
#include "web/url.h"

namespace {

TEST(Url, DecodeAndQueryParsing) {
  // The flag turns "+" into a space. A "%" that two hex digits do not follow, as in "%zz" and the
  // cut-off "%4", stays as written.
  EXPECT_EQ(web::url_decode("a+b%20c%2Fd%zz%4", true), "a b c/d%zz%4");
  EXPECT_EQ(web::url_decode("a+b", false), "a+b");
  // A repeated name keeps its values in order, a doubled "&" does no harm, and "b=" is present
  // with empty text. A name without "=" counts as present too. The two escaped bytes are the UTF-8
  // form of é.
  const auto params = web::parse_query("a=1&&b=&a=%C3%A9&flag");
  EXPECT_EQ(params.get_all("a"), (std::vector<std::string>{"1", "\xC3\xA9"}));
  EXPECT_EQ(params.find("b"), std::optional<std::string>(""));
  EXPECT_TRUE(params.contains("flag"));
  EXPECT_EQ(params.get("missing", "fallback"), "fallback");
  // A space is written as %20 rather than "+", and "&" inside a value is escaped so that it cannot
  // start a new parameter.
  EXPECT_EQ(web::build_query({{"q", "a b"}, {"x", "1&2"}}), "q=a%20b&x=1%262");
}

TEST(RequestParts, HeadersIgnoreCaseAndCookiesParse) {
  web::Request request;
  request.headers.add("content-type", "Application/JSON; charset=utf-8");
  request.body = "[1,2]";
  EXPECT_EQ(request.header("Content-Type"), "Application/JSON; charset=utf-8");
  // The media type is matched without regard to case or to the charset parameter after it.
  EXPECT_TRUE(request.is_json());
  EXPECT_EQ(request.json(), nlohmann::json({1, 2}));
  // Quotes around a value are removed, a part without "=" is dropped, and the first of two equal
  // names wins, so a stays "1" rather than "3".
  EXPECT_EQ(web::parse_cookie_header("a=1; b=\"two\"; junk; a=3"),
            (std::map<std::string, std::string>{{"a", "1"}, {"b", "two"}}));
}

TEST(RequestParts, RouteValuesConvert) {
  web::Request request;
  request.route_args = {{"id", "42"}, {"amount", "12.5"}, {"name", "x"}};
  EXPECT_EQ(request.int_arg("id"), 42);
  EXPECT_DOUBLE_EQ(request.float_arg("amount"), 12.5);
  EXPECT_EQ(request.str_arg("name"), "x");
  // Text that is no number raises the same exception as a route value that is absent, so callers
  // can handle both alike.
  EXPECT_THROW(request.int_arg("name"), std::out_of_range);
  EXPECT_THROW(request.str_arg("other"), std::out_of_range);
}

TEST(ResponseParts, CookiesAndMimeTypes) {
  web::Response response;
  // The third value is the lifetime in seconds and becomes Max-Age. Path, HttpOnly and SameSite
  // come from the defaults.
  web::Cookie cookie{"corbalt_session", "abc", 1800};
  response.set_cookie(cookie);
  EXPECT_EQ(response.cookies.back().to_header(),
            "corbalt_session=abc; Max-Age=1800; Path=/; HttpOnly; SameSite=Lax");
  // Deleting replaces the cookie set above instead of adding a second one, so the browser receives
  // a single instruction: an empty value that has already expired.
  response.delete_cookie("corbalt_session");
  // An ASSERT, because back() on an empty vector would be undefined behaviour.
  ASSERT_EQ(response.cookies.size(), 1u);
  EXPECT_EQ(response.cookies.back().to_header(),
            "corbalt_session=; Max-Age=0; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Path=/; HttpOnly; "
            "SameSite=Lax");

  // The ending is matched without regard to case, as a.PNG shows, and one that is not known falls
  // back to application/octet-stream.
  const std::pair<const char*, const char*> types[] = {
      {"a.css", "text/css; charset=utf-8"},
      {"a.js", "text/javascript; charset=utf-8"},
      {"a.PNG", "image/png"},
      {"a.svg", "image/svg+xml"},
      {"a.woff2", "font/woff2"},
      {"favicon.ico", "image/vnd.microsoft.icon"},
      {"r.pdf", "application/pdf"},
      {"d.json", "application/json"},
      {"p.jpg", "image/jpeg"},
      {"x.bin", "application/octet-stream"},
  };
  for (const auto& [name, type] : types) EXPECT_EQ(web::mime_type_for(name), type) << name;
  EXPECT_EQ(web::Response::redirect("/a?b=1").headers.get("Location"), "/a?b=1");
}

TEST(SafeFilePath, RefusesEscapes) {
  test_support::TempDir dir;
  dir.write("root/a/file.txt", "in");
  dir.write("outside.txt", "out");
  // Both links lie inside the root, but one leads out of it. Links are judged by where they end,
  // so in-link is accepted and out-link refused.
  std::filesystem::create_symlink(dir.path() / "outside.txt", dir.path() / "root/out-link");
  std::filesystem::create_symlink(dir.path() / "root/a/file.txt", dir.path() / "root/in-link");
  const auto root = dir.path() / "root";
  EXPECT_TRUE(web::safe_file_path(root, "a/file.txt"));
  EXPECT_TRUE(web::safe_file_path(root, "in-link"));
  // "a/../a/file.txt" would end at a permitted file and is still refused. The directory "a" is
  // refused too, since the result has to be a file.
  for (const char* bad : {"", "../outside.txt", "a/../../outside.txt", "a/../a/file.txt",
                          "/etc/passwd", "out-link", "a", "missing.txt"}) {
    EXPECT_FALSE(web::safe_file_path(root, bad)) << bad;
  }
  // The explicit length keeps the zero byte: ten characters of path, the zero and an "x" make 12.
  // Without it the string would end at the zero and name the real file.
  EXPECT_FALSE(web::safe_file_path(root, std::string("a/file.txt\0x", 12)));
}

TEST(SessionParts, ChangesAreTracked) {
  web::Session session("3f0c2a4e-1b6d-4c8a-9e2f-5a7b8c9d0e1f", nlohmann::json::object(), true);
  EXPECT_FALSE(session.modified());
  // Neither call has anything to remove, as the session starts with an empty object.
  session.erase("absent");
  session.clear();
  EXPECT_FALSE(session.modified()) << "removing nothing is no change";
  session.set("import_params", {{"account", "Checking"}});
  EXPECT_TRUE(session.modified());
  EXPECT_EQ(session.get("import_params")["account"], "Checking");
  // A key that is not there reads as JSON null instead of throwing.
  EXPECT_TRUE(session.get("nothing").is_null());
  EXPECT_EQ(session.keys(), std::vector<std::string>{"import_params"});
}

TEST(Forms, RulesGiveTheFirstError) {
  // "al" is one character short of the minimum of 3, while "secret12" has exactly the 8 it needs.
  // "Zoë" is three characters but four bytes in UTF-8, and it passes a maximum of 3, so lengths
  // count characters.
  const web::Params form = {{"username", "al"},       {"email", "not-an-email"},
                            {"password", "secret12"}, {"password2", "other"},
                            {"nickname", ""},         {"name", "Zoë"}};
  // A 0 as the upper length means no limit. An optional field left empty skips its other rules, so
  // nickname passes despite its minimum of 3.
  const auto errors =
      web::validate_form(form, {
                                   {"username", web::FieldRules().required().length(3, 64)},
                                   {"email", web::FieldRules().required().email()},
                                   {"password", web::FieldRules().required().length(8, 0)},
                                   {"password2", web::FieldRules().required().equal_to("password")},
                                   {"nickname", web::FieldRules().optional().length(3, 0)},
                                   {"missing", web::FieldRules().required()},
                                   {"name", web::FieldRules().length(0, 3)},
                               });
  // Fields that pass have no entry, so password, nickname and name are absent from the result.
  EXPECT_EQ(errors, (web::FormErrors{
                        {"username", {"Field must be between 3 and 64 characters long."}},
                        {"email", {"Invalid email address."}},
                        {"password2", {"Field must be equal to password."}},
                        {"missing", {"This field is required."}},
                    }));
  for (const char* good : {"a@b.co", "first.last@mail.example.org"})
    EXPECT_TRUE(web::looks_like_email(good)) << good;
  // Refused forms: nothing before the "@", a domain without a dot, two "@" signs, a space, and a
  // domain that ends or begins with a dot.
  for (const char* bad : {"@b.co", "a@b", "a@@b.co", "a b@c.de", "a@b.", "a@.b"}) {
    EXPECT_FALSE(web::looks_like_email(bad)) << bad;
  }
}

}  // namespace
